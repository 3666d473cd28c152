// Host state as the processor receives it from setStateInformation.

#include "tree_bytes.h"
#include "state/checked_tree_reader.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    juce::String why;
    const auto tree = tlvn::CheckedTreeReader::read (data, size, why);

    // Whatever was accepted must be a usable tree: what the product writes of it, it reads again.
    // (Not byte for byte: JUCE's strings normalise malformed UTF-8 on the way through.)
    if (tree.isValid())
    {
        const auto once = tlvn::fuzz::tree_bytes (tree);

        if (! tlvn::CheckedTreeReader::read (once.getData(), once.getSize(), why).isValid())
            __builtin_trap();
    }

    return 0;
}
