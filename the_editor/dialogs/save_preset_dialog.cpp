/*
 * Lays the save dialog over the editor, fills it from the patch's state and writes the patch as a
 * user preset. The constructor puts the widgets into a kit of the dialog's own and has the layout
 * placed before anything is wired. The patch name lives in the shared state while the folder lives
 * only in its text field, and get_current_file joins both into the target file that buttons and
 * saving go by. Both save buttons end in save_to, which settles open edits, checks the target and
 * calls the save function. Success closes the dialog; a failure is put into words and leaves it
 * open.
 */
#include "the_editor/dialogs/save_preset_dialog.h"

#include "core/binary_image.h"
#include "core/file_helper.h"
#include "core/file_reason.h"
#include "core/the_log.h"
#include "core/the_vst.h"
#include "core/to_string.h"
#include "state/the_state.h"
#include "the_editor/browser/tags_uix.h"
#include "the_editor/the_ui.h"
#include "the_editor/the_uix_base.h"
#include "the_plugin/the_model.h"
#include "the_plugin/the_plugin_state.h"
#include "ui_kit/component_observer.h"
#include "ui_kit/look_and_feel.h"
#include "widgets/buttons/action_buttons.h"
#include "widgets/buttons/image_action_button.h"
#include "widgets/preset_widgets/tag_list_widget.h"
#include "widgets/text_label.h"

