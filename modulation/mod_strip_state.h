#pragma once

#include "core/shared_property.h"
#include "core/signal.h"
#include "core/user_message_sink.h"
#include "params/mod_sys.h"
#include "state/the_state.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <memory>

namespace tlvn
{

class LockWithCounter;
class TlvnUndoManager;

/** The modulation sources of an instance: the children of the "mod_strip" tree, one per source,
    in strip order. Announces sources that enter, leave or move, keeps the selected source
    pointing at a child of the strip (or at none), repairs incoming strips, maps between strip
    positions and the positions the editor's source strip shows, and appends new sources as an
    undo step. Message thread only. */
class ModStripState : public TheState::Part, public Receiver
{
public:
    /** The selected-source value meaning no source is selected. */
    inline static const juce::String NO_SRC { "NOSRC" };

    /** A per-kind repair of incoming strips; owned by the strip state once added. */
    class ISanitizer
    {
    public:
        virtual ~ISanitizer() = default;

        /** Applies `sanitize` to the strip state's own tree. */
        virtual void init (ModStripState& strip) = 0;

        /** Repairs an incoming strip tree in place, without undo. */
        virtual void sanitize (ModStripState& strip, juce::ValueTree tree) = 0;
    };

    /** Enters itself in the record until it goes. */
    ModStripState (TlvnUndoManager* undo_manager, std::shared_ptr<LockWithCounter> lock,
                   std::shared_ptr<IModSys> mod_sys);
    ~ModStripState() override;

    void state_change_child_added (juce::ValueTree& parent, juce::ValueTree& child) override;
    void state_change_child_removed (juce::ValueTree& parent, juce::ValueTree& child, int former_index) override;
    void state_change_child_reordered (juce::ValueTree& parent, int old_index, int new_index) override;

    juce::ValueTree get_value_tree() const override { return _tree; }

    /** Runs the sanitizers, drops children of unregistered kinds (logged) and gives every
        source exactly the dynamic parameters of its kind. False for a tree that is not a strip. */
    bool sanitize (juce::ValueTree tree) override;

    /** Takes ownership. */
    void add_sanitizer (ISanitizer* sanitizer);

    /** Whether the editor's source strip lists the child, or a tree of its kind. */
    bool appears_in_strip (int mod_idx) const;
    bool appears_in_strip (const juce::ValueTree& tree) const;

    /** The strip index of the w-th shown child, or -1. */
    int find_mod_idx_from_wid_idx (int wid_idx) const;

    /** The position of the child at m among the shown children, or -1 when it is not shown. */
    int find_wid_idx_from_mod_idx (int mod_idx) const;

    /** Appends a fresh source of the kind as the undo step "Add ModSrc <name>": a kind the strip
        shows goes before the first child it does not show. Returns the new child, or an invalid
        tree for a kind that is not registered, or when the strip holds as many sources of the
        kind as the source limit allows: then nothing changes, no undo step is made and the
        message line says why. */
    juce::ValueTree user_action_append_mod_src (const juce::String& type_id);

    /** How many sources of a kind (by type id) an instance holds at most. */
    using SourceLimit = std::function<int (const juce::String& type_id)>;

    /** The limit appends are held to (none until set) and where a refused append is explained. */
    void set_source_limit (SourceLimit limit, std::shared_ptr<UserMessageSink> messages);

    const juce::Identifier _strip_type { "mod_strip" };
    juce::ValueTree _tree;
    TlvnUndoManager* _undo_manager;
    Signal<juce::ValueTree&, int> _on_fx_removed { "ModStripState::_on_fx_removed" };
    Signal<juce::ValueTree&, int> _on_fx_inserted { "ModStripState::_on_fx_inserted" };
    Signal<int, int> _on_order_changed { "ModStripState::_on_order_changed" };
    std::shared_ptr<LockWithCounter> _lock;
    SharedProperty<juce::String> _selected_mod_src_uuid { "ModStripState::_selected_mod_src_uuid", NO_SRC };
    std::shared_ptr<IModSys> _mod_sys;
    juce::Array<std::shared_ptr<ISanitizer>> _sanitizers;

private:
    SourceLimit _source_limit;
    std::shared_ptr<UserMessageSink> _messages;
};

/** Makes sure every strip holds a main envelope: one is put first when a strip has none. */
class MainAdsrSanitizer : public ModStripState::ISanitizer
{
public:
    void init (ModStripState& strip) override;
    void sanitize (ModStripState& strip, juce::ValueTree tree) override;
};

} // namespace tlvn
