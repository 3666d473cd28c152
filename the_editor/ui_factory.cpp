#include "the_editor/ui_factory.h"

#include "blocks/block_strip_state.h"
#include "core/binary_image.h"
#include "the_editor/block_strip_widget.h"
#include "the_editor/the_ui.h"
#include "presets/preset_collection.h"
#include "the_plugin/the_model.h"
#include "ui_kit/layout_reader.h"
#include "ui_kit/ogl_layout.h"
#include "widgets/action_buttons.h"
#include "widgets/image_action_button.h"
#include "widgets/message_lines.h"
#include "widgets/mod_matrix_widget.h"
#include "widgets/mod_src_exp_item_widget.h"
#include "widgets/mpe_widget.h"
#include "widgets/power_button.h"
#include "widgets/preset_list_widget.h"
#include "widgets/strip_widget.h"
#include "widgets/svg_action_button.h"
#include "widgets/tag_list_widget.h"
#include "widgets/text_edit.h"
#include "widgets/text_toggle_button.h"

namespace tlvn
{

const std::vector<UiFactory::ComponentRow>& UiFactory::component_rows()
{
    static const std::vector<ComponentRow> rows {
        // The editor itself, so the script can hang the master layout below it.
        { "plugin_ui", false, [] (TheUi& ui) -> juce::Component* { return &ui; } },
        { "ogl_master", true, [] (TheUi& ui) -> juce::Component* { return new OGL_Layout (&ui, SizeHints()); } },

        // The module strips; every voice's chain follows the same strip, so its reference chain
        // stands for all of them.
        { "midi_strip", true,
          [] (TheUi& ui) -> juce::Component* {
              return new BlockStripWidget (&ui, 4, "Click to add a MODULE for midi processing.",
                                           ui._model->_midi_strip->_reference_chain);
          } },
        { "osc1_strip", true,
          [] (TheUi& ui) -> juce::Component* {
              return new BlockStripWidget (&ui, 3, "Click to add a MODULE for OSC Chain.", ui._model->_osc1_strip->_reference_chain);
          } },
        { "fil_strip", true,
          [] (TheUi& ui) -> juce::Component* {
              return new BlockStripWidget (&ui, 3, "Click to add a MODULE for the Filter.", ui._model->_fil_strip->_reference_chain);
          } },
        { "fx1_strip", true,
          [] (TheUi& ui) -> juce::Component* {
              return new BlockStripWidget (&ui, 3, "Click to add a MODULE for FX.", ui._model->_fx1_strip->_reference_chain);
          } },

        // The items of the three expression sources, above the modulation strip, and the matrix
        // of all modulations; the modulation page binds and fills them.
        { "exp1", true, [] (TheUi& ui) -> juce::Component* { return new ModSrcExpItemWidget (&ui, "E1"); } },
        { "exp2", true, [] (TheUi& ui) -> juce::Component* { return new ModSrcExpItemWidget (&ui, "E2"); } },
        { "exp3", true, [] (TheUi& ui) -> juce::Component* { return new ModSrcExpItemWidget (&ui, "E3"); } },
        { "mod_matrix", true, [] (TheUi& ui) -> juce::Component* { return new ModMatrixWidget (&ui); } },

        // The browser's list of presets, its stars over the favourites, and its filter columns.
        { "preset_list", true,
          [] (TheUi& ui) -> juce::Component* {
              std::shared_ptr<PresetCollection> favourites;
              if (ui._model != nullptr && ui._model->_collection_group != nullptr)
                  favourites = ui._model->_collection_group->get_collection ("FAVED");
              return new PresetListWidget (&ui, favourites);
          } },
        { "browse_col_0", true, [] (TheUi& ui) -> juce::Component* { return new TagListWidget (&ui); } },
        { "browse_col_1", true, [] (TheUi& ui) -> juce::Component* { return new TagListWidget (&ui); } },
        { "browse_col_2", true, [] (TheUi& ui) -> juce::Component* { return new TagListWidget (&ui); } },
        { "browse_col_3", true, [] (TheUi& ui) -> juce::Component* { return new TagListWidget (&ui); } },
        { "browse_col_4", true, [] (TheUi& ui) -> juce::Component* { return new TagListWidget (&ui); } },

        // The header's lines, the notes field and the keyboard display of incoming notes.
        { "tooltips", true,
          [] (TheUi& ui) -> juce::Component* { return new ToolTipWidget (&ui, {}, &ui._processor._settings); } },
        { "user_message", true, [] (TheUi& ui) -> juce::Component* { return new UserMessageWidget (&ui, {}); } },
        { "preset_notes", true, [] (TheUi& ui) -> juce::Component* { return new TextEdit (&ui); } },
        { "mpe_display", true, [] (TheUi& ui) -> juce::Component* { return new MPEWidget (&ui, &ui._processor); } },

        // The patch bar's steps through the browser's selection.
        { "patch_prev", true,
          [] (TheUi& ui) -> juce::Component* { return new ImageActionButton (&ui, BinaryImage::create ("prev_png")); } },
        { "patch_next", true,
          [] (TheUi& ui) -> juce::Component* { return new ImageActionButton (&ui, BinaryImage::create ("next_png")); } },
        // The stars of the patch bar (the patch is a favourite) and of the browse tab (only
        // favourites are listed): on and off icons of their own.
        { "fav_icon", true,
          [] (TheUi& ui) -> juce::Component* {
              return new SvgToggleButton (&ui, BinarySvg::create ("fav_on_svg"), BinarySvg::create ("fav_off_svg"));
          } },
        { "fav_only", true,
          [] (TheUi& ui) -> juce::Component* {
              return new SvgToggleButton (&ui, BinarySvg::create ("fav_on_svg"), BinarySvg::create ("fav_off_svg"));
          } },
    };
    return rows;
}

const std::vector<UiFactory::KindRow>& UiFactory::kind_rows()
{
    static const std::vector<KindRow> rows {
        { "Burger", [] (TheUi& ui) -> juce::Component* { return new BurgerMenuButton (&ui); } },
        { "CircleBtn",
          [] (TheUi& ui) -> juce::Component* { return new SvgToggleButton (&ui, BinarySvg::create ("circle_svg")); } },
        { "RectBtn",
          [] (TheUi& ui) -> juce::Component* { return new SvgToggleButton (&ui, BinarySvg::create ("rect_svg")); } },
        { "Power", [] (TheUi& ui) -> juce::Component* { return new PowerButton (&ui); } },
        { "RoundedBtn", [] (TheUi& ui) -> juce::Component* { return new RoundedTextButton (&ui); } },
        { "ModStrip",
          [] (TheUi& ui) -> juce::Component* {
              auto* strip = new StripWidget (&ui);
              strip->add_named_params();
              strip->get_plus_button().set_tooltip ("Click to add a modulation source.");
              return strip;
          } },
        { "RemoveBtn", [] (TheUi& ui) -> juce::Component* { return new RemoveActionButton (&ui); } },
        { "Freeze",
          [] (TheUi& ui) -> juce::Component* { return new ImageActionButton (&ui, BinaryImage::create ("freeze_png")); } },
        { "Gear",
          [] (TheUi& ui) -> juce::Component* { return new ImageActionButton (&ui, BinaryImage::create ("gear_png")); } },
    };
    return rows;
}

void UiFactory::add_all_components (TheUi* ui)
{
    for (const auto& row : component_rows())
        ui->_uikit.add_initial_component (row.name, row.make (*ui), row.owned);
}

void UiFactory::add_factories (LayoutReader& reader, TheUi* ui)
{
    for (const auto& row : kind_rows())
        reader.add_factory (row.keyword, [ui, make = row.make] { return make (*ui); });
}

} // namespace tlvn
