#pragma once

#include <juce_core/juce_core.h>

namespace tlvn
{

class VoiceBlock;

/** The model's list of the live blocks of all its chains. Every block enters it when it is made
    and leaves it when it dies; the registry owns none of them. The import of stored states asks
    it whether a block with a given instance id (the "BLOCK_IID" of a stored block node) exists.
    Message thread, where blocks are made and released. */
class BlockRegistry
{
public:
    BlockRegistry() = default;
    BlockRegistry (const BlockRegistry&) = delete;
    BlockRegistry& operator= (const BlockRegistry&) = delete;

    /** Lists the block unless it is listed already. */
    void add (VoiceBlock* block);

    /** Forgets every entry of the block. */
    void remove (VoiceBlock* block);

    bool contains (const VoiceBlock* block) const;
    int size() const;

    /** True when one of the listed blocks has exactly this instance id. */
    bool has_block_with_iid (const juce::String& iid) const;

    /** Every listed block with exactly this uid, in the order they were listed: a per-voice
        chain's block and its copies in the other voices. */
    juce::Array<VoiceBlock*> blocks_with_uid (const juce::String& uid) const;

private:
    juce::Array<VoiceBlock*> _blocks;
    juce::CriticalSection _lock; // blocks of another instance's thread may come and go meanwhile
};

} // namespace tlvn
