#pragma once

#include "the_editor/the_uix_base.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace tlvn
{

class BlockBase;
class BlockStripState;
class BlockStripWidget;
class BlockWidget;
class BlockWidgetFactory;
class RestoreDeferral;
class UiKit;
class VoiceBlock;

/** The page of one module strip: keeps its strip widget a mirror of the chain's strip state and
    turns the user's gestures on it into the state's undoable actions.

    The widget follows the state's three signals only (a block added, removed or moved), so a
    gesture, an undo, a redo and a preset load all reach it the same way; no gesture touches the
    widget itself. A host's restore reaches it as one rebuild after the restore. Gestures: a pick in the plus menu adds a block ("Add module", switching the
    chain on when it is off), a drag inside the strip moves a block, a drag off the strip or the
    right-click item "REMOVE" removes one. Message thread only. */
class BlockStripUix : public TheUixBase
{
public:
    /** `name` is the strip widget's name in `kit`: the strip id + "_strip" when empty; `kit` is
        the editor's main kit when null. */
    BlockStripUix (TheUi* editor, std::shared_ptr<BlockStripState> strip_state, juce::String name = {},
                   UiKit* kit = nullptr);
    ~BlockStripUix() override;

    UiKit* get_uikit() override { return _kit; }

    /** Follows the state's signals. */
    void init_respond_to_pluginstate() override;

    /** Wires the gestures, then shows a panel for every block of the strip. */
    void init_the_ui() override;

    /** Shows the panel of the strip's child `i` in the part its sort order picks. A child whose
        panel or block is missing is kept in the map as shown without a panel. */
    void add_block_widget (int i);

    /** The plus menu: the chain's block types, each pick adding its block as one undo step. */
    juce::PopupMenu create_plus_menu();

    /** Adds the block as the undo step "Add module": the chain switch on when it is off, the
        block appended, the block's own reaction to a user's add. */
    void add_block (const BlockBase& identity, const std::shared_ptr<VoiceBlock>& block);

    /** The right-click menu of a panel: the one item "REMOVE" for the child. */
    juce::PopupMenu create_remove_menu (const juce::ValueTree& child);

    /** Whether a popup press on `pressed` inside `panel` opens the "REMOVE" menu: not on a choice
        box, a slider or its cell, or the parts of the panel that have a menu of their own. */
    static bool offers_remove_menu_over (const juce::Component* pressed, const BlockWidget& panel);

    /** The chain switch a block added to the strip of this widget name turns on; empty for none. */
    static juce::String chain_switch_for (const juce::String& strip_widget_name);

    /** "midi", "osc1", "fil", "fx1", ... */
    juce::String strip_id() const;

    /** The strip widget, or null (silently). */
    BlockStripWidget* find_strip_widget() const;

    std::shared_ptr<BlockWidgetFactory> widget_factory;
    std::shared_ptr<BlockStripState> strip_state;
    juce::String strip_widget_name;
    UiKit* const _kit;

    /** Shows the strip as its state stands now: every panel goes and each child gets its own
        again. After a host's restore, which the strip follows by this alone. */
    void rebuild_panels();

private:
    /** True while a host's restore holds the strip's changes for the rebuild after it. */
    bool held_for_restore();

    void on_child_removed (int index);
    void on_child_moved (int old_index, int new_index);
    void on_panel_pressed (const juce::ValueTree& child, BlockWidget& panel, const juce::MouseEvent& e);

    std::unique_ptr<RestoreDeferral> _restore_deferral;
};

} // namespace tlvn
