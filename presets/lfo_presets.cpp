#include "presets/lfo_presets.h"

#include "core/file_helper.h"
#include "core/the_vst.h"
#include "core/to_string.h"
#include "modulation/mseg.h"
#include "state/vt_helpers.h"

#include <cmath>
#include <limits>

namespace tlvn
{

namespace lfo_presets_detail
{

const juce::Identifier mseg_id ("MSEG");
const juce::Identifier retrig_id ("RETRIG");
const juce::Identifier bipolar_id ("BIPOLAR");
const juce::Identifier snap_id ("SNAP");
const juce::Identifier vsnap_id ("VSNAP");

/** A number as a file may hold it: an int, a 64-bit int, a double or a bool. Texts, arrays and
    objects are not numbers here, whatever JUCE's conversions would make of them. */
bool is_number_kind (const juce::var& v)
{
    return v.isInt() || v.isInt64() || v.isDouble() || v.isBool();
}

/** A switch value: absent is -1 (unchanged); false when present but no finite number. */
bool read_switch (const juce::ValueTree& root, const juce::Identifier& id, double& out)
{
    if (! root.hasProperty (id))
    {
        out = -1.0;
        return true;
    }
    const auto& v = root[id];
    if (! is_number_kind (v))
        return false;
    const double value = (double) v;
    if (! std::isfinite (value))
        return false;
    out = value;
    return true;
}

/** A grid value: absent is `grid_unchanged`; false when present but no finite number within the
    int range. Any int is kept as it is: the editor bounds what it draws. */
bool read_grid (const juce::ValueTree& root, const juce::Identifier& id, int& out)
{
    if (! root.hasProperty (id))
    {
        out = LFOPreset::grid_unchanged;
        return true;
    }
    const auto& v = root[id];
    if (! is_number_kind (v))
        return false;
    const double value = v.isInt64() ? (double) (juce::int64) v : (double) v;
    if (! std::isfinite (value) || value < (double) std::numeric_limits<int>::min()
        || value > (double) std::numeric_limits<int>::max())
        return false;
    out = (int) value;
    return true;
}

} // namespace lfo_presets_detail

juce::var LFOPresets::shape_of (std::initializer_list<MSEGPoint> points)
{
    MSEGData shape;
    shape.points.clearQuick();
    for (const auto& point : points)
        shape.points.add (point);
    return shape.as_var();
}

const juce::Array<LFOPresets::BuiltInShape>& LFOPresets::built_in_shapes()
{
    // The envelope-like shape and the flat line are meant per note, so they switch retrigger on;
    // the others leave it as the user set it.
    static const juce::Array<BuiltInShape> shapes = [] {
        juce::Array<BuiltInShape> made;
        made.add ({ "SINE",
                    shape_of ({ { 0.0f, 0.5f, -1.0f }, { 0.25f, 1.0f, 1.0f }, { 0.5f, 0.5f, -1.0f },
                                { 0.75f, 0.0f, 1.0f }, { 1.0f, 0.5f, 0.0f } }),
                    -1.0f, 1.0f });
        made.add ({ "RAMP", shape_of ({ { 0.0f, 0.0f, 0.0f }, { 1.0f, 1.0f, 0.0f } }), -1.0f, 0.0f });
        made.add ({ "SQUARE",
                    shape_of ({ { 0.0f, 1.0f, 0.0f }, { 0.5f, 1.0f, 0.0f }, { 0.5f, 0.0f, 0.0f }, { 1.0f, 0.0f, 0.0f } }),
                    -1.0f, 1.0f });
        made.add ({ "TRI", shape_of ({ { 0.0f, 0.0f, 0.0f }, { 0.5f, 1.0f, 0.0f }, { 1.0f, 0.0f, 0.0f } }), -1.0f, 1.0f });
        made.add ({ "ADSR",
                    shape_of ({ { 0.0f, 0.0f, 0.0f }, { 0.25f, 1.0f, 0.0f }, { 0.5f, 0.5f, 0.0f },
                                { 0.75f, 0.5f, 0.0f }, { 1.0f, 0.0f, 0.0f } }),
                    1.0f, 0.0f });
        made.add ({ "FLAT", shape_of ({ { 0.0f, 0.5f, 0.0f }, { 1.0f, 0.5f, 0.0f } }), 1.0f, 1.0f });
        return made;
    }();
    return shapes;
}

juce::File LFOPresets::default_folder()
{
    return TheVST::section_preset_user_dir().getChildFile (folder_name);
}

bool LFOPresets::ensure_folder (const juce::File& folder)
{
    if (folder == juce::File())
        return false;
    if (! folder.isDirectory())
        folder.createDirectory();
    return folder.isDirectory();
}

juce::ValueTree LFOPresets::to_tree (const LFOPreset& preset)
{
    using namespace lfo_presets_detail;
    juce::ValueTree root (root_type);
    root.setProperty (mseg_id, preset.mseg, nullptr);
    root.setProperty (retrig_id, preset.retrig, nullptr);
    root.setProperty (bipolar_id, preset.bipolar, nullptr);
    root.setProperty (snap_id, preset.snap, nullptr);
    root.setProperty (vsnap_id, preset.vsnap, nullptr);
    return root;
}

LFOPresets::ReadResult LFOPresets::from_tree (const juce::ValueTree& root, const juce::String& source)
{
    using namespace lfo_presets_detail;
    ReadResult result;

    if (! root.isValid() || root.getType() != juce::Identifier (root_type))
    {
        result.message = "Wrong file format: " + source;
        return result;
    }

    const auto refuse = [&result, &source] (const juce::Identifier& id) {
        result.message = "Invalid " + id.toString() + " in " + source;
        return result;
    };

    auto& preset = result.preset;
    if (! read_switch (root, retrig_id, preset.retrig))
        return refuse (retrig_id);
    if (! read_switch (root, bipolar_id, preset.bipolar))
        return refuse (bipolar_id);
    if (! read_grid (root, snap_id, preset.snap))
        return refuse (snap_id);
    if (! read_grid (root, vsnap_id, preset.vsnap))
        return refuse (vsnap_id);

    const auto& mseg = root[mseg_id];
    if (! mseg.isVoid() && ! mseg.isArray())
        return refuse (mseg_id);

    // The stored form is [tag, count, point, point, ...]: what lies past the point limit is
    // dropped here, so the shape that is applied is the one the message talks about.
    const int stored_points = mseg.isArray() ? juce::jmax (0, mseg.size() - 2) : 0;
    if (stored_points > MSEGData::max_points)
    {
        preset.mseg = MSEGData (mseg).as_var();
        result.message = "The LFO shape in " + source + " has " + juce::String (stored_points)
                         + " points; only its first " + juce::String (MSEGData::max_points) + " were loaded";
    }
    else
    {
        preset.mseg = mseg;
    }

    result.ok = true;
    return result;
}

LFOPresets::ReadResult LFOPresets::read (const juce::File& file)
{
    const auto path = file.getFullPathName();

    // The size is looked at before a byte is read; the reader bounds a file that grows meanwhile.
    if (file.existsAsFile() && file.getSize() > max_file_bytes)
    {
        ReadResult result;
        result.message = "File too large for an LFO preset: " + path;
        LogHelper::log_err (result.message);
        return result;
    }

    bool ok = false;
    juce::String message;
    const auto root = VTHelpers::read_from_file (file, root_type, ok, message);
    if (! ok)
    {
        ReadResult result;
        result.message = message;
        return result;
    }
    return from_tree (root, path);
}

LFOPresets::ReadResult LFOPresets::read_from_memory (const void* data, size_t num_bytes, const juce::String& source)
{
    if (num_bytes > (size_t) max_file_bytes)
    {
        ReadResult result;
        result.message = "File too large for an LFO preset: " + source;
        return result;
    }

    bool ok = false;
    juce::String message;
    const auto root = VTHelpers::read_from_memory (data, num_bytes, source, root_type, ok, message);
    if (! ok)
    {
        ReadResult result;
        result.message = message;
        return result;
    }
    return from_tree (root, source);
}

bool LFOPresets::is_plain_child_name (const juce::String& name)
{
    if (name.isEmpty() || name == "." || name == "..")
        return false;
    for (auto c : name)
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7f)
            return false;
    return true;
}

