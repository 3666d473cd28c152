#include "the_editor/browser/preset_uix.h"
#include "the_editor/dialogs/save_preset_dialog.h"
#include "the_editor/dialogs/the_setup_uix.h"
#include "the_editor/header/author_uix.h"
#include "the_editor/header/main_tab_uix.h"
#include "the_editor/header/other_uix.h"
#include "the_editor/header/save_uix.h"
#include "the_editor/header/undo_uix.h"
#include "the_editor/modulation_page/mod_sys_uix.h"
#include "the_editor/sound_pages/block_strip_uix.h"
#include "the_editor/sound_pages/freeze_uix.h"
#include "the_editor/sound_pages/osc_uix.h"
#include "the_editor/the_ui.h"
#include "the_plugin/the_model.h"

namespace tlvn
{

std::vector<std::unique_ptr<Uix>> make_page_pieces (TheUi& ui)
{
    std::vector<std::unique_ptr<Uix>> pieces;

    // One row a page piece, in this order: main tabs, save, undo, other, author, modulation,
    // oscillator, the block strips of "midi", "osc1", "fil" and "fx1", setup, presets, freeze.
    // A page that does not exist yet has no row.
    pieces.push_back (std::make_unique<MainTabUix> (
        &ui, juce::StringArray { "browse", "midi", "osc1", "fil", "fx1", "mod" },
        juce::StringArray { "browse_btn", "midi_btn", "osc1_btn", "fil_btn", "fx1_btn", "mod_btn" },
        juce::StringArray { "browse_tab", "midi_tab", "osc1_tab", "fil_tab", "fx1_tab", "mod_tab" }));

    pieces.push_back (std::make_unique<SaveUix> (&ui));
    pieces.push_back (std::make_unique<UndoUix> (&ui));
    pieces.push_back (std::make_unique<OtherUix> (&ui));
    pieces.push_back (std::make_unique<AuthorUix> (&ui));

    // The save dialog's author field is the author page again, on the dialog's kit.
    SavePresetDialog::_make_author_part = [] (TheUi& editor, UiKit& kit) -> std::unique_ptr<SaveDialogAuthorPart> {
        return std::make_unique<AuthorDialogUix> (&editor, kit);
    };

    // The modulation page: its source items, pages and depth dials.
    pieces.push_back (std::make_unique<ModSysUix> (&ui));

    // The oscillator page, after the modulation page.
    pieces.push_back (std::make_unique<OscUix> (&ui));

    // The module strips, each on its widget "<strip id>_strip" of the main kit.
    if (auto* model = ui._model)
        for (const auto& strip : { model->_midi_strip, model->_osc1_strip, model->_fil_strip, model->_fx1_strip })
            pieces.push_back (std::make_unique<BlockStripUix> (&ui, strip));

    // The setup bar: the player's settings and the setup files.
    pieces.push_back (std::make_unique<TheSetupUix> (&ui));

    // The preset browser: its list, the patch bar's star and the browse tab.
    pieces.push_back (std::make_unique<PresetUix> (&ui));

    // The section presets, menus and dice: last, after the preset page.
    pieces.push_back (std::make_unique<FreezeUix> (&ui));

    return pieces;
}

} // namespace tlvn
