/*
 * Parses colour texts into a hash map of names and serves lookups from it, with a fixed colour for
 * unknown names. Both ways of loading build a fresh map, let apply_line fill it line by line and
 * swap it in through replace_map: a stream adds to a copy of the current table, a file starts from
 * nothing. Named colours look their value up when built and keep it, so the table has to be loaded
 * before them for the normal mode to show its colours. The updater polls a file's time stamp and
 * reloads the file when it differs.
 */
#include "ui_kit/named_colour.h"

#include "core/binary_image.h"
#include "core/the_log.h"

#include <chrono>
#include <filesystem>
#include <mutex>
#include <system_error>

namespace tlvn
{

namespace named_colour_detail
{
namespace
{
const char* const identifier_chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_";
const char* const hex_digits = "0123456789ABCDEFabcdef";
constexpr int hash_slots = 101;
} // namespace
} // namespace named_colour_detail

ColourRegistry::ColourRegistry()
    : _map (make_map())
{
}

ColourRegistry::~ColourRegistry() = default;

ColourRegistry& ColourRegistry::the_registry()
{
    // Built on first use, so named colours that are statics of other files find it built.
    static ColourRegistry registry;
    return registry;
}

std::unique_ptr<ColourRegistry::Map> ColourRegistry::make_map()
{
    return std::make_unique<Map> (named_colour_detail::hash_slots);
}

juce::String ColourRegistry::_as_identifer (const juce::String& text)
{
    const auto trimmed = text.trim();
    // containsOnly is also true of an empty text, so emptiness needs its own test.
    if (trimmed.isEmpty() || ! trimmed.containsOnly (named_colour_detail::identifier_chars))
        return {};
    return trimmed;
}

void ColourRegistry::apply_line (Map& map, const juce::String& line)
{
    const auto text = line.upToFirstOccurrenceOf ("#", false, false)
                          .upToFirstOccurrenceOf ("//", false, false);

    // The first "=" splits the line. In "a = b = c" the value becomes "b = c", which is neither
    // hex nor a name, so the line is skipped.
    const int equals = text.indexOfChar ('=');
    if (equals < 0)
        return;

    const auto name = _as_identifer (text.substring (0, equals));
    if (name.isEmpty())
        return;

    const auto value = text.substring (equals + 1);

    auto digits = value.trim();
    if (digits.startsWith ("0x"))
        digits = digits.substring (2);

    // Hex is tried before names: "deadbeef" is a value even if a colour has that name, while six
    // digits such as "FF00AA" are taken for a name and give the fallback colour unless one is
    // defined so.
    if (digits.length() == 8 && digits.containsOnly (named_colour_detail::hex_digits))
    {
        // Eight digits fill all 32 bits, alpha first: "80FF0000" is red at alpha 128 of 255.
        map.set (name, juce::Colour ((juce::uint32) digits.getHexValue32()));
        return;
    }

    const auto source = _as_identifer (value);
    if (source.isEmpty())
        return;

    // A copy of the source as it is now: redefining the source later leaves this one alone.
    map.set (name, map.contains (source) ? map[source] : juce::Colour (fallback_argb));
}

void ColourRegistry::read_lines (Map& map, juce::InputStream& stream)
{
    while (! stream.isExhausted())
        apply_line (map, stream.readNextLine());
}

void ColourRegistry::replace_map (std::unique_ptr<Map> map)
{
    {
        std::unique_lock lock (_lock);
        _map.swap (map);
    }
    // The old table is freed outside the lock, so readers never wait for that.
}

void ColourRegistry::_read_from_stream (juce::InputStream& stream)
{
    // No lock is held between the copy and the swap, so of two writers at the same time one could
    // lose its lines; writing has to keep to one thread.
    auto next = make_map();
    {
        std::shared_lock lock (_lock);
        Map::Iterator entry (*_map);
        while (entry.next())
            next->set (entry.getKey(), entry.getValue());
    }

    read_lines (*next, stream);
    replace_map (std::move (next));
}

void ColourRegistry::_read_from_file (const juce::File& file)
{
    if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
        return;

    const auto refuse = [&file] (const juce::String& why) {
        TheLog::log_static_error ("Colour file " + file.getFullPathName().quoted() + " " + why
                                  + ", colours left as they were");
    };

    if (file.getSize() > max_file_size)
        return refuse ("is larger than " + juce::String (max_file_size) + " bytes");

    juce::FileInputStream in (file);
    if (! in.openedOk())
        return refuse ("cannot be opened");

    // Bounded again while reading: the file may grow after its size was taken.
    juce::MemoryBlock bytes;
    // One byte past the limit is asked for, so a file that has grown to 1048577 bytes or more is
    // seen to be over it and refused rather than cut short.
    in.readIntoMemoryBlock (bytes, (ssize_t) max_file_size + 1);
    if ((juce::int64) bytes.getSize() > max_file_size)
        return refuse ("is larger than " + juce::String (max_file_size) + " bytes");
    if (in.getStatus().failed())
        return refuse ("cannot be read");

    // Nothing is carried over: names the file lacks disappear, and a value that names a colour can
    // refer just to lines above it in this file.
    auto next = make_map();
    juce::MemoryInputStream text (bytes, false);
    read_lines (*next, text);
    replace_map (std::move (next));
}

juce::Colour ColourRegistry::_get_clr (const juce::String& name) const
{
    {
        std::shared_lock lock (_lock);

        if (_map->size() == 0)
            return juce::Colour (0x00000000u);

        if (_map->contains (name))
            return (*_map)[name];
    }

    // Called after the read lock is released, so writing the log does not hold up a table swap.
    report_missing (name);
    return juce::Colour (fallback_argb);
}

juce::Colour ColourRegistry::_get_high_contrast_mode_clr (const juce::String& name) const
{
    const auto variant = "hcm_" + name;

    {
        std::shared_lock lock (_lock);

        if (_map->size() == 0)
            return juce::Colour (0x00000000u);

        if (_map->contains (name))
            return _map->contains (variant) ? (*_map)[variant] : (*_map)[name];
    }

    report_missing (name);
    return juce::Colour (fallback_argb);
}

void ColourRegistry::report_missing (const juce::String& name) const
{
    {
        // Misses are rare and mostly the same few names: a short list, checked only on a miss.
        const std::lock_guard lock (_missing_lock);
        if (_reported_missing.contains (name))
            return;
        _reported_missing.add (name);
    }
    TheLog::log_static_error ("There is no colour named '" + name + "': the fallback colour is used");
}

int ColourRegistry::get_num_colours() const
{
    std::shared_lock lock (_lock);
    return _map->size();
}

//==============================================================================
NamedColour::NamedColour (const juce::String& name)
    : _name (name)
    , _looked_up_name (name)
    , _clr (ColourRegistry::the_registry()._get_clr (name))
{
}

juce::Colour NamedColour::get_clr()
{
    auto& registry = ColourRegistry::the_registry();

    if (_name != _looked_up_name)
    {
        _clr = registry._get_clr (_name);
        _looked_up_name = _name;
    }

    if (registry.is_high_contrast_mode())
        return registry._get_high_contrast_mode_clr (_name);

    // The kept colour does not follow a table reload in the normal mode; it is looked up again
    // once _name differs from the name last looked up.
    return _clr;
}

//==============================================================================
ColourRegistryUpdater::ColourRegistryUpdater()
{
    int size = 0;
    const char* text = BinaryResources::get_named_resource (ColourRegistry::embedded_table_name, size);

    if (text == nullptr)
    {
        TheLog::log_static_error ("The embedded colour table is missing");
        return;
    }

    juce::MemoryInputStream in (text, (size_t) size, false);
    ColourRegistry::the_registry()._read_from_stream (in);
}

ColourRegistryUpdater::ColourRegistryUpdater (const void* text, size_t num_bytes)
{
    juce::MemoryInputStream in (text, num_bytes, false);
    ColourRegistry::the_registry()._read_from_stream (in);
}

ColourRegistryUpdater::~ColourRegistryUpdater()
{
    stopTimer();
}

juce::int64 ColourRegistryUpdater::modification_time (const juce::File& file)
{
    if (file.getFullPathName().isEmpty())
        return 0;

    std::error_code error;
    const auto stamp = std::filesystem::last_write_time (file.getFullPathName().toStdString(), error);
    if (error)
        return 0;

    // Whole milliseconds, with the sub-second part: two saves within one second still differ.
    const auto since_1970 = std::chrono::file_clock::to_sys (stamp).time_since_epoch();
    return (juce::int64) std::chrono::duration_cast<std::chrono::milliseconds> (since_1970).count();
}

void ColourRegistryUpdater::timerCallback()
{
    // Any difference counts, so an older file put in place reloads too. When the file vanishes the
    // stamp becomes 0: one reload runs, which leaves the table alone but still calls back, and
    // later ticks match.
    if (modification_time (_file) == _last_modification)
        return;

    reload();
}

void ColourRegistryUpdater::reload()
{
    // The stamp is taken before reading, so a save that lands during the read differs at the next
    // tick and is read again.
    _last_modification = modification_time (_file);
    ColourRegistry::the_registry()._read_from_file (_file);

    if (_callback)
        _callback();
}

} // namespace tlvn
