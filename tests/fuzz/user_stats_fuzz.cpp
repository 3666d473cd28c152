// The usage-statistics file as an ending instance reads it: whatever it holds, reading ends
// with either the stored total or an invalid set, and a valid total stores back as it read.

#include "fuzz/own_data_home.h"
#include "the_plugin/user_stats.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static tlvn::fuzz::OwnDataHome home ("user_stats_fuzz");

    const auto file = tlvn::UserStats::get_file();
    if (! tlvn::fuzz::write_input (file, data, size))
        return 0;

    const auto stats = tlvn::UserStats::read_file (file);
    if (! stats.is_valid())
    {
        if (! stats.is_empty())
            __builtin_trap();
        return 0;
    }

    // Each stored key costs at least a few bytes of text.
    if (stats.size() > int (size))
        __builtin_trap();

    if (! (tlvn::UserStats::from_var (stats.to_var()) == stats))
        __builtin_trap();
    return 0;
}
