#pragma once

#include <juce_core/juce_core.h>

namespace tlvn::ID
{

/** Node type of the product's own metadata subtree under "PARTS". */
const juce::Identifier KELB_SPECIFIC_STATE ("KELB_SPECIFIC_STATE");

} // namespace tlvn::ID
