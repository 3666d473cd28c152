/*
 * Turns changes of the strip tree into insert, remove and reorder signals, and keeps the selection
 * in step with them. Incoming strips are repaired against the registry reached through the shared
 * modulation record, so the registry must be entered there before a strip is sanitized, or its
 * children count as unknown. Appending a source only edits the tree, under the state lock and as
 * one undo step. The index mappings count shown children afresh on each call, so they hold no
 * state that could go stale.
 */
#include "modulation/mod_strip_state.h"

#include "core/the_log.h"
#include "core/tree_edit.h"
#include "modulation/mod_src_registry.h"
#include "params/plugin_param.h"
#include "state/ids.h"
#include "state/lock_with_counter.h"
#include "state/tlvn_undo_manager.h"
#include "state/vt_helpers.h"

namespace tlvn
{

ModStripState::ModStripState (TlvnUndoManager* undo_manager, std::shared_ptr<LockWithCounter> lock,
                              std::shared_ptr<IModSys> mod_sys)
    : TheState::Part (juce::Identifier ("mod_strip"))
    , _tree (VTHelpers::make_unique_value_tree (_strip_type))
    , _undo_manager (undo_manager)
    , _lock (std::move (lock))
    , _mod_sys (std::move (mod_sys))
{
    if (_mod_sys != nullptr)
        _mod_sys->_mod_strip_state = this;
}

ModStripState::~ModStripState()
{
    unlink_from_all();
    // The entry is cleared only while it still names this object, so a strip state that has
    // replaced it stays in the record.
    if (_mod_sys != nullptr && _mod_sys->_mod_strip_state == this)
        _mod_sys->_mod_strip_state = nullptr;
}

void ModStripState::state_change_child_added (juce::ValueTree& parent, juce::ValueTree& child)
{
    // Trees compare by identity here, so a child added deeper down, such as a parameter inside a
    // source, is not taken for a new source.
    if (parent != _tree)
        return;

    const int index = _tree.indexOf (child);
    if (index < 0)
        return;

    // The source exists (the model's slot builds it) before it is selected.
    if (_on_fx_inserted.emit (child, index))
        return;
    _selected_mod_src_uuid.set (child[ID::OBJECT_ID].toString());
}

void ModStripState::state_change_child_removed (juce::ValueTree& parent, juce::ValueTree& child, int former_index)
{
    if (parent != _tree)
        return;

    // The selection moves away before the source goes.
    if (child[ID::OBJECT_ID].toString() == _selected_mod_src_uuid.get())
    {
        // The fallback is the last child the strip still holds: if the selected C leaves A, B, C,
        // then B is selected; an empty strip gives NO_SRC.
        const auto last = _tree.getNumChildren() > 0 ? _tree.getChild (_tree.getNumChildren() - 1) : juce::ValueTree();
        _selected_mod_src_uuid.set (last.isValid() ? last[ID::OBJECT_ID].toString() : NO_SRC);
    }
    _on_fx_removed.emit (child, former_index);
}

void ModStripState::state_change_child_reordered (juce::ValueTree& parent, int old_index, int new_index)
{
    if (parent == _tree)
        _on_order_changed.emit (old_index, new_index);
}

void ModStripState::add_sanitizer (ISanitizer* sanitizer)
{
    // The shared pointer takes over the raw pointer, so the sanitizer must come from new and have
    // no other owner. Null is ignored, which lets sanitize call each entry unchecked.
    if (sanitizer != nullptr)
        _sanitizers.add (std::shared_ptr<ISanitizer> (sanitizer));
}

bool ModStripState::sanitize (juce::ValueTree tree)
{
    if (tree.getType() != _strip_type)
        return false;

    // The sanitizers run first, in the order they were added, so that a child they insert also
    // passes the kind and parameter checks below.
    for (const auto& sanitizer : _sanitizers)
        sanitizer->sanitize (*this, tree);

    const auto* registry = _mod_sys != nullptr ? _mod_sys->_mod_src_registry : nullptr;

    // Unknown children are gathered first and removed afterwards, because removing one while
    // iterating over the tree would upset the iteration.
    juce::Array<juce::ValueTree> unknown;
    for (const auto& child : tree)
        if (registry == nullptr || ! registry->is_registered (child.getType().toString()))
            unknown.add (child);
    for (const auto& child : unknown)
    {
        TheLog::log_static_error ("Removed unknown mod source: " + child.getType().toString());
        tree.removeChild (child, nullptr);
    }

    for (auto source : tree)
    {
        // registry needs no null test here: without one, every child was removed above and this
        // loop has nothing to visit.
        const auto info = registry->get_info (source.getType().toString());
        // This starts as the kind's full list of parameter ids and shrinks as they are found; what
        // is left at the end is missing. If the kind needs A and B and the source holds A, A, C,
        // the first A is struck off, the second A and C become surplus, and B is added.
        auto required = VTHelpers::get_values (info.default_tree, ID::DYN_PARAM, ID::PARAM_TYPE_ID);

        juce::StringArray surplus;
        for (const auto& child : source)
        {
            if (child.getType() != ID::DYN_PARAM)
                continue;
            const auto type_id = child[ID::PARAM_TYPE_ID].toString();
            if (required.contains (type_id))
                required.removeString (type_id);
            else
                surplus.add (type_id);
        }

        for (const auto& type_id : surplus)
        {
            for (const auto& child : source)
            {
                if (child.getType() == ID::DYN_PARAM && child[ID::PARAM_TYPE_ID].toString() == type_id)
                {
                    source.removeChild (child, nullptr);
                    // The loop must end once the tree has changed under it. One child goes per
                    // surplus entry, so an id listed twice is searched for twice.
                    break;
                }
            }
        }

        for (const auto& type_id : required)
            PluginParam::add_param (source, type_id);
    }
    return true;
}

bool ModStripState::appears_in_strip (const juce::ValueTree& tree) const
{
    const auto* registry = _mod_sys != nullptr ? _mod_sys->_mod_src_registry : nullptr;
    if (registry == nullptr || ! tree.isValid())
        return false;
    const auto type = tree.getType().toString();
    return registry->is_registered (type) && registry->get_info (type).shown_in_strip;
}

bool ModStripState::appears_in_strip (int mod_idx) const
{
    return juce::isPositiveAndBelow (mod_idx, _tree.getNumChildren()) && appears_in_strip (_tree.getChild (mod_idx));
}

int ModStripState::find_mod_idx_from_wid_idx (int wid_idx) const
{
    if (wid_idx < 0)
        return -1;
    // shown advances only on children that appear, because the test before it short-circuits. With
    // shown, hidden, shown and wid_idx 1, the first child raises shown to 1, the second is skipped
    // and the third matches, giving 2.
    for (int m = 0, shown = 0; m < _tree.getNumChildren(); ++m)
        if (appears_in_strip (m) && shown++ == wid_idx)
            return m;
    return -1;
}

int ModStripState::find_wid_idx_from_mod_idx (int mod_idx) const
{
    if (! appears_in_strip (mod_idx))
        return -1;
    int shown = 0;
    for (int m = 0; m <= mod_idx; ++m)
        if (appears_in_strip (m))
            ++shown;
    // The count includes the child itself, hence the minus one: for shown, hidden, shown and
    // mod_idx 2 it is 2, giving position 1, the inverse of find_mod_idx_from_wid_idx.
    return shown - 1;
}

juce::ValueTree ModStripState::user_action_append_mod_src (const juce::String& type_id)
{
    const auto* registry = _mod_sys != nullptr ? _mod_sys->_mod_src_registry : nullptr;
    if (registry == nullptr || ! registry->is_registered (type_id))
        return {};

    auto child = registry->get_fresh_value_tree (type_id);
    if (! child.isValid())
        return {};

    if (_source_limit)
    {
        const int limit = _source_limit (type_id);
        int held = 0;
        // Counting goes by tree type over the whole strip, so sources hidden from the editor's
        // strip count towards the limit too.
        for (const auto& source : _tree)
            held += source.hasType (child.getType()) ? 1 : 0;

        // A source beyond the limit would play nothing and vanish at the next load.
        if (held >= limit)
        {
            auto name = registry->get_info (type_id).name.replace ("_", " ");
            if (name == "CFO")
                name = "LFO";

            const auto text =
                limit > 0 ? "No more " + name + " sources: an instance holds at most " + juce::String (limit) + "."
                          : "An instance holds no " + name + " source.";
            TheLog::log_static_msg ("Refused to add a source: " + text);
            if (_messages != nullptr)
                _messages->set_error_msg (text);
            return {};
        }
    }

    // The transaction opens only after every refusal has returned, so a refused append leaves no
    // empty undo step.
    if (_undo_manager != nullptr)
        _undo_manager->start_new_transaction ("Add ModSrc " + registry->get_info (type_id).name);

    {
        // The search for the position and the insertion share one lock, so the index still fits
        // the tree when it is used.
        const ScopedStateLock lock (_lock);
        // The value stays -1, meaning the end, for a kind that is not shown or when no hidden
        // child exists. With shown, shown, hidden, a shown kind gets index 2.
        int index = -1;
        if (appears_in_strip (child))
            for (int m = 0; m < _tree.getNumChildren() && index < 0; ++m)
                if (! appears_in_strip (m))
                    index = m;
        TreeEdit::add_child (_tree, child, index, _undo_manager);
    }

    if (_undo_manager != nullptr)
        _undo_manager->stop_transaction();
    return child;
}

void ModStripState::set_source_limit (SourceLimit limit, std::shared_ptr<UserMessageSink> messages)
{
    // An empty function switches the limit check off.
    _source_limit = std::move (limit);
    _messages = std::move (messages);
}

void MainAdsrSanitizer::init (ModStripState& strip)
{
    sanitize (strip, strip.get_value_tree());
}

void MainAdsrSanitizer::sanitize (ModStripState& strip, juce::ValueTree tree)
{
    // An existing main envelope is left where it is, wherever it stands, so repeated runs add
    // nothing more.
    if (tree.getChildWithName (ID::MAIN_ADSR_TYPE_ID).isValid())
        return;

    const auto* registry = strip._mod_sys != nullptr ? strip._mod_sys->_mod_src_registry : nullptr;
    if (registry == nullptr)
        return;

    const auto main_adsr = registry->get_fresh_value_tree (ID::MAIN_ADSR_TYPE_ID.toString());
    // A null undo manager keeps the repair out of the undo history. If the kind is not registered,
    // the fresh tree is invalid and the strip stays as it came.
    if (main_adsr.isValid())
        tree.addChild (main_adsr, 0, nullptr);
}

} // namespace tlvn