bool LFOPresets::write (const juce::File& folder, const juce::String& name, const LFOPreset& preset,
                        juce::String& message)
{
    if (! is_plain_child_name (name) || folder == juce::File())
    {
        message = "Could not save the LFO preset: \"" + name + "\" is no file name";
        LogHelper::log_err (message);
        return false;
    }

    const auto file = folder.getChildFile (name);
    if (file.getParentDirectory() != folder)
    {
        message = "Could not save the LFO preset: \"" + name + "\" is no file name";
        LogHelper::log_err (message);
        return false;
    }

    if (! VTHelpers::save_as_file (to_tree (preset), file))
    {
        message = "Could not save the current state as " + file.getFullPathName();
        return false;
    }
    message = {};
    return true;
}

juce::Array<juce::File> LFOPresets::list (const juce::File& folder)
{
    return FileHelper::find_child_files (folder, false, false);
}

juce::String LFOPresets::label (const juce::File& file)
{
    return file.getFileNameWithoutExtension().toUpperCase();
}

juce::String LFOPresets::suggest_name (const juce::File& folder, const juce::String& patch_name)
{
    // The characters the name window takes out would make the offered name another one.
    const auto kept = patch_name.toUpperCase().removeCharacters ("[]',.\"");
    const auto name = FileHelper::validate_filename (kept, folder_name);
    if (folder == juce::File())
        return name;
    return folder.getNonexistentChildFile (name, "", true).getFileNameWithoutExtension().toUpperCase();
}

} // namespace tlvn
