#pragma once

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>

namespace tlvn
{

/** The process-wide table of colours by name, filled from colour texts: one "name = value" a line,
    the value eight hex digits as ARGB (optionally after "0x") or the name of a colour defined
    earlier, whose colour it copies as it is at that line. "#" and "//" start comments; malformed
    lines are skipped silently and later lines win. A name may have a variant "hcm_" + name that the
    high-contrast mode prefers.

    Threads: written on the message thread only; the lookups may also come from the OpenGL render
    thread. A reload builds the new table on the side and swaps it in under the write lock, so a
    reader sees the old table or the new one, never a half-read one. The lock is taken for lookups
    only: a named colour's cached read never touches it. */
class ColourRegistry
{
public:
    /** The colour of a name the table lacks. */
    static constexpr juce::uint32 fallback_argb = 0xFFFF0000;

    /** Colour files larger than this are refused. */
    static constexpr juce::int64 max_file_size = 1024 * 1024;

    /** The embedded colour table, as the resources name it. */
    static constexpr const char* embedded_table_name = "named_colours_txt";

    ColourRegistry();
    ~ColourRegistry();

    ColourRegistry (const ColourRegistry&) = delete;
    ColourRegistry& operator= (const ColourRegistry&) = delete;

    /** The one registry of the process, which every named colour reads. */
    static ColourRegistry& the_registry();

    /** Adds the lines of a colour text to the table, over what it holds. Message thread. */
    void _read_from_stream (juce::InputStream& stream);

    /** Replaces the table by a colour file. A missing path, file or a folder changes nothing; a file
        that is too large or cannot be read changes nothing either and is logged. Message thread. */
    void _read_from_file (const juce::File& file);

    /** Transparent black while the table is empty; the fallback red for an unknown name, which
        the log names once per process. */
    juce::Colour _get_clr (const juce::String& name) const;

    /** As `_get_clr`, but the colour of "hcm_" + name when there is one; a name known only with
        that prefix still gives the fallback red. */
    juce::Colour _get_high_contrast_mode_clr (const juce::String& name) const;

    /** The text trimmed, when what is left is a non-empty run of letters, digits and "_";
        otherwise the empty text. */
    static juce::String _as_identifer (const juce::String& text);

    bool is_high_contrast_mode() const { return _high_contrast.load (std::memory_order_acquire); }
    void set_high_contrast_mode (bool on) { _high_contrast.store (on, std::memory_order_release); }

    int get_num_colours() const;

private:
    using Map = juce::HashMap<juce::String, juce::Colour>;

    static std::unique_ptr<Map> make_map();
    static void apply_line (Map& map, const juce::String& line);
    static void read_lines (Map& map, juce::InputStream& stream);
    void replace_map (std::unique_ptr<Map> map);

    /** One log line for the first lookup of a name the table lacks. */
    void report_missing (const juce::String& name) const;

    mutable std::shared_mutex _lock;
    std::unique_ptr<Map> _map;
    mutable std::mutex _missing_lock;
    mutable juce::StringArray _reported_missing;
    std::atomic<bool> _high_contrast { false };
};

/** A colour by name that keeps what it looked up: in the normal mode a read costs one comparison
    of two texts, and the registry is asked again only after the name changed. In the
    high-contrast mode every read asks the registry, so a reload shows at once.

    Not shared between threads: the thread that reads it owns it. */
class NamedColour
{
public:
    explicit NamedColour (const juce::String& name);

    juce::Colour get_clr();

    /** The name the owner wants; write it to switch colours (the layout script does). */
    juce::String _name;
    juce::String _looked_up_name;
    juce::Colour _clr;
};

/** Reads a colour text into the registry when built, and on its timer reloads a colour file each
    time the file's modification time changes, then calls back. The product never starts the
    timer; the period is the owner's choice. */
class ColourRegistryUpdater : public juce::Timer
{
public:
    /** Reads the embedded colour table. */
    ColourRegistryUpdater();

    /** Reads the given colour text. */
    ColourRegistryUpdater (const void* text, size_t num_bytes);

    ~ColourRegistryUpdater() override;

    void timerCallback() override;

    /** Reads `_file` now, whatever its time stamp, after storing the stamp, then calls back. */
    void reload();

    /** Milliseconds since 1970 of the file's last modification; 0 when there is no file. */
    static juce::int64 modification_time (const juce::File& file);

    juce::int64 _last_modification = 0;
    juce::File _file;
    std::function<void()> _callback;
};

} // namespace tlvn
