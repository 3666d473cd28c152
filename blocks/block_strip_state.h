#pragma once

#include "blocks/block_base.h"
#include "core/signal.h"
#include "state/the_state.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <memory>

namespace tlvn
{

class BlockChain;
class BlockModel;
class LockWithCounter;
class ParamModulationRemover;
class TlvnUndoManager;

/** The persistent, undoable record of one chain's contents: which blocks it holds, in which
    order, and the blocks' properties. One per chain definition; every runtime chain built from
    the definition follows it through its signals, including through undo and redo.

    The tree has one "BLOCK_VT" child per block, in chain order, with the block's stored
    identity; block properties sit on the tree itself under uid + "_" + name. The sort orders of
    the children never decrease: below 0 a fixed front group, 0 to 999 the free middle group,
    1000 and more a fixed end group. Message thread only; every user action holds the model
    lock while it edits the tree. */
class BlockStripState : public TheState::Part, public Receiver
{
public:
    /** The place before the first block and the place after the last one. */
    static constexpr int sort_order_before_all = -1000000;
    static constexpr int sort_order_after_all = 10000000;

    /** Repairs of one loaded strip that the log names one by one; the rest are counted. */
    static constexpr int max_logged_repairs = 64;

    /** `model` may be null (the strip then removes no modulations). */
    BlockStripState (const juce::Identifier& strip_type, std::shared_ptr<LockWithCounter> lock,
                     TlvnUndoManager* undo_manager, BlockModel* model);
    ~BlockStripState() override;

    juce::ValueTree get_value_tree() const override { return _tree; }

    /** Repairs an incoming strip in place, without undo: drops children of blocks the chain does
        not offer, later duplicates of a block and the blocks past the block limit, and puts
        blocks whose sort order is out of place where it belongs, logging each repair. True when
        the subtree is this strip's. */
    bool sanitize (juce::ValueTree subtree) override;

    /** Adds the block behind all blocks of lower or equal sort order and resets its parameters;
        the caller opens the undo step. An invalid tree, with a log line, when the chain does not
        offer the block, the strip holds it already or the strip is full. */
    juce::ValueTree user_action_append_block (const BlockBase& block, bool unused = false);

    /** The most blocks the strip holds, the number a load keeps of a stored strip; 0 for no
        limit. An append past it is refused and a strip that comes in longer is cut to it. */
    void set_block_limit (int limit) { _block_limit = juce::jmax (0, limit); }
    int get_block_limit() const { return _block_limit; }
    bool is_full() const { return _block_limit > 0 && _tree.getNumChildren() >= _block_limit; }

    /** Moves the child at `from` to `to` when the sort orders allow it, as the undo step
        "Swap Modules ..." when `own_transaction` is set. */
    void user_action_swap (int from, int to, bool own_transaction);

    /** Removes the block child and every modulation aimed at one of its parameters. */
    void user_action_remove (const juce::ValueTree& block_node, bool own_transaction);

    /** Removes every block child and their modulations; the caller opens the undo step. */
    void user_action_remove_all();

    /** Every modulation aimed at a parameter of the block behind the child. */
    void _remove_all_modulations_for_block (const juce::ValueTree& block_node);

    /** Where a newly appended block goes: -1 for the end when no chain knows it yet. */
    int _insert_position_for (const juce::ValueTree& block_node) const;

    void state_change_child_added (juce::ValueTree& parent, juce::ValueTree& child) override;
    void state_change_child_removed (juce::ValueTree& parent, juce::ValueTree& child, int former_index) override;
    void state_change_child_reordered (juce::ValueTree& parent, int old_index, int new_index) override;
    void state_change_property_changed (juce::ValueTree& tree, const juce::Identifier& property) override;

    /** The strip's modulation connections; set by the model, may stay empty. */
    void set_modulation_registry (std::shared_ptr<ParamModulationRemover> registry);

    juce::Identifier _strip_type;
    juce::ValueTree _tree;
    TlvnUndoManager* _undo_manager = nullptr;
    Signal<juce::ValueTree&, int> _on_fx_removed;
    Signal<juce::ValueTree&, int> _on_fx_inserted;
    Signal<int, int> _on_order_changed;
    Signal<juce::String> _on_property_changed;
    std::shared_ptr<LockWithCounter> _lock;
    std::shared_ptr<ParamModulationRemover> _mod_registry;
    std::shared_ptr<BlockChain> _reference_chain;

private:
    int _block_limit = 0;

    /** The sort order of the reference chain's block behind the child; none without one. */
    bool _sort_order_of (const juce::ValueTree& block_node, int& sort_order) const;
    bool _swap_allowed (int from, int to) const;
    void _restore_sort_order (juce::ValueTree& subtree, const std::function<void (const juce::String&)>& log_repair) const;
};

} // namespace tlvn
