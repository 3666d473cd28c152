#pragma once

#include "blocks/block_chain_def.h"

#include <array>
#include <memory>

namespace tlvn
{

/** The product's chain definitions: the global MIDI chain, the per-voice oscillator and filter
    chains, the effect chain, the three expression-mapper chains and the three LFO-mapper chains,
    with the block types each offers.

    The processor fills it once while it is built: the catalogue functions, in the order
    midi, osc, filter, fx, exp 1-3, then the LFO chains through `add_cfo_defs`. Each catalogue
    function registers its chain's block types, puts the chain's parameter definitions into the
    catalogue and appends the definition to `_all_defs`. Each chain's catalogue lives in a file
    of its own, the_blocks_<chain>.cpp, so the block families fill them independently.

    A value type: the model keeps a copy, which shares the definitions. Message thread. */
class TheBlocks
{
public:
    /** The seven chain definitions of midi, osc1, fil, fx1 and exp1-exp3, with their on/off
        parameters ("osc1_chain_on" and "fil_on" on by default, the others off); nothing is
        registered yet and the LFO list is empty. */
    TheBlocks();

    /** The MIDI chain's block types (the_blocks_midi.cpp). */
    void define_midi_bc();

    /** The oscillator chain's block types (the_blocks_osc.cpp); the number is not used. */
    void define_osc_bc (int number);

    /** The filter chain's block types (the_blocks_filter.cpp). */
    void define_filter_bc();

    /** The effect chain's block types (the_blocks_fx.cpp); the number is not used. */
    void define_fx_bc (int number);

    /** Expression chain 1, 2 or 3: the mapper block types without the LFO's (the_blocks_mod.cpp). */
    void define_exp_bc (int number);

    /** The mapper block types of a modulation chain, POS first for an LFO chain; then its
        parameters go into the catalogue and the definition joins `_all_defs`
        (the_blocks_mod.cpp). */
    void add_mod_sys_block_chain_def (std::shared_ptr<BlockChainDef> def, bool is_lfo);

    /** Makes the LFO chains "cfo1".."cfo3" ("LFO 1".."LFO 3", off by default), each appended to
        `_cfo_defs` and filled as an LFO chain. */
    void add_cfo_defs();

    /** Registers the definition's parameters in the catalogue and appends it to `_all_defs`:
        the last step of every catalogue function. */
    void finish (const std::shared_ptr<BlockChainDef>& def);

    static constexpr int num_exp_chains = 3;
    static constexpr int num_cfo_chains = 3;

    std::shared_ptr<BlockChainDef> _midi_def;
    std::shared_ptr<BlockChainDef> _osc1_def;
    std::shared_ptr<BlockChainDef> _fil_def;
    std::shared_ptr<BlockChainDef> _fx1_def;
    std::array<std::shared_ptr<BlockChainDef>, num_exp_chains> _exp_defs;
    juce::Array<std::shared_ptr<BlockChainDef>> _cfo_defs;
    juce::Array<std::shared_ptr<BlockChainDef>> _all_defs;
};

} // namespace tlvn
