/*
 * Edits one strip's value tree for the user, repairs strips that come in from outside, and turns
 * changes of the tree into signals. The user actions first check a request against the reference
 * chain, its block pool and its latest sequence, then edit the tree under the state lock with the
 * undo manager. The state_change methods pass on what they are told about this tree and drop the
 * rest. Repairs work on the subtree they are given, without undo. With no reference chain, the
 * checks of offered blocks, duplicates on append and sort orders are skipped.
 */
#include "blocks/block_strip_state.h"

#include "blocks/block_chain.h"
#include "blocks/block_model.h"
#include "core/the_log.h"
#include "core/tree_edit.h"
#include "params/param_modulation_remover.h"
#include "params/plugin_param.h"
#include "state/ids.h"
#include "state/lock_with_counter.h"
#include "state/tlvn_undo_manager.h"
#include "state/vt_helpers.h"

#include <set>
#include <vector>

namespace tlvn
{

namespace block_strip_state_detail
{
namespace
{
juce::String iid_of (const juce::ValueTree& block_node)
{
    // Reads the id through a temporary BlockBase, so it can be compared with the `_iid` of a block
    // that a caller passes in.
    return BlockBase (block_node)._iid;
}
} // namespace
} // namespace block_strip_state_detail

BlockStripState::BlockStripState (const juce::Identifier& strip_type, std::shared_ptr<LockWithCounter> lock,
                                  TlvnUndoManager* undo_manager, BlockModel* model)
    : TheState::Part (strip_type)
    , _strip_type (strip_type)
    , _tree (VTHelpers::make_unique_value_tree (strip_type))
    , _undo_manager (undo_manager)
    , _lock (std::move (lock))
{
    // Without a model `_mod_registry` stays null until it is set, and the removal of modulations
    // returns early.
    if (model != nullptr)
    {
        _mod_registry = model->get_modulation_registry();
        model->add_block_strip_state (this);
    }
}

BlockStripState::~BlockStripState()
{
    unlink_from_all();
}

void BlockStripState::set_modulation_registry (std::shared_ptr<ParamModulationRemover> registry)
{
    _mod_registry = std::move (registry);
}

bool BlockStripState::_sort_order_of (const juce::ValueTree& block_node, int& sort_order) const
{
    // On failure `sort_order` is left untouched, so callers set it to a value of their own first.
    if (_reference_chain == nullptr)
        return false;
    const auto block = _reference_chain->get_fx_from_set (block_node);
    if (block == nullptr)
        return false;
    sort_order = block->_sort_order;
    return true;
}

int BlockStripState::_insert_position_for (const juce::ValueTree& block_node) const
{
    int sort_order = 0;
    if (! _sort_order_of (block_node, sort_order))
        return -1;

    // Positions are counted in the chain's sequence, not in the tree, which relies on both listing
    // the same blocks in the same order. With the sort orders -5, 0, 0, 1000 a new block of order
    // 0 gets position 3, in front of the 1000; one of order -10 finds no block at or below it and
    // gets 0.
    const auto sequence = _reference_chain->get_latest_sequence();
    const int n = sequence->size();

    // True from `sort_order_after_all` upwards; the position is then past the last block, whatever
    // the others' orders are.
    if (sort_order > sort_order_after_all - 1)
        return n + 1;
    if (n == 0)
        return 0;

    // Behind the last block whose sort order is not above the new one's, so behind every block
    // of the same sort order.
    for (int i = n; --i >= 0;)
        if (sequence->_blocks[(size_t) i]->_sort_order <= sort_order)
            return i + 1;
    return 0;
}

juce::ValueTree BlockStripState::user_action_append_block (const BlockBase& block, bool)
{
    auto child = block.to_value_tree();
    const auto pooled = _reference_chain != nullptr ? _reference_chain->get_fx_from_set (child) : nullptr;

    if (_reference_chain != nullptr)
    {
        // A block stands in its strip once: a second child would be one the chains cannot run,
        // and the strip's indices would no longer be the sequences' indices.
        bool listed = false;
        for (const auto& existing : _tree)
            listed = listed || block_strip_state_detail::iid_of (existing) == block._iid;

        // With a chain present, both an unknown block and one already in the strip are refused
        // here, before any parameter or the tree has changed.
        if (pooled == nullptr || listed)
        {
            TheLog::log_static_error ("Can't add pedal " + block._iid);
            return {};
        }
    }

    // A block past the limit would be cut by the next load of the patch, without a word.
    if (is_full())
    {
        TheLog::log_static_error ("Can't add pedal " + block._iid + ": " + _strip_type.toString() + " holds "
                                  + juce::String (_block_limit) + " blocks at most");
        return {};
    }

    // The pool hands out an existing block, which may still carry values from earlier use. The
    // reset comes after the refusals, so a refused append leaves the parameters alone.
    if (pooled != nullptr)
        pooled->set_to_default_values();

    TheLog::log_static_msg ("Add Module " + block._iid + " to " + _strip_type.toString());

    const ScopedStateLock lock (_lock);
    TreeEdit::add_child (_tree, child, _insert_position_for (child), _undo_manager);
    return child;
}

// Needs a reference chain and indices that are not negative; `user_action_swap` checks both before
// it calls.
bool BlockStripState::_swap_allowed (int from, int to) const
{
    const auto sequence = _reference_chain->get_latest_sequence();
    const int n = sequence->size();

    // A strip place without a block in the sequence cannot be checked, so it cannot be moved.
    if (from == to || from >= n || to >= n)
        return false;

    const auto s = [&] (int i) { return sequence->_blocks[(size_t) i]->_sort_order; };
    // Beyond either end of the sequence the two limits stand in for a neighbour, so the first and
    // last block need no case of their own below.
    const auto prev = [&] (int i) { return i < 1 ? sort_order_before_all : (i > n ? sort_order_after_all : s (i - 1)); };
    const auto next = [&] (int i) { return i + 1 < n ? s (i + 1) : sort_order_after_all; };

    // In a strip sorted by order, these two tests leave only moves between blocks of equal sort
    // order. With -5, 0, 0, 1000, places 1 and 2 may trade, while 1 to 0 fails because 0 > -5, and
    // 2 to 3 because 1000 > 0.
    if (from > to && s (from) > s (to))
        return false;
    if (from < to && s (to) > s (from))
        return false;

    // Each of the two orders must also fit between the neighbours of the place it would take.
    return prev (from) <= s (to) && s (to) <= next (from) && prev (to) <= s (from) && s (from) <= next (to);
}

void BlockStripState::user_action_swap (int from, int to, bool own_transaction)
{
    if (from < 0 || to < 0 || from == to || ! _tree.isValid() || from >= _tree.getNumChildren()
        || to >= _tree.getNumChildren())
        return;

    if (_reference_chain != nullptr && ! _swap_allowed (from, to))
        return;

    const auto text = "Swap Modules " + juce::String (from) + " and " + juce::String (to) + " in "
                      + _strip_type.toString();
    // The refusals above come first, so a move that is not allowed opens no undo step. Without a
    // transaction of its own the text goes to the log and the edit belongs to whatever step the
    // caller has open.
    if (own_transaction && _undo_manager != nullptr)
        _undo_manager->start_new_transaction (text);
    else
        TheLog::log_static_msg (text);

    const ScopedStateLock lock (_lock);
    // A move, not an exchange: the blocks in between shift by one place. Moving 0 to 2 turns A, B,
    // C into B, C, A.
    TreeEdit::move_child (_tree, from, to, _undo_manager);
    if (own_transaction && _undo_manager != nullptr)
        _undo_manager->stop_transaction();
}

void BlockStripState::user_action_remove (const juce::ValueTree& block_node, bool own_transaction)
{
    // A node that is not a direct child of this strip is ignored, before an undo step is opened.
    if (_tree.indexOf (block_node) < 0)
        return;

    const auto text = "Remove Module " + block_strip_state_detail::iid_of (block_node) + " from " + _strip_type.toString();
    if (own_transaction && _undo_manager != nullptr)
        _undo_manager->start_new_transaction (text);
    else
        TheLog::log_static_msg (text);

    const ScopedStateLock lock (_lock);
    // The modulations go while the child is still in the strip, under the same lock and before the
    // transaction is stopped, so both removals fall between one start and stop.
    _remove_all_modulations_for_block (block_node);
    const int index = _tree.indexOf (block_node); // the modulations' removal may not move it, but be sure
    if (index >= 0)
        TreeEdit::remove_child (_tree, index, _undo_manager);
    if (own_transaction && _undo_manager != nullptr)
        _undo_manager->stop_transaction();
}

void BlockStripState::user_action_remove_all()
{
    const ScopedStateLock lock (_lock);

    // The children are collected first, because removing them while walking the tree would shift
    // the rest under the iterator and skip some.
    juce::Array<juce::ValueTree> children;
    for (const auto& child : _tree)
    {
        _remove_all_modulations_for_block (child);
        children.add (child);
    }

    for (const auto& child : children)
    {
        // Looked up anew each time, since every removal moves the later children forward; a child
        // that has already gone is passed over.
        const int index = _tree.indexOf (child);
        if (index >= 0)
            TreeEdit::remove_child (_tree, index, _undo_manager);
    }
}

void BlockStripState::_remove_all_modulations_for_block (const juce::ValueTree& block_node)
{
    if (_reference_chain == nullptr || _mod_registry == nullptr)
        return;

    const auto block = _reference_chain->get_fx_from_set (block_node);
    if (block == nullptr)
        return;

    // The registry is asked by the parameter's type id, once for each parameter the block has;
    // empty slots are skipped.
    for (const auto& param : block->_params)
        if (param != nullptr)
            _mod_registry->user_action_remove_modulations_for_param (param->description.type_id);
}

// The handle is passed by value but shares its node with the caller's, so the repairs show there.
// The steps build on each other: unavailable blocks and duplicates go before the limit is applied,
// so they take no room. With a limit of 2, the stored A, A, X, B, where X is not offered, becomes
// A, B.
bool BlockStripState::sanitize (juce::ValueTree subtree)
{
    if (subtree.getType() != _strip_type)
        return false;

    // A stored strip may list any number of children: every step below costs at most
    // n log n for them, and the log names only the first repairs.
    int logged = 0, unlogged = 0;
    // Shared by all the steps, so the cap holds for the strip as a whole: 70 repair messages give
    // 64 lines and one closing line that counts the other 6.
    const auto log_repair = [&] (const juce::String& text) {
        if (logged < max_logged_repairs)
        {
            TheLog::log_static_error (text);
            ++logged;
        }
        else
        {
            ++unlogged;
        }
    };

    std::vector<juce::ValueTree> kept;
    kept.reserve ((size_t) subtree.getNumChildren());
    for (const auto& child : subtree)
        kept.push_back (child);
    const size_t stored_count = kept.size();

    // Keeps the children the predicate accepts, in order.
    const auto keep_if = [&kept] (const auto& accept) {
        std::vector<juce::ValueTree> accepted;
        accepted.reserve (kept.size());
        for (const auto& child : kept)
            if (accept (child))
                accepted.push_back (child);
        kept.swap (accepted);
    };

    if (_reference_chain != nullptr)
    {
        keep_if ([&] (const juce::ValueTree& child) {
            if (child.hasType (ID::BLOCK_VT) && _reference_chain->get_fx_from_set (child) != nullptr)
                return true;
            log_repair ("Removed unavailable pedal: " + block_strip_state_detail::iid_of (child));
            return false;
        });
    }

    // A block listed twice would run once, and from then on the strip's indices and the
    // sequences' indices would name different blocks.
    {
        std::set<juce::String> seen;
        keep_if ([&] (const juce::ValueTree& child) {
            const auto iid = block_strip_state_detail::iid_of (child);
            // `insert` reports true for the first child with an id, so the earliest one keeps its
            // place and later ones go.
            if (seen.insert (iid).second)
                return true;
            log_repair ("Removed duplicate pedal: " + iid);
            return false;
        });
    }

    // As a load keeps them: the first blocks up to the limit.
    if (_block_limit > 0 && kept.size() > (size_t) _block_limit)
    {
        for (size_t i = (size_t) _block_limit; i < kept.size(); ++i)
            log_repair ("Removed pedal past the limit of " + juce::String (_block_limit) + ": "
                        + block_strip_state_detail::iid_of (kept[i]));
        kept.resize ((size_t) _block_limit);
    }

    // The steps above drop children but do not reorder or add them, so an equal count means an
    // unchanged list and the subtree is left alone. Otherwise it is emptied before it is refilled,
    // since a node can have one parent at a time.
    if (kept.size() != stored_count)
    {
        subtree.removeAllChildren (nullptr);
        for (const auto& child : kept)
            subtree.appendChild (child, nullptr);
    }

    // From here on every child is a distinct block of the chain's pool, so there are few.
    if (_reference_chain != nullptr)
        _restore_sort_order (subtree, log_repair);

    if (unlogged > 0)
        TheLog::log_static_error ("Repaired " + juce::String (unlogged) + " more pedals of " + _strip_type.toString());

    return true;
}

// Takes out the blocks that break the rising order, then puts each back where it fits. The orders
// 0, 1000, 5, -1, 1000 keep 0, 1000, 1000; then 5 goes in at index 1 and -1 at index 0, giving -1,
// 0, 5, 1000, 1000.
void BlockStripState::_restore_sort_order (juce::ValueTree& subtree,
                                           const std::function<void (const juce::String&)>& log_repair) const
{
    const auto sort_order = [this] (const juce::ValueTree& child) {
        int order = 0;
        _sort_order_of (child, order);
        return order;
    };

    juce::Array<juce::ValueTree> misplaced;
    int running = sort_order_before_all;
    for (const auto& child : subtree)
    {
        const int order = sort_order (child);
        // `running` is the order of the last block kept. A misplaced block does not change it, so
        // the kept ones never decrease.
        if (order >= running)
            running = order;
        else
            misplaced.add (child);
    }

    for (const auto& child : misplaced)
    {
        log_repair ("Removed pedal with wrong sorting order: " + block_strip_state_detail::iid_of (child));
        subtree.removeChild (child, nullptr);
    }

    for (auto child : misplaced)
    {
        const int order = sort_order (child);
        int index = -1;
        for (int i = 0; i < subtree.getNumChildren(); ++i)
        {
            // Stops at the first equal order too, so the block lands in front of its equals, where
            // an append goes behind them.
            if (sort_order (subtree.getChild (i)) >= order)
            {
                index = i;
                break;
            }
        }

        if (index >= 0)
        {
            log_repair ("Inserted pedal with wrong sorting order: " + block_strip_state_detail::iid_of (child));
            subtree.addChild (child, index, nullptr);
        }
        else
        {
            subtree.appendChild (child, nullptr);
            log_repair ("Appended pedal with wrong sorting order: " + block_strip_state_detail::iid_of (child));
        }
    }
}

void BlockStripState::state_change_child_added (juce::ValueTree& parent, juce::ValueTree& child)
{
    if (parent != _tree)
        return;
    // The callback brings no index, so it is looked up; a child that is no longer in the strip
    // sends no signal.
    const int index = _tree.indexOf (child);
    if (index >= 0)
        _on_fx_inserted.emit (child, index);
}

void BlockStripState::state_change_child_removed (juce::ValueTree& parent, juce::ValueTree& child, int former_index)
{
    // The child has left the tree by now, so its old place has to come from the caller.
    if (parent == _tree)
        _on_fx_removed.emit (child, former_index);
}

void BlockStripState::state_change_child_reordered (juce::ValueTree& parent, int old_index, int new_index)
{
    if (parent == _tree)
        _on_order_changed.emit (old_index, new_index);
}

void BlockStripState::state_change_property_changed (juce::ValueTree& tree, const juce::Identifier& property)
{
    // Properties of the block children arrive with another tree and are not passed on.
    if (tree == _tree)
        _on_property_changed.emit (property.toString());
}

} // namespace tlvn
