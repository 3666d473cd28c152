#include "the_editor/ui_factory.h"

#include "blocks/block_strip_state.h"
#include "core/binary_image.h"
#include "params/param_registry.h"
#include "presets/preset_collection.h"
#include "the_editor/sound_pages/block_strip_widget.h"
#include "the_editor/the_ui.h"
#include "the_plugin/the_model.h"
#include "the_plugin/the_out.h"
#include "the_plugin/the_synth.h"
#include "ui_kit/file_drop_layout.h"
#include "ui_kit/layout_reader.h"
#include "ui_kit/ogl_layout.h"
#include "ui_kit/std_layouts.h"
#include "widgets/buttons/action_buttons.h"
#include "widgets/buttons/image_action_button.h"
#include "widgets/buttons/power_button.h"
#include "widgets/buttons/strip_widget.h"
#include "widgets/buttons/svg_action_button.h"
#include "widgets/buttons/text_toggle_button.h"
#include "widgets/message_lines.h"
#include "widgets/meters/level_display.h"
#include "widgets/meters/mpe_widget.h"
#include "widgets/meters/rozo_display.h"
#include "widgets/meters/rozo_pos_display.h"
#include "widgets/meters/voice_activity.h"
#include "widgets/modulation_editors/mod_matrix_widget.h"
#include "widgets/modulation_editors/mod_src_exp_item_widget.h"
#include "widgets/preset_widgets/preset_list_widget.h"
#include "widgets/preset_widgets/tag_list_widget.h"
#include "widgets/text_edit.h"

