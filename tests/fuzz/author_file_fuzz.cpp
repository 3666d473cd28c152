// The author property file as the author reads it before proposing a name: whatever the file
// holds, the name is usable as a file name.

#include "core/author.h"
#include "fuzz/own_data_home.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static tlvn::fuzz::OwnDataHome home ("author_fuzz");

    const auto file = tlvn::Author::get_file();
    if (! tlvn::fuzz::write_input (file, data, size))
        return 0;

    tlvn::Author author;
    const auto name = author.get_name();

    if (name.isEmpty() || name.length() > 40 || name != name.trim() || name.containsAnyOf ("\"#@,;:<>*^|?\\/"))
        __builtin_trap();

    return 0;
}
