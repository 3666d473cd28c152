/*
 * Keeps the page of "main_tabs", the stored current tab and the colours of the tab buttons in
 * agreement. Tab presses, power buttons, "browse_top", page changes and the restored editor state
 * all lead to switch_to_tab, which does the whole change. Beside that, parameter changes drive the
 * greying of switched-off modules. The three lists are parallel, so one index stands for the same
 * tab in each of them.
 */
#include "the_editor/header/main_tab_uix.h"

#include "core/the_log.h"
#include "modulation/mod_strip_state.h"
#include "the_editor/the_ui.h"
#include "the_plugin/the_model.h"
#include "ui_kit/plugin_ui.h"
#include "ui_kit/selectable.h"
#include "ui_kit/tabbed_layout.h"

namespace tlvn
{

MainTabUix::MainTabUix (TheUi* editor, juce::StringArray tabs, juce::StringArray buttons, juce::StringArray pages)
    : TheUixBase (editor)
    , _tabs (std::move (tabs))
    , _buttons (std::move (buttons))
    , _pages (std::move (pages))
{
    jassert (_tabs.size() == _buttons.size() && _buttons.size() == _pages.size());
}

MainTabUix::~MainTabUix()
{
    unlink_from_all();
}

juce::String MainTabUix::on_param_of (const juce::String& tab)
{
    // The oscillators' switches are their chains'.
    if (tab == "osc1" || tab == "osc2")
        return tab + "_chain_on";
    return tab + "_on";
}

void MainTabUix::init_respond_to_pluginstate()
{
    on_param_change (on_param_of ("osc1"), [this] { set_grayout_for_osc ("osc1"); });
    // The slot runs on changes, so this call applies the value the parameter already has.
    set_grayout_for_osc ("osc1");

    // Four widgets follow one switch: "fil_tab", "fil_on", "fil_btn" and "fil_btn_indicator" all
    // follow "fil_on".
    for (const juce::String module : { "fil", "fx1", "midi" })
        for (const auto& widget : { module + "_tab", module + "_on", module + "_btn", module + "_btn_indicator" })
            connect_on_off (on_param_of (module), widget);

    if (auto* browse_top = get_as<Layoutable> ("browse_top"))
        browse_top->_observer._on_mouse_down.connect (this, [this] { switch_to_tab ("browse_btn"); });
}

void MainTabUix::init_respond_to_useractions()
{
    for (const auto& button : _buttons)
    {
        if (auto* element = get_as<Layoutable> (button))
            element->_observer._on_mouse_down.connect (this, [this, button] {
                switch_to_tab (button);
                // Runs for each tab button, so a press on any tab also drops the selected
                // modulation source; power buttons and page changes leave it selected.
                switch_to_mod_matrix();
            });
    }

    for (const auto& tab : _tabs)
    {
        if (tab == "mod" || tab == "tags" || tab == "browse")
            continue;

        // A power button takes the user to its module, but only to switch it on or while it is on.
        if (auto* power = get_as<Layoutable> (tab + "_on"))
            power->_observer._on_mouse_down.connect (this, [this, tab] {
                if (is_param_on (on_param_of (tab)))
                    switch_to_tab (tab + "_btn");
            });
    }

    if (auto* tabs = get_as<TabbedLayout> ("main_tabs"))
        tabs->_on_tab_change.connect (this, [this] (int, juce::String page) {
            // The page is looked up by name, and one that is not in the list gives -1 and is
            // ignored.
            const int index = _pages.indexOf (page);
            if (index >= 0)
                switch_to_tab (_buttons[index]);
        });
}

void MainTabUix::init_the_ui()
{
    if (_model != nullptr)
        switch_to_tab (_model->_uix_state._main_tab_button._value);
}

void MainTabUix::layout_update()
{
    init_the_ui();
}

void MainTabUix::switch_to_tab (const juce::String& button)
{
    // A request during a patch load is dropped, not kept for later.
    if (_model == nullptr || _model->is_loading_patch.load())
        return;

    TheLog::log_static_msg ("MainTabUix - switch to tab with btn_id = " + button);

    // Unknown ids leave before anything is stored, so the state keeps its last tab.
    const int index = _buttons.indexOf (button);
    if (index < 0)
        return;

    // A change of page comes back through the page-change slot, which runs the rest first.
    if (auto* tabs = get_as<TabbedLayout> ("main_tabs"))
        tabs->setCurrentTabIndex (index);

    _model->_uix_state._main_tab_button.set (button);

    const int current = _buttons.indexOf (_model->_uix_state._main_tab_button._value);
    // Each button is recoloured, not just the old and new one, so the result does not depend on
    // the colours before. With index 2 current, only that button's "_indicator" gets "acc_2" and
    // the others get "invisible".
    for (int k = 0; k < _buttons.size(); ++k)
        for (const auto& piece : piece_colours)
            set_named_param (_buttons[k] + piece.suffix, "frame_clr", k == current ? piece.current : piece.other);

    if (auto* display = find_uix<SelectedSliderView>())
        display->update_selected_slider_display();
}

void MainTabUix::switch_to_mod_matrix()
{
    // The selection is held in three places, the tabbed area, the strip state and the "mod_src"
    // group, and all are reset together so that they agree.
    if (auto* mod_tab = get_as<TabbedLayout> ("mod_tab"))
        mod_tab->switch_to_page (ModStripState::NO_SRC);

    if (_model != nullptr && _model->_mod_strip_state != nullptr)
        _model->_mod_strip_state->_selected_mod_src_uuid.set (ModStripState::NO_SRC);

    auto group = get_plugin_ui()._selection_groups.get ("mod_src");
    group->_the_selected.set (nullptr);
}

void MainTabUix::set_grayout_for_osc (const juce::String& osc)
{
    const bool grey = ! is_param_on (on_param_of (osc));
    for (const auto& widget : { osc + "_strip", osc + "_mix_lo", osc + "_on", osc + "_btn", osc + "_btn_indicator" })
        if (auto* element = get_as<Layoutable> (widget))
            element->set_grayed_out (grey);
}

} // namespace tlvn
