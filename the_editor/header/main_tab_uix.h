#pragma once

#include "the_editor/the_uix_base.h"

#include <juce_core/juce_core.h>

namespace tlvn
{

/** The editor's main tab strip: six buttons over the tabbed area "main_tabs" (the browser and the
    five sound-design pages). It switches the pages, marks the current tab's button and greys the
    buttons and pages of modules that are switched off. The current tab lives in the model's
    editor state, so a re-opened editor shows the tab that was current when it closed.

    A tab is known by its button's id. Per button b the layout provides b, b + "_indicator",
    b + "_con" and b + "_back"; per module its power button (tab + "_on"); further "browse_top",
    "main_tabs" and the modulation page's tabbed area "mod_tab". A missing widget is logged and
    skipped. Message thread only. */
class MainTabUix : public TheUixBase
{
public:
    /** Three parallel lists: the tab ids, their buttons and their pages in "main_tabs", in the
        order of the pages. */
    MainTabUix (TheUi* editor, juce::StringArray tabs, juce::StringArray buttons, juce::StringArray pages);
    ~MainTabUix() override;

    /** The greying of switched-off modules, and "browse_top" as a way to the browser. */
    void init_respond_to_pluginstate() override;

    /** The tab buttons, the power buttons and the page changes of "main_tabs". */
    void init_respond_to_useractions() override;

    /** Shows the tab the editor state holds. */
    void init_the_ui() override;

    /** A rebuilt layout shows the current tab with its colours again. */
    void layout_update() override;

    /** Shows the tab of the button id, stores it as the current tab and recolours the buttons.
        Ignored while a patch loads; an id that is no tab's changes nothing. */
    void switch_to_tab (const juce::String& button);

    /** The modulation tab shows its matrix, and no modulation source stays selected. */
    void switch_to_mod_matrix();

    /** Greys the oscillator's strip, mix, power button and tab button while its chain is off;
        the oscillator's page stays as it is. */
    void set_grayout_for_osc (const juce::String& osc);

    /** The on/off parameter of a module's tab. */
    static juce::String on_param_of (const juce::String& tab);

    const juce::StringArray _tabs;
    const juce::StringArray _buttons;
    const juce::StringArray _pages;

    /** The named colours of a button's pieces, current tab first. */
    struct PieceColours
    {
        const char* suffix;
        const char* current;
        const char* other;
    };
    static constexpr PieceColours piece_colours[] = {
        { "_indicator", "acc_2", "invisible" },
        { "_con", "tab_back", "shade0" },
        { "_back", "tab_back", "tab_back_non_sel" },
    };
};

} // namespace tlvn
