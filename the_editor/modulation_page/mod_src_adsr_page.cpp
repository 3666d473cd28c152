/*
 * Shows and edits one ADSR envelope: its curve, the texts of its three times and the list of
 * destinations it modulates. The constructor collects the parts in `_kit`, hands the kit to the
 * editor's layout reader, connects the signals and then fills the list and the texts once itself.
 * Afterwards the registry's signals rebuild the list, and changes in the display rewrite the
 * texts. A click on a destination opens a menu whose actions run later through weak pointers. The
 * main envelope has one fixed row on top, so its row numbers are one ahead of the registry's
 * indices.
 */
#include "the_editor/modulation_page/mod_src_adsr_page.h"

#include "core/binary_image.h"
#include "core/var_reading.h"
#include "modulation/modulation_registry.h"
#include "params/float_value.h"
#include "params/mod_src.h"
#include "params/plugin_param.h"
#include "state/ids.h"
#include "state/vt_helpers.h"
#include "the_editor/sound_pages/sub_preset_handler.h"
#include "the_editor/the_ui.h"
#include "ui_kit/layout_reader.h"
#include "ui_kit/named_colour.h"
#include "ui_kit/plugin_ui.h"
#include "widgets/buttons/svg_action_button.h"
#include "widgets/modulation_editors/analog_adsr_widget.h"
#include "widgets/simple_list_box.h"
#include "widgets/text_label.h"

#include <cstdio>

