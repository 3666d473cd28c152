#include "params/mod_src.h"

namespace tlvn
{

juce::String IModSrc::host_id (juce::String prefix, int index, juce::String name)
{
    // Stored ids depend on this form: an index of 9 or below, negatives included, gets a "0".
    return prefix + "_" + (index <= 9 ? "0" : "") + juce::String (index) + "_" + name;
}

} // namespace tlvn
