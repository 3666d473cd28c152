// Sub-preset files as the envelope pages' menu reads them: whatever the bytes hold, the read
// either takes them as a JSON value or marks the file unreadable with its reason, and the entries
// of a group come out bounded by the file, each valid one with one value per member id.

#include "fuzz/own_data_home.h"
#include "the_editor/sound_pages/sub_preset_handler.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace tlvn;
    static fuzz::OwnDataHome home ("tlvn_fuzz_sub_presets");

    SubPresets presets;
    presets.file = home.folder.getChildFile ("user_sub_presets.txt");
    if (! fuzz::write_input (presets.file, data, size))
        return 0;

    presets._read_all();
    if (presets.unreadable && presets.why_unreadable.isEmpty())
        __builtin_trap();
    if (presets.unreadable && ! presets.json.isVoid())
        __builtin_trap();

    for (const auto* group : { "ADSR", "" })
    {
        const auto entries = presets.entries_of (group);
        // Each entry comes from one element of the file's list.
        const auto* list = presets.json.getArray();
        if (entries.size() > (list != nullptr ? list->size() : 0))
            __builtin_trap();
        for (const auto& entry : entries)
            if (entry.is_valid() && (entry.ids.size() != entry.values.size() || entry.ids.isEmpty()))
                __builtin_trap();
    }
    return 0;
}