namespace tlvn
{

namespace save_preset_dialog_detail
{

/** What typing may put into the name: letters, blank, underscore, digits, full stop, plus,
    minus. The folder takes the same without the full stop, so it never hides nor climbs. */
const char* const name_chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz _0123456789.+-";
const char* const folder_chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz _0123456789+-";
// Below the 40 characters that as_name_component passes as its limit, so a typed name is not cut
// for its length.
constexpr int name_max_typed = 36;
constexpr int folder_max_typed = 30;

/** The longest name a folder chosen from the menu may keep. */
constexpr int folder_max_length = 200;

// Short enough that a suggested name also fits the typing limit of the name field.
constexpr int suggested_max_length = 25;

/** The name button's picture, decoded once while dialogs keep opening (the framework's cache
    lets it go a while after the last use). */
juce::Image new_name_image()
{
    // Filled in by the lookup. Without the resource the button gets an empty picture instead of a
    // failed decode.
    int size = 0;
    const char* data = BinaryResources::get_named_resource ("new_name_png", size);
    return data != nullptr ? juce::ImageCache::getFromMemory (data, size) : juce::Image();
}
constexpr int suggestions_in_menu = 15;

/** The multi-line notes field: a framework text editor placed by the layout, in the element's
    frame colour ("frame_clr") on its frame background ("frame_back_clr"). */
class NotesField
    : public juce::TextEditor
    , public Layoutable
{
public:
    // The text editor is the first base and so already built when Layoutable is given it as its
    // component.
    explicit NotesField (PluginUi* ui)
        : Layoutable (ui, *this, SizeHints())
    {
        setMultiLine (true, true);
        setReturnKeyStartsNewLine (true);
        setScrollbarsShown (true);
        // The default colour names must be set before the call below, which turns them into actual
        // colours.
        _frame_clr._name = "acc_2";
        _frame_back_clr._name = "shade0";
        updated_named_params();
    }

    ~NotesField() override { unlink_from_all(); }

    // Carries the named colours over into the text editor's colour table. It has to run again
    // whenever a name or its colour changes, since the editor keeps plain colour values.
    void updated_named_params() override
    {
        setColour (juce::TextEditor::backgroundColourId, _frame_back_clr.get_clr());
        setColour (juce::TextEditor::outlineColourId, _frame_clr.get_clr());
        // Focus shows as a brighter shade of the same frame colour, so it follows whatever colour
        // the layout gives the frame.
        setColour (juce::TextEditor::focusedOutlineColourId, _frame_clr.get_clr().brighter (0.4f));
        setColour (juce::TextEditor::textColourId, _text_clr.get_clr());
        // Setting the text colour reaches only text entered afterwards; this recolours the notes
        // already in the field.
        applyColourToAllText (_text_clr.get_clr(), true);
    }

    bool is_dragable() const override { return false; }

    NamedColour _text_clr { "text_normal" };
};

} // namespace save_preset_dialog_detail


// Optional hook shared by all dialogs: while it is unset, a dialog is built without an author
// part.
std::function<std::unique_ptr<SaveDialogAuthorPart> (TheUi&, UiKit&)> SavePresetDialog::_make_author_part;
// Replaceable builder of the name menu, make_name_menu by default. When it is emptied, a popup
// press on the name button opens nothing.
std::function<juce::PopupMenu (MarkovNames&, std::function<void (const juce::String&)>)> SavePresetDialog::_make_name_popup =
    &SavePresetDialog::make_name_menu;

// An editor that is not a TheUi is accepted: _editor and _model are then null, there is no tag or
// author part, and wire_fields stops before the name, notes and folder fields.
SavePresetDialog::SavePresetDialog (PluginUi* editor)
    : V_Layout (editor, SizeHints())
    , _editor (dynamic_cast<TheUi*> (editor))
    , _model (_editor != nullptr ? _editor->_model : nullptr)
{
    if (_editor != nullptr)
    {
        // Handed the dialog's kit, so it finds the chips in the dialog and not those of the
        // editor's page. The lists are added further down; they are first looked up in
        // wire_fields.
        _tags = std::make_unique<TagsDialogUix> (_editor, &_kit);
        if (_make_author_part)
            _author = _make_author_part (*_editor, _kit);
    }

    _named_floats.add ("center_h", &_center_h);
    _named_floats.add ("center_w", &_center_w);

    // Built here, placed by the layout; the layout reads them by these names.
    _kit.add_initial_component ("SavePresetDialog", this, false);
    // The last argument sets apart what the kit owns: the widgets made here with new belong to it,
    // while the dialog, which holds the kit, was entered without ownership.
    _kit.add_initial_component ("new_name", new ImageActionButton (editor, save_preset_dialog_detail::new_name_image()), true);
    for (int i = 0; i < 7; ++i)
        _kit.add_initial_component (TagsUix::list_name (i), new TagListWidget (editor), true);
    _kit.add_initial_component ("preset_notes", new save_preset_dialog_detail::NotesField (editor), true);

    if (editor != nullptr)
        editor->_layout_reader.add (_kit);

    // Kept as a replaceable function, so that the folder and name menus can be built without being
    // put on screen. A null anchor opens the menu at the mouse.
    _show_menu = [this] (juce::PopupMenu& menu, juce::Component* anchor) {
        if (_tags != nullptr)
            _tags->show_popup (menu, anchor, 1);
    };

    // Buttons such as "cancel" come from the layout, so they can be looked up only after the
    // layout reader has filled the kit.
    wire_buttons();
    update_layout();
    wire_fields();
}

SavePresetDialog::~SavePresetDialog()
{
    // Must come first: a notes field losing focus while the dialog is taken down would otherwise
    // call back into a half-destroyed listener.
    if (auto* notes = notes_field())
        notes->removeListener (this);
    unlink_from_all();
    // Out of the editor before the kit deletes the widgets: a hundred widgets leaving a
    // hierarchy on screen one by one cost more than opening the dialog does.
    close();
}

void SavePresetDialog::paint (juce::Graphics& g)
{
    g.fillAll (_background.get_clr());
    paint_frame (g);
}

void SavePresetDialog::update_layout()
{
    // The editor may have been resized since the dialog opened over it.
    if (auto* parent = getParentComponent())
        setBounds (parent->getLocalBounds());
    // Runs after the bounds are set, so the widgets are placed for the new size. Without a parent,
    // as during construction, the bounds stay as they are.
    V_Layout::update_layout();
}

TextLabel* SavePresetDialog::name_field() { return _kit.get_as<TextLabel> ("preset"); }
TextLabel* SavePresetDialog::folder_field() { return _kit.get_as<TextLabel> ("directory"); }
juce::TextEditor* SavePresetDialog::notes_field() { return _kit.get_as<juce::TextEditor> ("preset_notes"); }

void SavePresetDialog::wire_buttons()
{
    // Any button of the mouse acts, on the way down.
    const auto on_press = [this] (const juce::String& name, void (SavePresetDialog::*action)()) {
        // A button the layout leaves out is skipped, and the dialog works without it.
        if (auto* button = _kit.get_as<Layoutable> (name))
            button->_observer._on_mouse_down.connect (this, [this, action] { (this->*action)(); });
    };
    on_press ("cancel", &SavePresetDialog::on_cancel);
    on_press ("overwrite", &SavePresetDialog::on_overwrite);
    on_press ("save", &SavePresetDialog::on_save);

    if (auto* new_name = _kit.get_as<Layoutable> ("new_name"))
        new_name->_observer._on_mouse_down.connect (this, [this] {
            // Read during the press itself; in the posted call below, the mouse button or key may
            // already be released.
            const bool popup = ComponentObserver::is_popup_press();
            if (! popup)
            {
                suggest_names (false);
                return;
            }
            // A menu opened from a press runs after it.
            juce::Component::SafePointer<SavePresetDialog> self (this);
            juce::MessageManager::callAsync ([self] {
                if (self != nullptr)
                    self->suggest_names (true);
            });
        });

    // Connected asynchronously for the same reason as the name menu: the popup opens once the
    // press is over.
    if (auto* burger = _kit.get_as<Layoutable> ("dir_burger"))
        burger->_observer._on_mouse_down.connect_async (this, [this] {
            auto menu = create_folder_menu();
            _show_menu (menu, nullptr);
        });
}

void SavePresetDialog::wire_fields()
{
    if (_tags != nullptr)
    {
        _tags->init_respond_to_pluginstate();
        _tags->init_respond_to_useractions();
        _tags->init_the_ui();
    }

    if (_author != nullptr)
        _author->init();

    // The handlers connected below use _model without asking again, which this return makes
    // possible.
    if (_model == nullptr)
        return;

    if (auto* name = name_field())
    {
        // The field shows the stored name now and follows it from here on, so a suggested name
        // reaches the field through the state's signal.
        name->set_text (_model->_state->get_patch_name());
        _model->_state->_on_patch_name_change.connect (this, [this] {
            if (auto* field = name_field())
                field->set_text (_model->_state->get_patch_name());
        });
        name->allowed_chars = save_preset_dialog_detail::name_chars;
        name->_max_len = (float) save_preset_dialog_detail::name_max_typed;
    }

    if (auto* notes = notes_field())
    {
        const auto stored = ThePluginState::get_preset_notes (_model->_plugin_state->get_value_tree());
        // Filled before the dialog starts listening and without a change message, so loading the
        // stored notes does not look like an edit.
        if (notes->getText() != stored)
            notes->setText (stored, false);
        notes->addListener (this);
    }

    if (auto* folder = folder_field())
    {
        // While the folder is being typed, the text comes from the signal: at "BA" the buttons are
        // judged for BA, at "BASS" for BASS.
        folder->_on_text_changed.connect (this, [this] (juce::String typed) {
            auto* name = name_field();
            update_buttons (name != nullptr ? name->getText().trim() : juce::String(), typed.trim());
        });
        folder->_on_new_text_entered.connect (this, [this] (juce::String) { update_buttons(); });
        folder->allowed_chars = save_preset_dialog_detail::folder_chars;
        folder->_max_len = (float) save_preset_dialog_detail::folder_max_typed;
    }

    if (auto* name = name_field())
    {
        // Typing only moves the buttons along with the file the name would lead to. The stored
        // name changes when the entry is finished, in the handler below.
        name->_on_text_changed.connect (this,
                                        [this] (juce::String typed) { update_buttons (typed.trim(), get_dir_name_from_ui()); });
        name->_on_new_text_entered.connect (this, [this] (juce::String entered) {
            if (_tags != nullptr)
                _tags->set_and_validate_patch_name (entered);
            // The cleaned name may be the one stored already; the field shows it either way.
            if (auto* field = name_field())
                field->set_text (_model->_state->get_patch_name());
            update_buttons();
        });
    }
}

// ---- Target --------------------------------------------------------------------------------

juce::String SavePresetDialog::as_name_component (const juce::String& name)
{
    // The second argument is the fallback for a name that can't be used, the third the longest
    // length. A preset thus always has a file name.
    return FileHelper::validate_filename (name, "PRESET", 40);
}

juce::String SavePresetDialog::as_folder_component (const juce::String& dir)
{
    // The fallback is empty here, unlike for the name: get_current_file takes an empty folder as
    // the user preset folder itself.
    return FileHelper::validate_filename (dir, {}, save_preset_dialog_detail::folder_max_length);
}

// Accepts the user preset folder and the folders directly in it, nothing deeper. A file in USER or
// USER/BASS passes, one in USER/BASS/DEEP does not, and neither does one beside USER.
bool SavePresetDialog::is_user_preset_target (const juce::File& file)
{
    const auto user_dir = TheVST::get_user_presets_dir();
    const auto folder = file.getParentDirectory();
    return folder == user_dir || folder.getParentDirectory() == user_dir;
}

juce::File SavePresetDialog::get_current_file (const juce::String& name, const juce::String& dir)
{
    auto folder = TheVST::get_user_presets_dir();

    if (const auto sub = as_folder_component (dir); sub.isNotEmpty())
    {
        // Folders are named in upper case here; one the user made as "Bass" is still the one
        // meant, also where file names tell letter cases apart.
        auto chosen = folder.getChildFile (sub);
        // A folder with exactly this spelling wins; only without one is a match in other letter
        // cases looked for. If none is found, `chosen` stays a folder that does not exist yet, and
        // maybe_create_subdir makes it when saving.
        if (! chosen.isDirectory())
            for (const auto& child : FileHelper::find_child_dirs (folder, false, true))
                if (child.getFileName().equalsIgnoreCase (sub))
                {
                    chosen = child;
                    break;
                }
        folder = chosen;
    }

    return folder.getChildFile (as_name_component (name)).withFileExtension (TheVST::_save_preset_suffix);
}

// Goes by the stored name, not the text in the name field, so an edit still open must be finished
// before this is asked for a file to write.
juce::File SavePresetDialog::get_current_file()
{
    return get_current_file (_model != nullptr ? _model->_state->get_patch_name() : juce::String(), get_dir_name_from_ui());
}

juce::String SavePresetDialog::get_dir_name_from_ui()
{
    auto* folder = folder_field();
    return folder != nullptr ? folder->getText().trim() : juce::String();
}

void SavePresetDialog::set_directory (const juce::String& dir)
{
    // An empty `dir` stands for the user preset folder itself. The buttons are refreshed
    // afterwards, as the same name may exist in one folder and not in the other.
    if (auto* folder = folder_field())
        folder->set_text (dir);
    update_buttons();
}

// ---- Buttons -------------------------------------------------------------------------------

void SavePresetDialog::update_buttons (const juce::String& name, const juce::String& dir)
{
    // A failure named the target of its moment; another name or folder is another attempt.
    show_error ({});

    // One test decides both buttons. For a file that exists, "overwrite" appears and the other
    // button reads VERSIONIZE, since it will pick a free name; for a new file only SAVE is left.
    const bool exists = get_current_file (name, dir).existsAsFile();

    if (auto* overwrite = _kit.get_as<juce::Component> ("overwrite"))
        overwrite->setVisible (exists);

    if (auto* save = _kit.get_as<TextActionButton> ("save"))
    {
        const juce::String text = exists ? "VERSIONIZE" : "SAVE";
        // This runs on every typed character, so the button is repainted only when its text really
        // changes.
        if (save->_text != text || save->getButtonText() != text)
        {
            save->_text = text;
            save->setButtonText (text);
            save->repaint();
        }
    }
}

void SavePresetDialog::update_buttons()
{
    update_buttons (_model != nullptr ? _model->_state->get_patch_name() : juce::String(), get_dir_name_from_ui());
}

bool SavePresetDialog::maybe_create_subdir()
{
    // Only the folder matters here, so the result is the same whether the file keeps its name or
    // takes the next free one.
    const auto folder = get_current_file().getParentDirectory();
    if (folder.isDirectory())
        return true;

    TheLog::log_static_msg (to_string ("Create subdir in User Presets: ", folder));
    // Kept in a member because why_not_saved later needs the system's answer to explain the
    // failure. save_to resets it before each attempt, so an earlier failure can't be reported
    // again.
    _subdir_result = folder.createDirectory();
    if (_subdir_result.failed())
        TheLog::log_static_error ("Can't create " + folder.getFullPathName() + ": " + _subdir_result.getErrorMessage());
    return _subdir_result.wasOk() && folder.isDirectory();
}

void SavePresetDialog::on_cancel()
{
    close();
}

void SavePresetDialog::on_overwrite()
{
    // Keeps the file name as it is and so replaces an existing preset.
    save_to (false);
}

void SavePresetDialog::on_save()
{
    // Moves on to a free name when the file already exists.
    save_to (true);
}

// Passing false to hideEditor keeps the typed text instead of discarding it. The finished edit
// then stores the name, which get_current_file reads next.
void SavePresetDialog::commit_open_edits()
{
    // The framework ends an edit on focus loss by a posted message, after the press that saves.
    for (auto* field : { name_field(), folder_field() })
        if (field != nullptr && field->isBeingEdited())
            field->hideEditor (false);
}

void SavePresetDialog::save_to (bool next_free_name)
{
    // Both steps come before the file is worked out and before the save: the first settles the
    // name and folder, the second puts the notes into the state that is saved.
    commit_open_edits();
    store_notes();

    // Copied, because the save may delete the dialog and with it the member, while the function is
    // still running.
    auto save = _save;
    if (! save)
    {
        close();
        return;
    }

    auto file = get_current_file();
    // Tests for a folder of that name as well as a file, so versioning steps aside for either.
    // Overwriting has no such way out and is refused further down when a folder is in the way.
    if (next_free_name && file.exists())
        file = FileHelper::get_non_existing_sibeling (file);

    // Checked on the final file, after a free name was chosen and before any folder is created.
    if (! is_user_preset_target (file))
    {
        report_failure (file, "it would lie outside USER PRESETS");
        return;
    }
    // Without a home the folder would be made wherever the system's fallback points.
    _subdir_result = juce::Result::ok();
    if (! FileReason::home_is_set())
    {
        report_failure (file, FileReason::no_home);
        return;
    }
    if (! maybe_create_subdir() || file.isDirectory())
    {
        report_failure (file, why_not_saved (file));
        return;
    }

    // The save may replace or delete this dialog; it works on its own copies.
    juce::Component::SafePointer<SavePresetDialog> self (this);
    // Forgets failures of earlier writes, so that what why_not_saved finds for this file comes
    // from the save below.
    FileFailure::clear();
    const bool written = save (file, next_free_name);
    // The dialog may be gone now, so no member may be touched before this test.
    if (self == nullptr)
        return;
    if (written)
        close();
    else
        report_failure (file, why_not_saved (file));
}

// Tries the causes from the most definite to the vaguest and returns the first that fits: a file
// where a folder is needed, a folder that can't be made, a folder in the file's place, a recorded
// write error, missing permission, and last a plain statement without a cause.
juce::String SavePresetDialog::why_not_saved (const juce::File& file)
{
    const auto quoted = [] (const juce::File& f) { return "\"" + f.getFileName() + "\""; };

    // The nearest of the folders above that is in the way as a file.
    for (auto folder = file.getParentDirectory(); folder.getFullPathName().isNotEmpty() && ! folder.isRoot();
         folder = folder.getParentDirectory())
    {
        // For USER/BASS/LEAD with USER being a file, BASS does not exist, so the walk goes up,
        // meets USER and names it as the obstacle.
        if (folder.existsAsFile())
            return quoted (folder) + " is a file, not a folder";
        // An existing folder ends the walk: everything above it must be a folder too.
        if (folder.isDirectory())
            break;
    }

    const auto folder = file.getParentDirectory();
    if (! folder.isDirectory())
        return "the folder " + quoted (folder) + " can't be made: " + FileReason::for_folder (folder, _subdir_result);
    if (file.isDirectory())
        return "a folder named " + quoted (file) + " is in the way";
    // An error number of 0 means that no failure was recorded for this file; the permission test
    // below then has to supply the cause.
    if (const auto failure = FileFailure::last_for (file); failure.error_number != 0)
        return quoted (file) + " could not be written: " + failure.reason();
    // Replacing a file needs the file itself to be writable too; for a new one only the folder
    // counts.
    if (! folder.hasWriteAccess() || (file.existsAsFile() && ! file.hasWriteAccess()))
        return "no permission to write into " + quoted (folder);
    return quoted (file) + " could not be written";
}

void SavePresetDialog::report_failure (const juce::File& file, const juce::String& why)
{
    // The whole path goes to the log; the message line has room for the file's name.
    const auto failure = FileFailure::last_for (file);
    // The system's own wording is added only in the log, and only when there is some.
    TheLog::log_static_error ("Can't save preset " + file.getFullPathName() + ": " + why
                              + (failure.system_text.isNotEmpty() ? " (" + failure.system_text + ")" : juce::String()));

    // The message line names the file once: of the dialog's "X could not be written: why" it
    // shows the why.
    const auto written = "\"" + file.getFileName() + "\" could not be written: ";
    // A reason of "X" could not be written: disk full is cut down to "disk full". A reason that
    // does not start this way, such as a folder in the way, is passed on whole.
    const auto cause = why.startsWith (written) ? why.substring (written.length()) : why;
    if (_editor != nullptr)
        _editor->set_user_err_msg (FileReason::message ("Can't save preset", file, cause));
    // The dialog covers the editor's message line, so the reason is repeated on the dialog's own
    // error line.
    show_error ("NOT SAVED: " + why.toUpperCase());
}

// An empty text clears the line. update_buttons does that on every keystroke, hence the comparison
// that spares needless updates.
void SavePresetDialog::show_error (const juce::String& text)
{
    if (auto* line = _kit.get_as<TextLabel> ("save_error"))
        if (line->getText() != text)
            line->set_text (text);
}

juce::String SavePresetDialog::shown_error()
{
    auto* line = _kit.get_as<TextLabel> ("save_error");
    return line != nullptr ? line->getText() : juce::String();
}

// Only takes the dialog off its parent and deletes nothing. Without a parent it does nothing, so
// the destructor may call it again after a button already has.
void SavePresetDialog::close()
{
    if (auto* parent = getParentComponent())
        parent->removeChildComponent (this);
}

// ---- Notes ---------------------------------------------------------------------------------

void SavePresetDialog::store_notes()
{
    // Reached both from losing focus and from saving, since a press on a save button can come
    // before the focus change is reported.
    auto* notes = notes_field();
    if (notes == nullptr || _model == nullptr || _model->_plugin_state == nullptr)
        return;

    const auto text = notes->getText();
    TheLog::log_static_msg (to_string ("set preset notes", text));
    _model->_plugin_state->set_preset_notes (text, true);
}

void SavePresetDialog::textEditorFocusLost (juce::TextEditor&)
{
    // Notes go into the state as soon as the field is left, so they are there even if the dialog
    // is then cancelled.
    TheLog::log_static_msg ("preset notes text editor lost focus");
    store_notes();
}

// ---- Menus ---------------------------------------------------------------------------------

juce::PopupMenu SavePresetDialog::create_folder_menu()
{
    juce::PopupMenu menu;
    juce::Component::SafePointer<SavePresetDialog> self (this);
    // Makes the action for one folder. It holds the name by value and the dialog weakly, so a pick
    // after the dialog is gone does nothing.
    const auto choose = [self] (const juce::String& dir) {
        return [self, dir] {
            if (self != nullptr)
                self->set_directory (dir);
        };
    };

    // The empty folder name stands for the user preset folder itself.
    menu.addItem ("USER PRESETS/", choose ({}));

    const auto user_dir = TheVST::get_user_presets_dir();
    juce::StringArray listed;
    for (const auto& child : FileHelper::find_child_dirs (user_dir, false, true))
    {
        // Folders are listed in capitals and once each: "Bass" and "BASS" give a single entry
        // BASS. When picked, get_current_file takes the exact spelling first and any other after
        // it.
        const auto name = child.getFileName().toUpperCase();
        if (name.isEmpty() || listed.contains (name))
            continue;
        listed.add (name);
        menu.addItem (as_typed (name), choose (name));
    }

    menu.addSeparator();
    menu.addItem ("REVEAL USER PRESETS DIR", [self, user_dir] {
        // Makes sure there is a folder to show, also before the first preset was ever saved.
        user_dir.createDirectory();
        // The dialog covers the message line: a failure shows on its own error line as well,
        // where the folder picked just before needs no naming.
        TheUixBase::reveal_reporting (user_dir, [self] (const juce::String& message) {
            if (self == nullptr)
                return;
            if (self->_editor != nullptr)
                self->_editor->set_user_err_msg (message);
            // Takes what follows the quoted name: from "USER": no permission it keeps "no
            // permission". A message without that pattern gives an empty text, and the whole
            // message is shown instead.
            const auto why = message.fromFirstOccurrenceOf ("\": ", false, false);
            self->show_error ("NOT SHOWN: " + (why.isNotEmpty() ? why : message).toUpperCase());
        });
    });
    return menu;
}

juce::String SavePresetDialog::invent_name (MarkovNames& names)
{
    return MarkovNames::possibly_shorten (names.generate_one_double_word(), save_preset_dialog_detail::suggested_max_length);
}

juce::PopupMenu SavePresetDialog::make_name_menu (MarkovNames& names, std::function<void (const juce::String&)> on_pick)
{
    juce::PopupMenu menu;
    for (int i = 0; i < save_preset_dialog_detail::suggestions_in_menu; ++i)
    {
        // The name is fixed when the menu is built, so a pick applies exactly the text that was
        // shown.
        const auto name = invent_name (names);
        menu.addItem (as_typed (name), [on_pick, name] { on_pick (name); });
    }
    menu.addSeparator();
    // Does nothing when picked; the name stays as it is.
    menu.addItem ("NO, THX, I KEEP THE NAME", [] {});
    return menu;
}

void SavePresetDialog::suggest_names (bool popup)
{
    // Lives only for this call. A menu builder must therefore draw its names before it returns, as
    // make_name_menu does, and leave no action holding on to the generator.
    MarkovNames names (_name_random);
    names.train_raw (MarkovNames::training_phrases());

    juce::Component::SafePointer<SavePresetDialog> self (this);
    const auto apply = [self] (const juce::String& name) {
        if (self == nullptr || self->_tags == nullptr)
            return;
        // Takes the same route as a typed name, so a suggestion is cleaned by the same rules and
        // reaches the field through the state's change signal.
        self->_tags->set_and_validate_patch_name (name);
        self->update_buttons();
    };

    if (! popup)
    {
        // A plain press applies one invented name at once, without asking.
        apply (invent_name (names));
        return;
    }

    if (! _make_name_popup)
        return;
    auto menu = _make_name_popup (names, apply);
    _show_menu (menu, _kit.get_as<juce::Component> ("new_name"));
}

} // namespace tlvn
