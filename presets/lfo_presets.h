#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>
#include <initializer_list>

namespace tlvn
{

class MSEGData;
struct MSEGPoint;

/** What an LFO preset carries: the drawn shape as stored, the retrigger and bipolar switches as
    normalised values and the two snap grids. A negative switch and a grid of `grid_unchanged`
    leave the LFO's own setting alone when the preset is applied; a grid of `grid_off` turns it
    off. */
struct LFOPreset
{
    static constexpr int grid_unchanged = -2;
    static constexpr int grid_off = -1;

    /** The shape's stored form; void stands for the default shape. */
    juce::var mseg;
    double retrig = -1.0;
    double bipolar = -1.0;
    int snap = grid_unchanged;
    int vsnap = grid_unchanged;
};

/** The LFO presets of the user: one value-tree file per preset, of root type "LFO", in the
    folder "LFO" of the user's section presets, named by the preset name in upper case without
    extension. Every LFO's menu offers all of them.

    Reading trusts nothing in a file: it reads only regular files of at most `max_file_bytes`,
    through the checked tree reader, refuses properties of the wrong kind or numbers that are
    not finite, and keeps at most `MSEGData::max_points` points of a shape. Failures come back
    as a flag and a message, never as an exception. No editor needed: message thread or any
    thread that owns the files. */
struct LFOPresets
{
    /** One of the shapes the menu offers ready-made, with the normalised retrigger and bipolar
        values it sets (negative: left as they are). It touches neither grid. */
    struct BuiltInShape
    {
        juce::String name;
        juce::var mseg;
        float retrig;
        float bipolar;
    };

    /** "SINE", "RAMP", "SQUARE", "TRI", "ADSR", "FLAT", in menu order. */
    static const juce::Array<BuiltInShape>& built_in_shapes();

    /** The stored form of a shape of these points. */
    static juce::var shape_of (std::initializer_list<MSEGPoint> points);

    static constexpr const char* root_type = "LFO";
    static constexpr const char* folder_name = "LFO";

    /** A shape of the most points takes a few hundred kilobytes; anything far larger is no preset. */
    static constexpr juce::int64 max_file_bytes = juce::int64 (4) * 1024 * 1024;

    /** The user's LFO preset folder; not created here. */
    static juce::File default_folder();

    /** Creates the folder when it is missing; true when it is a folder afterwards. */
    static bool ensure_folder (const juce::File& folder);

    /** The file's tree: root "LFO" with "MSEG" (as stored), "RETRIG" and "BIPOLAR" (doubles),
        "SNAP" and "VSNAP" (ints), in that order, no children. */
    static juce::ValueTree to_tree (const LFOPreset& preset);

    /** The result of reading a preset. `ok` false: nothing may be applied and `message` says
        why. `ok` true with a `message`: the preset is usable but was cut (a shape past the point
        limit keeps its first points) and the message says so. */
    struct ReadResult
    {
        bool ok = false;
        LFOPreset preset;
        juce::String message;
    };

    /** Checks and takes a tree already read: a missing switch reads -1 and a missing grid
        `grid_unchanged`; a switch or grid of another kind than a number, or one that is not
        finite, or a grid beyond the int range, refuses the whole preset; so does a shape that
        is neither nothing nor an array. `source` names the tree in messages. */
    static ReadResult from_tree (const juce::ValueTree& root, const juce::String& source);

    /** Reads the preset file: only a regular file of at most `max_file_bytes`. */
    static ReadResult read (const juce::File& file);

    /** The same checks on bytes in memory. */
    static ReadResult read_from_memory (const void* data, size_t num_bytes, const juce::String& source);

    /** Whether `name` names a file directly inside a folder: not empty, no path separator or
        control character, not "." or "..". */
    static bool is_plain_child_name (const juce::String& name);

    /** Writes the preset as the child `name` of `folder`, replacing an older one only after a
        complete write. A name that is no plain child name writes nothing. False with the reason
        in `message` when nothing was written. */
    static bool write (const juce::File& folder, const juce::String& name, const LFOPreset& preset,
                       juce::String& message);

    /** The regular files directly in the folder, hidden ones left out, in the folder's own order;
        none for a missing folder. */
    static juce::Array<juce::File> list (const juce::File& folder);

    /** How a listed file is shown: its name without extension, in upper case. */
    static juce::String label (const juce::File& file);

    /** The name the save window offers: the patch name in upper case without the characters a
        preset name cannot keep, with a number in brackets when the folder already holds a file
        of that name. "LFO" for a patch name that leaves nothing. */
    static juce::String suggest_name (const juce::File& folder, const juce::String& patch_name);
};

} // namespace tlvn
