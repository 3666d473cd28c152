#pragma once

#include <juce_core/juce_core.h>

#include <map>

namespace tlvn
{

/** Usage counters: how often each kind of undoable edit was made, keyed by the first two words
    of the edit's undo-step name. An instance fills its own set while it lives and adds it to the
    running total of every ended instance, kept as one JSON array [6327822, keys, counts] in
    "use_stats.txt" in the product's user folder. Nothing leaves the user's machine. Message
    thread. */
class UserStats
{
public:
    static constexpr int format_mark = 6327822;
    static constexpr const char* file_name = "use_stats.txt";

    /** A stored total costs a few bytes per kind of edit: a larger file is not ours. */
    static constexpr juce::int64 max_file_bytes = 4 * 1024 * 1024;

    /** The counting key of an undo-step name: its first token, a space and its second token,
        tokens split at every space, line feed, carriage return and tab (adjacent separators give
        empty tokens; a missing token is empty). */
    static juce::String key_for_transaction (const juce::String& transaction_name);

    /** One more edit of the kind named by the undo step. */
    void count_transaction (const juce::String& transaction_name) { add (key_for_transaction (transaction_name), 1); }

    /** Adds to the key's count (0 when absent); counts stop at the largest int. */
    void add (const juce::String& key, int count);

    /** Adds every count of `other` under the same key. */
    void add (const UserStats& other);

    /** [6327822, keys, counts] in key order. */
    juce::var to_var() const;

    /** The inverse of `to_var`: an array of exactly three elements whose first converts to the
        int 6327822 and whose others are arrays of equal length; a repeated key keeps the later
        count. Anything else gives an empty set marked invalid. */
    static UserStats from_var (const juce::var& value);

    /** The total stored in the file; invalid when it is missing, not a regular file, larger
        than `max_file_bytes`, nested deeper than the stored form allows, not JSON, or of
        another form. */
    static UserStats read_file (const juce::File& file);

    /** "User Stats: " + title, one line "key: count" per entry in key order, then 11 dashes,
        as process-wide log lines. */
    void write_to_log (const juce::String& title) const;

    /** Adds `session` to the total stored in `file` and writes the sum back (through a
        temporary file, so a failed write keeps the old total). A missing, unreadable, oversized
        or foreign file is replaced by the session's counts alone, with the line "Cant read
        global user stats, save session stats.". Logs the session block, then the total's. */
    static void merge_into_file (const juce::File& file, const UserStats& session);

    /** The file in the product's user folder. */
    static juce::File get_file();

    int get (const juce::String& key) const;
    bool is_empty() const noexcept { return _counts.empty(); }
    int size() const noexcept { return (int) _counts.size(); }
    bool is_valid() const noexcept { return _valid; }
    const std::map<juce::String, int>& counts() const noexcept { return _counts; }

    bool operator== (const UserStats& other) const { return _counts == other._counts; }

private:
    std::map<juce::String, int> _counts;
    bool _valid = true;
};

} // namespace tlvn
