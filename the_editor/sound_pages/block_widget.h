#pragma once

#include "blocks/block_preset_set.h"
#include "the_editor/the_uix_base.h"
#include "ui_kit/named_colour.h"
#include "ui_kit/std_layouts.h"
#include "ui_kit/ui_kit.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace tlvn
{

class BlockChain;
class BlockWidget;
class TheUi;
class VoiceBlock;

/** The page controller of one block panel: every page operation, aimed at the panel's own kit,
    so that a block type's panel code can wire its widgets as any page does. */
class BlockUix : public TheUixBase
{
public:
    BlockUix (TheUi* editor, UiKit* kit);
    ~BlockUix() override;

    UiKit* get_uikit() override { return _kit; }

    UiKit* const _kit;

    /** While set, every menu of a panel comes here in place of the screen, so that tests pick
        from the very menu a click built. */
    static std::function<void (juce::PopupMenu& menu)> _tested_menus;

protected:
    void open_menu (juce::PopupMenu& menu, const juce::PopupMenu::Options& options) override;
};

/** The editor's face of one block in a module strip: a row the layout script fills from the
    section named by the panel's layout id, with the block's dials and switches, its name, its
    on/off switch, a burger button and a frame line.

    Besides hosting those the panel lights its line in "block_clip_clr" while the block's output
    clips, opens the block menu (presets, reset, remove, exchange) from the burger and from a
    right click on the name, and gives the block type's own panel code a page controller on the
    panel's kit. `BlockWidgetFactory` builds every panel; the strip that shows it owns it.

    The menu's strip edits may delete the panel that opened it: they hold what they need from
    the moment they start and never touch the panel again. Message thread only. */
class BlockWidget
    : public H_Layout
    , public juce::Timer
{
public:
    /** The clip light stays on while the block's last over is fewer samples ago than this. */
    static constexpr long long clip_hold_samples = 10000;
    static constexpr int timer_interval_ms = 50;

    /** The panel before its layout is read: the kit named `layout_id`, the page controller on
        it, the block. `ui` must be the product editor. */
    BlockWidget (PluginUi* ui, const juce::String& layout_id, std::shared_ptr<VoiceBlock> block,
                 std::shared_ptr<BlockChain> chain);
    ~BlockWidget() override;

    /** The tooltip of the name label and of every row and column inside the panel. */
    void set_tooltip (juce::String text) override;

    /** The block type's timer hook, then the clip light. */
    void timerCallback() override;

    /** Whether the block clips now: a global block by its own count; a per-voice block when the
        copy of any sounding voice clipped recently (silent voices' copies do not count). */
    bool block_clips() const;

    /** The block menu as it would open now, for the burger, the name label and tests. */
    juce::PopupMenu create_block_menu();

    /** Builds the block menu and opens it at the mouse. */
    void show_block_preset_popup();

    /** The position of the block in its chain's newest sequence, or -1 (logged when the chain
        has none). */
    int position_in_sequence() const;

    /** The name the save window proposes: the block's name, or the first "name k" (k = 2, 3,
        ...) that is no preset of the type yet, in capitals; a name is taken whichever case it
        was given in, since saving turns it to capitals. */
    juce::String propose_preset_name();

    /** Opens the name window over the editor; a confirmed name is saved by `save_user_preset`.
        The window closes without saving when the panel goes. */
    void open_save_window();

    /** Saves the block's current settings as the user preset of that name, in place of one of
        the same name or else last. A refused save is shown on the editor's message line. */
    bool save_user_preset (const juce::String& name);

    UiKit _kit;
    BlockUix _uix;
    const juce::String _layout_id;
    const std::shared_ptr<VoiceBlock> _block;
    /** The chain whose plus menu the exchange offers. */
    const std::shared_ptr<BlockChain> _chain;
    /** The presets of the block's type, read again whenever the menu opens. */
    BlockPresetSet _presets;

    /** The element "line", or null. */
    Layoutable* _line = nullptr;
    bool _clip_shown = false;
    /** The line's own colour, as the layout script gave it. */
    NamedColour _frame_clr { "frame_clr" };
    NamedColour _clip_clr { "block_clip_clr" };

    /** Set by a block type's panel code; called on every tick. */
    std::function<void()> timer_hook;

    /** The block and its copies in every voice. */
    juce::Array<VoiceBlock*> _voice_twins;

    /** The elements that open this panel's own menu: a page that gives the whole panel a
        context menu leaves clicks on these alone. */
    juce::StringArray names_with_own_menu { "block_name", "burger" };

private:
    void add_strip_items (juce::PopupMenu& menu, int& next_id);
    void add_preset_items (juce::PopupMenu& menu, int& next_id);
};

} // namespace tlvn
