/*
 * Wires the panels of four filter block types: each hook works on elements found by name in the
 * panel's kit, and most also fetch the panel's block. For the resonator, one hook builds the
 * "prev" and "next" buttons, and a second connects presses, file drops and the source menu to the
 * block. Changed coefficients come back as property changes that rewrite the source label, so the
 * actions here leave the label alone. The menu's file chooser item and the chooser's answer can
 * run late, so both check a weak reference to the page first.
 */
#include "the_editor/sound_pages/block_panels/filter_panels.h"

#include "blocks/mm_filter_block.h"
#include "blocks/reso_block.h"
#include "core/binary_image.h"
#include "core/file_helper.h"
#include "the_editor/dialogs/file_chooser_seam.h"
#include "the_editor/sound_pages/block_panels/panel_support.h"
#include "the_editor/the_ui.h"
#include "the_plugin/the_model.h"
#include "ui_kit/file_drop_layout.h"
#include "widgets/buttons/image_action_button.h"
#include "widgets/text_label.h"

namespace tlvn
{
namespace filter_panels_detail
{

using block_panels::add_unless_present;
using block_panels::block_of;
using block_panels::param_id_at;
using block_panels::is_in_effect_chain;
using block_panels::on_press;

constexpr const char* chooser_title = "Open Audio File for training";

void hide_in_effect_chain (UiKit& kit, const VoiceBlock& block, const juce::String& name)
{
    if (! is_in_effect_chain (block))
        return;
    // The control is hidden, not removed, so lookups by name still find it. A layout without it is
    // left as it is.
    if (auto* control = kit._try_get_as_component (name))
        control->setVisible (false);
}

void cutoff_uix (UiKit&, TheUixBase& page, BlockWidget*)
{
    page.show_value_when_moving ("p_0");
}

void comb_uix (UiKit&, TheUixBase& page, BlockWidget*)
{
    page.show_value_when_moving ("p_1");
}

void multimode_uix (UiKit& kit, TheUixBase& page, BlockWidget* panel)
{
    page.show_value_when_moving ("p_0");
    auto block = block_of<MmFilterBlock> (panel);
    if (block == nullptr)
        return;
    hide_in_effect_chain (kit, *block, "p_2");

    // Offset tunes the second ladder, which a single routing does not use.
    const auto routing = param_id_at (*block, MmFilterBlock::routing_param);
    // The element is looked up on each call instead of being captured, so a layout without "p_3"
    // just makes this do nothing.
    const auto grey_offset = [&page, routing] {
        if (auto* offset = component_as<Layoutable> (page.get_uikit()->_try_get_as_component ("p_3")))
            offset->set_grayed_out ((int) page.get_param_value_ranged (routing) == MmFilterBlock::single);
    };
    page.on_param_change (routing, grey_offset);
    // The connection above reacts to later changes; this call sets the state the panel opens with.
    grey_offset();
}

// ---- Resonator -------------------------------------------------------------------------------

void reso_ui (UiKit* kit, PluginUi* ui)
{
    if (kit == nullptr)
        return;
    // Built here because reso_uix later looks up these names to attach the presses. Each name also
    // selects its image: "prev" loads "prev_png", used for both images of the button.
    for (const auto* name : { "prev", "next" })
    {
        const auto image = BinaryImage::create (juce::String (name) + "_png");
        auto button = std::make_unique<ImageActionButton> (ui, image, image);
        kit->add_initial_component (name, button.get(), true);
        // Released only when the kit holds this button under the name; otherwise the unique_ptr
        // deletes it.
        if (kit->_try_get_as_component (name) == button.get())
            button.release();
    }
}

void reso_uix (UiKit& kit, TheUixBase& page, BlockWidget* panel)
{
    auto block = block_of<ResoBlock> (panel);
    if (block == nullptr)
        return;

    hide_in_effect_chain (kit, *block, "p_2");
    page.show_value_always ("p_3", "PITCH", "");

    if (auto* zone = component_as<FileDropLayout<V_Layout>> (kit._try_get_as_component ("drop_lo")))
    {
        // Both callbacks share ownership of the block, so it stays valid for as long as the zone
        // keeps them.
        zone->is_interested_in_files = [block] (const juce::StringArray& files) { return block->is_interested_in_file_drop (files); };
        zone->on_files_dropped = [block] (const juce::StringArray& files) {
            // Asked again at the drop, before files[0] is read. Of several dropped files only the
            // first is used.
            if (block->is_interested_in_file_drop (files))
                block->set_state_from_wav (juce::File (files[0]));
        };
    }

    // Training, the menu, undo and redo all reach the label through the stored fingerprint.
    block->_on_property_changed.connect (panel, [&page, raw = block.get()] (juce::String name) {
        // Either side's change refreshes the label, though its text is read from the left side
        // alone. The block is captured as a raw pointer because a shared one, kept in the block's
        // own signal, would form a cycle and keep it alive.
        if (name == ResoBlock::coeffs_left.toString() || name == ResoBlock::coeffs_right.toString())
            update_src_label (page, *raw);
    });
    update_src_label (page, *block);

    // The menu is made anew at each press, so it lists the sample files present at that moment.
    on_press (kit, panel, "src_label", [&page, block] {
        auto menu = create_reso_source_menu (page, block);
        if (menu.getNumItems() > 0)
            page.show_popup (menu, juce::String(), 1);
    });
    on_press (kit, panel, "prev", [block] { block->choose_prev_or_next_src (true); });
    on_press (kit, panel, "next", [block] { block->choose_prev_or_next_src (false); });
}

} // namespace filter_panels_detail

void update_src_label (TheUixBase& page, const ResoBlock& block)
{
    if (auto* label = component_as<TextLabel> (page.get_uikit()->_try_get_as_component ("src_label")))
        label->set_text (ModalBank::get_name_from_var (block.get_property (ResoBlock::coeffs_left)).toUpperCase());
}

// Builds the default entry, the chooser entry and then one entry per audio file in the samples
// folder. A null block gives an empty menu, which the caller does not show. The actions hold the
// block by shared pointer, so it outlives a menu left open.
juce::PopupMenu create_reso_source_menu (TheUixBase& page, std::shared_ptr<ResoBlock> block)
{
    juce::PopupMenu menu;
    if (block == nullptr)
        return menu;

    menu.addItem ("DEFAULT", [block] { block->set_default_source(); });
    menu.addSeparator();
    // The action runs after this function has returned, when the page may be gone; the raw
    // reference is used only once the weak one is found alive.
    juce::WeakReference<Receiver> alive (&page);
    menu.addItem ("CHOOSE WAV ...", [&page, alive, block] {
        if (alive.get() != nullptr)
            choose_training_file (page, block);
    });

    juce::Array<juce::File> samples;
    for (const auto& file : FileHelper::find_child_files (ResoBlock::get_samples_folder(), true, false))
        if (FileHelper::has_audio_format_extension (file))
            samples.add (file);
    // Natural order compares digit runs as numbers, so "tone2.wav" comes before "tone10.wav".
    std::sort (samples.begin(), samples.end(), [] (const juce::File& a, const juce::File& b) {
        return a.getFileName().compareNatural (b.getFileName()) < 0;
    });
    if (! samples.isEmpty())
        menu.addSeparator();
    // Two files that differ only in extension show the same text, but each item captures its own
    // file and loads the right one.
    for (const auto& file : samples)
        menu.addItem (file.getFileNameWithoutExtension().toUpperCase(), [block, file] { block->set_state_from_wav (file); });
    return menu;
}

void choose_training_file (TheUixBase& page, std::shared_ptr<ResoBlock> block)
{
    // Points into the page's model, or is null without one; then the dialog starts in the
    // documents folder and no folder is stored.
    auto* remembered = page._model != nullptr ? &page._model->_uix_state._training_sample_folder : nullptr;

    FileChooserSeam::Request request;
    request.title = filter_panels_detail::chooser_title;
    // The directory test also covers a remembered folder that has since been deleted or was not
    // set.
    request.start = remembered != nullptr && remembered->_value.isDirectory()
                        ? remembered->_value
                        : juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    juce::StringArray patterns;
    for (const auto& extension : FileHelper::audio_format_extensions())
        patterns.add ("*" + extension);
    request.patterns = patterns.joinIntoString (";");

    // The answer may come after the panel closed.
    juce::WeakReference<Receiver> alive (&page);
    FileChooserSeam::launch_async (request, [alive, block, remembered] (const juce::Array<juce::File>& chosen) {
        // An empty list means nothing was chosen, so the block and the remembered folder stay as
        // they are.
        if (alive.get() == nullptr || chosen.isEmpty())
            return;
        const auto file = chosen.getFirst();
        const auto folder = file.getParentDirectory();
        // The folder is stored only when it differs, ignoring case, so choosing again from the
        // same place sets nothing.
        if (remembered != nullptr && ! folder.getFullPathName().equalsIgnoreCase (remembered->_value.getFullPathName()))
            remembered->set (folder);
        block->set_state_from_wav (file);
    });
}

void add_filter_panel_hooks()
{
    using namespace filter_panels_detail;
    // The first slot runs before the layout is filled, the second after the generic binding. Only
    // the resonator builds elements in code, so only it fills both.
    add_unless_present ("AnalogFil", { nullptr, &cutoff_uix });
    add_unless_present ("MultiFil", { nullptr, &multimode_uix });
    add_unless_present ("CombFil", { nullptr, &comb_uix });
    add_unless_present ("ResoBlock", { &reso_ui, &reso_uix });
}

} // namespace tlvn
