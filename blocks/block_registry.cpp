/*
 * Keeps raw block pointers in one array and takes the same lock around each read and write of it,
 * which covers the array and not the blocks' lifetime.
 */
#include "blocks/block_registry.h"

#include "blocks/voice_block.h"

namespace tlvn
{

void BlockRegistry::add (VoiceBlock* block)
{
    const juce::ScopedLock lock (_lock);
    if (block != nullptr)
        _blocks.addIfNotAlreadyThere (block);
}

void BlockRegistry::remove (VoiceBlock* block)
{
    const juce::ScopedLock lock (_lock);
    // A pointer that is not listed, null included, leaves the array as it is.
    _blocks.removeAllInstancesOf (block);
}

bool BlockRegistry::contains (const VoiceBlock* block) const
{
    const juce::ScopedLock lock (_lock);
    // The array holds non-const pointers, so the cast serves the comparison alone; the block is
    // not touched.
    return _blocks.contains (const_cast<VoiceBlock*> (block));
}

int BlockRegistry::size() const
{
    const juce::ScopedLock lock (_lock);
    return _blocks.size();
}

bool BlockRegistry::has_block_with_iid (const juce::String& iid) const
{
    const juce::ScopedLock lock (_lock);
    for (auto* block : _blocks)
        if (block->_iid == iid)
            return true;
    return false;
}

juce::Array<VoiceBlock*> BlockRegistry::blocks_with_uid (const juce::String& uid) const
{
    const juce::ScopedLock lock (_lock);
    juce::Array<VoiceBlock*> found;
    for (auto* block : _blocks)
        if (block->_uid == uid)
            found.add (block);
    return found;
}

} // namespace tlvn