namespace tlvn
{

namespace ui_factory_detail
{
/** An image button of one embedded image; a missing image is logged and the button draws only
    its frame. The opacities are the button's defaults (0.8, 0.9, 1.0). */
juce::Component* image_button (TheUi& ui, const char* image)
{
    return new ImageActionButton (&ui, BinaryImage::create (image));
}

/** The same with the image given as off and on image, each decoded on its own. */
juce::Component* two_image_button (TheUi& ui, const char* image)
{
    return new ImageActionButton (&ui, BinaryImage::create (image), BinaryImage::create (image));
}
} // namespace ui_factory_detail

const std::vector<UiFactory::ComponentRow>& UiFactory::component_rows()
{
    static const std::vector<ComponentRow> rows {
        // The editor itself, so the script can hang the master layout below it.
        { "plugin_ui", false, [] (TheUi& ui) -> juce::Component* { return &ui; } },
        { "ogl_master", true, [] (TheUi& ui) -> juce::Component* { return new OGL_Layout (&ui, SizeHints()); } },

        // The header: the rows a dropped preset or pack lands on, the two logos and the patch
        // bar with its own drop zone and its steps through the browser's selection.
        { "main_rows", true,
          [] (TheUi& ui) -> juce::Component* { return new FileDropLayout<V_Layout> (&ui, SizeHints()); } },
        { "tlvn_logo", true, [] (TheUi& ui) -> juce::Component* { return ui_factory_detail::image_button (ui, "tlvn_logo_png"); } },
        { "gravok_logo", true, [] (TheUi& ui) -> juce::Component* { return ui_factory_detail::image_button (ui, "gravok_logo_png"); } },
        { "patch_layout", true,
          [] (TheUi& ui) -> juce::Component* { return new FileDropLayout<H_Layout> (&ui, SizeHints()); } },
        { "patch_prev", true, [] (TheUi& ui) -> juce::Component* { return ui_factory_detail::two_image_button (ui, "prev_png"); } },
        { "patch_next", true, [] (TheUi& ui) -> juce::Component* { return ui_factory_detail::two_image_button (ui, "next_png"); } },

        // The keyboard display of incoming notes, the output meters and the header's lines.
        { "mpe_display", true, [] (TheUi& ui) -> juce::Component* { return new MPEWidget (&ui, &ui._processor); } },
        { "level_meter_L", true,
          [] (TheUi& ui) -> juce::Component* { return new LevelDisplay (&ui, ui._model->_out->_meter_l); } },
        { "level_meter_R", true,
          [] (TheUi& ui) -> juce::Component* { return new LevelDisplay (&ui, ui._model->_out->_meter_r); } },
        { "user_message", true, [] (TheUi& ui) -> juce::Component* { return new UserMessageWidget (&ui, {}); } },
        { "tooltips", true,
          [] (TheUi& ui) -> juce::Component* { return new ToolTipWidget (&ui, {}, &ui._processor._settings); } },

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

        // The oscillator: the picture of the decomposed sample, the voices' hands over it (the
        // display looks its position parameter up itself), and the drop zones of resynthesis.
        { "osc1_rozo", true, [] (TheUi& ui) -> juce::Component* { return new RozoDisplay (&ui, 0); } },
        { "osc1_rozo_pos", true,
          [] (TheUi& ui) -> juce::Component* {
              const auto position = ui._model->_param_registry->get_param ("osc1_pos");
              return new RozoPosDisplay (&ui, RozoPosDisplay::source_of (ui._model->_synth, position));
          } },
        { "osc1_layout", true, [] (TheUi& ui) -> juce::Component* { return new File2DropLayout (&ui, SizeHints()); } },
        { "osc_mid_layout", true,
          [] (TheUi& ui) -> juce::Component* { return new FileDropLayout<V_Layout> (&ui, SizeHints()); } },

        { "preset_notes", true, [] (TheUi& ui) -> juce::Component* { return new TextEdit (&ui); } },

        // The items of the three expression sources, above the modulation strip; the modulation
        // page binds them.
        { "exp1", true, [] (TheUi& ui) -> juce::Component* { return new ModSrcExpItemWidget (&ui, "E1"); } },
        { "exp2", true, [] (TheUi& ui) -> juce::Component* { return new ModSrcExpItemWidget (&ui, "E2"); } },
        { "exp3", true, [] (TheUi& ui) -> juce::Component* { return new ModSrcExpItemWidget (&ui, "E3"); } },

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

        // One lamp per voice of the pool.
        { "voice_indicator", true,
          [] (TheUi& ui) -> juce::Component* { return new VoiceActivity (&ui, ui._model->_synth); } },

        // Two spare copy arrows, the drag-out of the last played notes and the clip lamp.
        { "copy_to_r", true,
          [] (TheUi& ui) -> juce::Component* { return new SvgActionButton (&ui, BinarySvg::create ("back_svg")); } },
        { "copy_to_l", true,
          [] (TheUi& ui) -> juce::Component* { return new SvgActionButton (&ui, BinarySvg::create ("next_svg")); } },
        { "wave_drag", true,
          [] (TheUi& ui) -> juce::Component* { return new SvgActionButton (&ui, BinarySvg::create ("wave_drag_svg")); } },
        { "clip_ind", true,
          [] (TheUi& ui) -> juce::Component* {
              return new ClipIndicator (&ui, [out = ui._model->_out] { return out->get_did_clip(); });
          } },

        // The matrix of all modulations; the modulation page fills it.
        { "mod_matrix", true, [] (TheUi& ui) -> juce::Component* { return new ModMatrixWidget (&ui); } },

        // The section menus' random preset, randomise and steps, and the oscillator's fork that
        // tunes only the picture.
        { "dice", true, [] (TheUi& ui) -> juce::Component* { return ui_factory_detail::two_image_button (ui, "dice_png"); } },
        { "random", true, [] (TheUi& ui) -> juce::Component* { return ui_factory_detail::two_image_button (ui, "random_png"); } },
        { "freeze_prev", true, [] (TheUi& ui) -> juce::Component* { return ui_factory_detail::two_image_button (ui, "prev_png"); } },
        { "freeze_next", true, [] (TheUi& ui) -> juce::Component* { return ui_factory_detail::two_image_button (ui, "next_png"); } },
        { "fork1", true, [] (TheUi& ui) -> juce::Component* { return ui_factory_detail::two_image_button (ui, "fork_png"); } },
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
