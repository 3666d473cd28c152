/*
 * Learns from a list of phrases which character tends to follow each run of three, then spells new
 * names by weighted random walks over those counts. Training fills a list of openings and a map of
 * follower counts; a walk takes one opening and appends drawn followers until the end mark or the
 * length cap. Train before generating, since without openings there is nothing to walk from.
 */
#include "presets/markov_names.h"

#include "core/binary_image.h"
#include "core/the_log.h"

namespace tlvn
{

int MarkovAlphabet::index_of (juce::juce_wchar c)
{
    if (c >= 'A' && c <= 'Z')
        return (int) (c - 'A');
    if (c >= '0' && c <= '9')
        return 26 + (int) (c - '0');
    if (c == ' ')
        return 36;
    if (c == end_char)
        return 37;
    return -1;
}

MarkovNames::Generator MarkovNames::process_generator()
{
    // The signed draw covers all 32-bit patterns, so the cast yields the full unsigned range.
    return [] { return (juce::uint32) juce::Random::getSystemRandom().nextInt(); };
}

MarkovNames::MarkovNames (Generator generator)
    : _generator (generator != nullptr ? std::move (generator) : process_generator())
{
}

void MarkovNames::train_raw (const juce::StringArray& phrases)
{
    for (const auto& phrase : phrases)
    {
        // Upper-casing comes first, or lower-case letters would be stripped: "Bass!" becomes
        // "BASS#". Everything left is in the alphabet, so index_of cannot return -1 for a follower
        // below.
        auto s = phrase.toUpperCase().retainCharacters (MarkovAlphabet::chars_wo_end).trimCharactersAtStart (" ")
                     .trimCharactersAtEnd (" ")
                 + juce::String::charToString (MarkovAlphabet::end_char);
        const int n = s.length();
        if (n <= 1)
            continue;

        // The length counts the end mark, so "AB" gives the start "AB#", a walk that is already
        // finished.
        if (n >= order)
            _starts.add (s.substring (0, order));

        // Stops where no follower is left: "BASS#" teaches BAS then S, and ASS then the end mark.
        for (int k = 0; k + order < n; ++k)
        {
            auto& entry = _next[s.substring (k, k + order)];
            const int follower = MarkovAlphabet::index_of (s[k + order]);
            ++entry.counts[(size_t) follower];
            ++entry.total;
        }
    }
}

int MarkovNames::draw_index (int count)
{
    // The framework's integer draw: the high part of a 32 x 32 bit product.
    return (int) (((juce::uint64) _generator() * (juce::uint64) count) >> 32);
}

float MarkovNames::draw_unit()
{
    constexpr float below_one = 1.0f - 1.0f / 8388608.0f; // one float epsilon below 1
    // The largest draw, 4294967295, would round up to 1.0 as a float, hence the cap.
    const float r = (float) ((double) _generator() * (1.0 / 4294967296.0));
    return juce::jmin (r, below_one);
}

juce::juce_wchar MarkovNames::draw_follower (const juce::String& word)
{
    // Looking up an untrained context inserts an empty entry, whose total of 0 selects the uniform
    // weights.
    const auto& entry = _next[word.getLastCharacters (order)];
    const float r = draw_unit();
    const bool uniform = entry.total <= 0;
    const float target = uniform ? r * (float) MarkovAlphabet::size : r * (float) entry.total;

    float sum = 0.0f;
    for (int i = 0; i < MarkovAlphabet::size; ++i)
    {
        sum += (float) (uniform ? 1 : entry.counts[(size_t) i]);
        // Strictly greater, so a character with count 0 is not chosen even at target 0. With A
        // counted 3 and the end mark 1, r = 0.5 gives target 2 and picks A.
        if (sum > target)
            return MarkovAlphabet::chars[i];
    }

    // Rounding may leave the target at the sum: one more pass with a weight of 1 per character
    // for a context without counts, else the end mark.
    sum = 0.0f;
    for (int i = 0; i < MarkovAlphabet::size; ++i)
    {
        sum += uniform ? 1.0f : 0.0f;
        if (sum > target)
            return MarkovAlphabet::chars[i];
    }
    return MarkovAlphabet::end_char;
}

juce::String MarkovNames::generate_one_word()
{
    if (_starts.isEmpty())
        return "ERROR";

    auto word = _starts[draw_index (_starts.size())];
    while (word.getLastCharacter() != MarkovAlphabet::end_char && word.length() < max_walk_length)
        word += juce::String::charToString (draw_follower (word));

    if (word.getLastCharacter() == MarkovAlphabet::end_char)
        word = word.dropLastCharacters (1);
    if (word.length() < 2)
        word = {};

    return possibly_shorten (word, 30);
}

juce::String MarkovNames::generate_one_double_word()
{
    const auto first = generate_one_word();
    if (first.length() > 6)
        return possibly_shorten (first, 30);

    // Untrained, this gives "ERROR ERROR", as the first word has only 5 characters.
    const auto second = generate_one_word();
    return possibly_shorten (first + " " + second, 30);
}

juce::String MarkovNames::possibly_shorten (juce::String text, int max_len)
{
    // Each pass drops a blank, so the loop ends: with a limit of 8, "DEEP BASS PAD" becomes "DEEP
    // BASS", then "DEEP".
    while (text.length() > max_len && text.containsChar (' '))
        text = text.upToLastOccurrenceOf (" ", false, false);
    return text;
}

juce::StringArray MarkovNames::parse_phrases (const juce::String& text)
{
    juce::StringArray lines;
    lines.addLines (text);
    lines.removeEmptyStrings (true);
    return lines;
}

const juce::StringArray& MarkovNames::training_phrases()
{
    // A failed lookup is kept too: the list then stays empty for the life of the process.
    static const juce::StringArray phrases = [] {
        int size = 0;
        const char* data = BinaryResources::get_named_resource ("name_phrases_txt", size);
        if (data == nullptr)
        {
            TheLog::log_static_error ("The phrases for invented names are missing");
            return juce::StringArray();
        }
        return parse_phrases (juce::String::fromUTF8 (data, size));
    }();
    return phrases;
}

} // namespace tlvn