namespace tlvn
{

namespace mod_src_adsr_page_detail
{

// Text of the fixed row 0 on the main page. It stands for no entry in the registry, and
// on_dest_clicked ignores it.
constexpr const char* voice_gain = "VOICE GAIN";

/** The sliders a sub-preset of the group "ADSR" sets; the amount is not one of them. */
juce::StringArray sub_preset_sliders()
{
    return { "slider_A", "slider_D", "slider_S", "slider_R", "slider_ratio_A", "slider_ratio_DR" };
}

} // namespace mod_src_adsr_page_detail

ModSrcMainAdsrWidget::ModSrcMainAdsrWidget (PluginUi* editor, juce::ValueTree source_tree,
                                            std::shared_ptr<ModulationRegistry> mod_reg,
                                            std::shared_ptr<ParamRegistry> params, bool is_main)
    : H_Layout (editor, SizeHints())
    , _layout_name (is_main ? "main_adsr_page" : "adsr_page")
    , _kit (_layout_name)
    , _source_id (VTHelpers::get_object_id_as_string (source_tree))
    , _mod_reg (std::move (mod_reg))
    , _is_main (is_main)
{
    _kit.add_initial_component (_layout_name, this, false);
    _dests = new SimpleListBox (editor);
    _kit.add_initial_component ("dests", _dests, true);
    _display = new AnalogADSRWidget2 (editor, std::move (params), param_prefix (source_tree, is_main));
    _kit.add_initial_component ("adsr_display", _display, true);
    _kit.add_initial_component ("burger", new SvgActionButton (editor, BinarySvg::create ("burger_menu_2_svg")), true);

    // The lookups of "title", "sp_label" and the time labels come after this call, because the
    // constructor adds no parts of those names itself.
    if (editor != nullptr)
        editor->_layout_reader.add (_kit);

    if (_mod_reg != nullptr)
    {
        // The two names are ignored: a change of any source's modulations rebuilds the whole list.
        _mod_reg->_on_modulation_added.connect (this, [this] (juce::String, juce::String) { update_dests(); });
        _mod_reg->_on_modulation_removed.connect (this, [this] (juce::String, juce::String) { update_dests(); });
    }
    _dests->_on_row_clicked.connect (this, [this] (int row) { on_dest_clicked (row); });

    // This alters the default look and feel, so it also reaches scroll bars outside this page that
    // take their colour from there.
    juce::LookAndFeel::getDefaultLookAndFeel().setColour (juce::ScrollBar::thumbColourId,
                                                          NamedColour ("shade4").get_clr());
    // The signals report only later changes, so the present destinations are read once here.
    update_dests();

    if (_is_main)
    {
        if (auto* title = component_as<TextLabel> (_kit._try_get_as_component ("title")))
            title->set_text ("MAIN ADSR");
        _dests->row_colours[0] = NamedColour ("shade41").get_clr();
        _dests->repaint();
    }

    _display->_on_changed.connect (this, [this] { on_envelope_changed(); });

    // The sub-presets set the sliders the caller binds; a page outside the product editor has
    // no model to keep their undo steps and shows no menu.
    if (auto* product = dynamic_cast<TheUi*> (editor))
    {
        // Created before the connections below, whose callbacks use the handler without testing
        // it.
        _sub_presets = std::make_unique<SubPresetHandler> (product->_model, editor, SubPresetHandler::in_kit (&_kit),
                                                           mod_src_adsr_page_detail::sub_preset_sliders(), "ADSR");
        for (const char* name : { "burger", "sp_label" })
            if (auto* anchor = _kit.get_as<Layoutable> (name))
                anchor->_observer._on_mouse_down.connect (this, [this, c = &anchor->get_component()] {
                    _sub_preset_anchor = c;
                    _sub_presets->show_menu (c);
                });
    }

    on_envelope_changed();
}

ModSrcMainAdsrWidget::~ModSrcMainAdsrWidget()
{
    // Comes first, because the connected callbacks use the handler and the registry that are
    // released next.
    unlink_from_all();
    _sub_presets.reset();
    _mod_reg.reset();
}

// The index property is read only for the other envelopes, so the main envelope's tree needs none.
juce::String ModSrcMainAdsrWidget::param_prefix (const juce::ValueTree& source_tree, bool is_main)
{
    if (is_main)
        return "z00_main_adsr";
    return "z01_" + IModSrc::host_prefix ("ADSR", VarReading::to_int (source_tree[ID::MOD_SRC_INDEX]));
}

// Picks the unit by size: 0.005 gives "5.0ms", 0.0625 gives "62ms" because the cast cuts the
// fraction off, and 1.5 gives "1.50s". Exactly 0.1f still counts as milliseconds, and negative
// values take the first branch.
juce::String ModSrcMainAdsrWidget::time_as_string (float seconds)
{
    char text[64];
    const float ms = seconds * 1000.0f;
    // Written so that not a number takes the first branch.
    if (! (seconds >= 0.01f))
        std::snprintf (text, sizeof (text), "%.1fms", (double) ms);
    else if (seconds <= 0.1f)
        std::snprintf (text, sizeof (text), "%dms", (int) ms);
    else
        std::snprintf (text, sizeof (text), "%.2fs", (double) seconds);
    return text;
}

// Keeps the registry's order, shifted by one on the main page. on_dest_clicked turns a row back
// into a destination by that same order, so the two must change together.
void ModSrcMainAdsrWidget::update_dests()
{
    juce::StringArray items;
    if (_is_main)
        items.add (mod_src_adsr_page_detail::voice_gain);
    if (_mod_reg != nullptr)
        for (const auto& dest : _mod_reg->get_all_destinations (_source_id))
            items.add (dest.long_name.toUpperCase());
    _dests->set_items (items);
}

void ModSrcMainAdsrWidget::on_envelope_changed()
{
    // Sustain is left out because it is a level, not a time.
    const std::pair<const char*, AnalogADSRWidget::Param> times[] = {
        { "a_time", AnalogADSRWidget::attack },
        { "d_time", AnalogADSRWidget::decay },
        { "r_time", AnalogADSRWidget::release },
    };
    // A label missing from the layout is skipped. Without parameters the text is emptied, and
    // has_params is asked before a parameter is dereferenced.
    for (const auto& [label, p] : times)
        if (auto* text = _kit.get_as<TextLabel> (label))
            text->set_text (_display->has_params() ? time_as_string (_display->param (p)->value->get_ranged_value())
                                                   : juce::String());
}

juce::Rectangle<int> ModSrcMainAdsrWidget::row_area (int row) const
{
    auto& list = _dests->list_box;
    // A row scrolled partly out of view is cut to its visible part. When nothing of it is visible
    // the whole list serves as the area, so the menu always has a place on the screen.
    const auto area = list.getRowPosition (row, true).getIntersection (list.getLocalBounds());
    return list.localAreaToGlobal (area.isEmpty() ? list.getLocalBounds() : area);
}

void ModSrcMainAdsrWidget::on_dest_clicked (int row)
{
    if (_is_main && row == 0)
        return;

    ModulationRegistry::ModDest dest;
    if (_mod_reg != nullptr)
    {
        const auto dests = _mod_reg->get_all_destinations (_source_id);
        // On the main page row 3 is destination 2. The range check below covers a row that no
        // longer matches the registry's present list.
        const int index = _is_main ? row - 1 : row;
        if (juce::isPositiveAndBelow (index, dests.size()))
            dest = dests[index];
    }

    // The items and the close callback run on later turns of the message loop: they hold the
    // page and the editor weakly and do nothing once either is gone or the editor is closing.
    const juce::Component::SafePointer<ModSrcMainAdsrWidget> page (this);
    const juce::Component::SafePointer<PluginUi> editor (_plugin_ui);
    // Copies of the ids, so the menu's actions do not depend on the local `dest`, which is gone
    // when they run.
    const auto source_id = _source_id;
    const auto dest_id = dest.destination_id;

    juce::PopupMenu menu;
    menu.addItem ("REMOVE", [page, source_id, dest_id] {
        if (page != nullptr && page->_mod_reg != nullptr)
            page->_mod_reg->user_action_remove_modulation (source_id, dest_id);
    });
    menu.addItem ("SELECT: " + dest.long_name.toUpperCase(), [page, editor, dest_id] {
        if (page != nullptr && editor != nullptr)
            editor->select_slider (dest_id);
    });

    // At the row on the screen; the list's row components are the list's to replace at will, so
    // the menu holds on to the list.
    _menu_area = row_area (row);
    // The deletion check dismisses the menu if this page is deleted while it is open.
    auto options = juce::PopupMenu::Options()
                       .withDeletionCheck (*this)
                       .withTargetComponent (&_dests->list_box)
                       .withTargetScreenArea (_menu_area);
    // Ties the item height to the editor's height, so the menu grows with the interface: 900
    // pixels give items of 30.
    if (_plugin_ui != nullptr)
        options = options.withStandardItemHeight (_plugin_ui->getHeight() / 30);

    const auto on_close = [page, editor] (int) {
        if (editor == nullptr || editor->_is_closing || page == nullptr)
            return;
        page->_dests->selected_row = -1;
        page->_dests->repaint();
    };
    // When `_tested_menus` is set, it receives the menu, the options and the close callback, and
    // nothing is shown.
    if (_tested_menus)
        _tested_menus (menu, options, on_close);
    else
        menu.showMenuAsync (options, on_close);

    // The row stays marked while its menu is open.
    juce::MessageManager::callAsync ([page, row] {
        if (page == nullptr)
            return;
        // Only the row number is kept; on_close sets it back to -1 to clear the mark.
        page->_dests->selected_row = row;
        page->_dests->repaint();
    });
}

} // namespace tlvn
