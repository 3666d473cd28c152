/*
 * Counts events under text keys and keeps running totals across sessions in a JSON file. A merge
 * reads the stored totals, adds the session's counts and writes the sum back. to_var and from_var
 * define the stored form and must change together. A file that can't be read or parsed yields
 * empty stats marked invalid, and the merge branches on that mark.
 */
#include "the_plugin/user_stats.h"

#include "core/file_helper.h"
#include "core/json_text.h"
#include "core/the_log.h"
#include "core/the_vst.h"
#include "core/var_reading.h"

#include <limits>

namespace tlvn
{

// Only the first two words count, so "Move node 17" and "Move node 4" share the key "Move node". A
// missing second word reads as empty, so "Undo" becomes "Undo" plus a space.
juce::String UserStats::key_for_transaction (const juce::String& transaction_name)
{
    juce::StringArray tokens;
    tokens.addTokens (transaction_name, " \n\r\t", "");
    return tokens[0] + " " + tokens[1];
}

void UserStats::add (const juce::String& key, int count)
{
    auto& stored = _counts[key];
    // Summed in 64 bits and clamped, so a counter at 2147483647 stays there instead of
    // overflowing. A new key starts at 0.
    const auto sum = (juce::int64) stored + (juce::int64) count;
    stored = (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(),
                                 (juce::int64) std::numeric_limits<int>::max(), sum);
}

void UserStats::add (const UserStats& other)
{
    for (const auto& [key, count] : other._counts)
        add (key, count);
}

int UserStats::get (const juce::String& key) const
{
    const auto found = _counts.find (key);
    return found != _counts.end() ? found->second : 0;
}

juce::var UserStats::to_var() const
{
    juce::Array<juce::var> keys, counts;
    for (const auto& [key, count] : _counts)
    {
        keys.add (key);
        counts.add (count);
    }
    // Position pairs the two lists: 2 for "a" and 5 for "b" give [mark, [a, b], [2, 5]].
    return juce::Array<juce::var> { format_mark, keys, counts };
}

UserStats UserStats::from_var (const juce::var& value)
{
    UserStats stats;
    // Stays false until both lists are taken over, so each early return hands back empty, invalid
    // stats.
    stats._valid = false;

    const auto* top = VarReading::array_of_size (value, 3);
    if (top == nullptr || VarReading::to_int ((*top)[0]) != format_mark)
        return stats;

    const auto* keys = (*top)[1].getArray();
    const auto* counts = (*top)[2].getArray();
    if (keys == nullptr || counts == nullptr || keys->size() != counts->size())
        return stats;

    // A key listed twice keeps its last count.
    for (int i = 0; i < keys->size(); ++i)
        stats._counts[VarReading::to_string (keys->getReference (i))] = VarReading::to_int (counts->getReference (i));

    stats._valid = true;
    return stats;
}

void UserStats::write_to_log (const juce::String& title) const
{
    TheLog::log_static_msg ("User Stats: " + title);
    for (const auto& [key, count] : _counts)
        TheLog::log_static_msg (key + ": " + juce::String (count));
    TheLog::log_static_msg ("-----------");
}

juce::File UserStats::get_file()
{
    return TheVST::get_plugin_user_dir().getChildFile (file_name);
}

UserStats UserStats::read_file (const juce::File& file)
{
    if (! FileHelper::is_regular_file (file) || file.getSize() > max_file_bytes)
        return from_var ({});

    // The stored form nests two deep; a little room for what a hand edit may add.
    const auto text = file.loadFileAsString();
    juce::var parsed;
    if (! JsonText::parse_bounded (text, 8, parsed))
        return from_var ({});
    return UserStats::from_var (parsed);
}

namespace user_stats_detail
{
namespace
{

void write (const juce::File& file, const UserStats& stats)
{
    // The framework's JSON writer ends its lines with CR LF.
    const auto text = juce::JSON::toString (stats.to_var());

    juce::String failed_step, error;
    // The folder may not exist yet, since get_plugin_user_dir only builds a path.
    file.getParentDirectory().createDirectory();
    if (! FileHelper::write_replacing (
            file, [&text] (juce::OutputStream& out) { out.write (text.toRawUTF8(), text.getNumBytesAsUTF8()); },
            failed_step, error))
        TheLog::log_static_error ("Can't save user stats - failed to " + failed_step + " " + file.getFullPathName()
                                  + ": " + error);
}

} // namespace
} // namespace user_stats_detail

void UserStats::merge_into_file (const juce::File& file, const UserStats& session)
{
    session.write_to_log ("session");

    const auto stored = read_file (file);
    if (! stored.is_valid())
    {
        // A first run, with no file yet, also comes here; unreadable content is replaced by the
        // session alone.
        TheLog::log_static_msg ("Cant read global user stats, save session stats.");
        user_stats_detail::write (file, session);
        return;
    }

    // Each call adds the whole session again: stored 3 and session 2 give 5, a second call 7.
    UserStats total;
    total.add (stored);
    total.add (session);
    user_stats_detail::write (file, total);
    total.write_to_log ("global");
}

} // namespace tlvn
