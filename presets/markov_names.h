#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <functional>
#include <map>

namespace tlvn
{

/** The characters invented names are made of. A character's position in `chars` is its index in
    every count table: A-Z are 0-25, the digits 26-35, the blank 36 and the end mark 37. */
struct MarkovAlphabet
{
    static constexpr const char* chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 #";
    static constexpr const char* chars_wo_end = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ";
    static constexpr juce::juce_wchar end_char = '#';
    static constexpr int size = 38;

    /** The index of `c` in `chars`; -1 for any other character. */
    static int index_of (juce::juce_wchar c);
};

/** Invents preset names: a character chain of order 3 learns which character follows every
    three characters of a list of phrases, and random walks through what it learned spell new
    upper-case names of one or two words. Made, trained and dropped per request, so nothing is
    kept between requests. Message thread. */
class MarkovNames
{
public:
    /** What follows one context of three characters: a count per character of the alphabet. */
    struct NextInSeq
    {
        std::array<int, MarkovAlphabet::size> counts {};
        int total = 0;
    };

    /** A source of uniform 32-bit random numbers. */
    using Generator = std::function<juce::uint32()>;

    /** The framework's process-wide random numbers. */
    static Generator process_generator();

    /** An empty chain that draws from `generator` (the process-wide one when none is given). */
    explicit MarkovNames (Generator generator = process_generator());

    /** Learns the phrases: each is upper-cased, stripped of every character outside the
        alphabet (the end mark too), trimmed and closed with the end mark; a phrase that leaves
        only the end mark is dropped. Every kept phrase of three characters or more gives its
        first three as a start (repeats kept, so common openings are drawn more often), and every
        run of three characters its follower. */
    void train_raw (const juce::StringArray& phrases);

    /** One invented name; "ERROR" when nothing was learned. Only A-Z, 0-9 and blanks. */
    juce::String generate_one_word();

    /** One name, of two words joined by a blank when the first has 6 characters or fewer. */
    juce::String generate_one_double_word();

    /** Cuts the text back at its last blank, again and again, while it is longer than
        `max_len` and has a blank; a text without a blank comes back whole. */
    static juce::String possibly_shorten (juce::String text, int max_len);

    /** The product's own list of phrases to learn from (embedded), read once per process. */
    static const juce::StringArray& training_phrases();

    /** The phrases of a text: one a line, blank lines skipped. */
    static juce::StringArray parse_phrases (const juce::String& text);

    const juce::StringArray& get_starts() const { return _starts; }
    const std::map<juce::String, NextInSeq>& get_next() const { return _next; }

    /** A walk longer than this ends where it stands. Only a generator that keeps choosing a
        cycle the phrases never leave gets there; real draws end long before. */
    static constexpr int max_walk_length = 256;

    static constexpr int order = 3;

private:
    /** A uniform index below `count` (the framework's integer draw, from one 32-bit number). */
    int draw_index (int count);

    /** A uniform float in [0, 1): one 32-bit number times 2^-32, held below 1. */
    float draw_unit();

    /** The character that follows the last three of `word`. */
    juce::juce_wchar draw_follower (const juce::String& word);

    juce::StringArray _starts;
    std::map<juce::String, NextInSeq> _next;
    Generator _generator;
};

} // namespace tlvn
