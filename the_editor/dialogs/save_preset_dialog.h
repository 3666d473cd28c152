#pragma once

#include "presets/markov_names.h"
#include "ui_kit/named_colour.h"
#include "ui_kit/std_layouts.h"
#include "ui_kit/ui_kit.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace tlvn
{

class PluginUi;
class TagsDialogUix;
class TheModel;
class TheUi;
class TextLabel;

/** The author field of the save dialog, as the author page part fills it: it works on the
    dialog's kit ("author"), shows the stored author and stores what the user types. */
class SaveDialogAuthorPart
{
public:
    virtual ~SaveDialogAuthorPart() = default;

    /** Once, when the dialog is built: connects the field to the state and to the user's edits,
        and shows the stored author. */
    virtual void init() = 0;

    /** Shows the stored author again. */
    virtual void update_author() = 0;
};

/** The dialog in which the user saves the patch as a user preset. It covers the whole editor and
    shows the patch name, the author, the sub-folder of "USER PRESETS", the notes and the tags,
    each editable; name, author, notes and tags are undoable edits of the instance state made
    while the user works. CLOSE leaves; OVERWRITE (shown only when the target file exists)
    replaces it; the save button reads "SAVE", or "VERSIONIZE" when the target exists and then
    saves under the next free numbered name.

    The dialog writes no preset file itself: it works out the target and hands it to `_save`,
    which its opener sets. Every target lies inside "USER PRESETS": the name and the folder are
    each one plain path component, whatever was typed, chosen or stored in the settings.

    Closing takes the dialog out of the editor; the object lives on (its fields keep their
    content) until the next save action replaces it or the editor closes. Message thread only. */
class SavePresetDialog
    : public V_Layout
    , private juce::TextEditor::Listener
{
public:
    /** Builds the dialog for the product editor `editor` from the layout section
        "SavePresetDialog" and wires its fields and buttons. */
    explicit SavePresetDialog (PluginUi* editor);
    ~SavePresetDialog() override;

    /** Fills the whole dialog with "trans_dark". */
    void paint (juce::Graphics& g) override;

    /** Covers its parent again, then lays the rows out. */
    void update_layout() override;

    /** The text of `directory`, trimmed. */
    juce::String get_dir_name_from_ui();

    /** Shows `dir` in `directory`, then updates the buttons. */
    void set_directory (const juce::String& dir);

    /** The preset file for the patch name `name` in the sub-folder `dir` of "USER PRESETS"
        (directly in it for an empty `dir`): each made one plain path component first (see
        `as_name_component` and `as_folder_component`), the name's extension replaced by the
        preset suffix ('PAD V1.2' gives 'PAD V1' + suffix). A folder that exists under another
        letter case is taken as it is spelled on disk. */
    static juce::File get_current_file (const juce::String& name, const juce::String& dir);

    /** The target for the state's patch name and the shown folder. */
    juce::File get_current_file();

    /** OVERWRITE shows exactly when a file (not a folder) of the target exists; the save button
        reads "VERSIONIZE" then, "SAVE" otherwise, and repaints only when its text changes. */
    void update_buttons (const juce::String& name, const juce::String& dir);

    /** The buttons for the state's patch name and the shown folder. */
    void update_buttons();

    /** Creates the target's sub-folder when it does not exist (logged, with any missing folder
        above it). False when it still does not exist afterwards. */
    bool maybe_create_subdir();

    /** The three buttons. */
    void on_cancel();
    void on_overwrite();
    void on_save();

    /** Takes the dialog out of the editor's master layout. */
    void close();

    /** Why `file` could not be saved, in words that fit the dialog's error line: the folder is
        a file or cannot be made (and why: no home, the system's reason), a folder stands where
        the file would go, the file could not be written (and the reason of the write that
        failed on this thread), or the folder takes no files. */
    juce::String why_not_saved (const juce::File& file);

    /** What the dialog's error line "save_error" shows: empty until a save failed, and again
        once the name or the folder changes. */
    juce::String shown_error();

    /** Stores the notes field's text as the patch's notes ("Set Preset-Notes" when they
        differ). */
    void store_notes();

    /** The folder menu: "USER PRESETS/", every visible sub-folder once, upper-cased, a
        separator and "REVEAL USER PRESETS DIR". */
    juce::PopupMenu create_folder_menu();

    /** Invents names: with `popup` a menu of them (see `_make_name_popup`), otherwise one name
        that becomes the patch name at once. */
    void suggest_names (bool popup);

    /** A name to offer: one or two invented words, at most 25 characters where a blank allows. */
    static juce::String invent_name (MarkovNames& names);

    /** The menu of a popup press on the name button: 15 invented names, each picked through
        `on_pick`, a separator and "NO, THX, I KEEP THE NAME", which does nothing. */
    static juce::PopupMenu make_name_menu (MarkovNames& names, std::function<void (const juce::String&)> on_pick);

    /** A typed or stored name as one file-name component: characters file names may not hold
        and path separators go, leading dots go, "PRESET" when nothing is left. */
    static juce::String as_name_component (const juce::String& name);

    /** A folder name as one path component: the same cleaning, and the empty text (no
        sub-folder) when nothing is left. */
    static juce::String as_folder_component (const juce::String& dir);

    /** Whether `file` lies in "USER PRESETS" or in one sub-folder of it. */
    static bool is_user_preset_target (const juce::File& file);

    /** What the dialog shows the user in its kit, by the names the layout gives them. */
    TextLabel* name_field();
    TextLabel* folder_field();
    juce::TextEditor* notes_field();

    // ---- What the opener and the later page parts set ---------------------------------------

    UiKit _kit { "SavePresetDialog" };

    /** Called with the target file by SAVE (`new_name` set: the name is claimed only while it
        is free, the file written may be a numbered one beside it) and OVERWRITE (the only save
        that replaces a file); true when the file was written. Nothing is saved while it is
        empty. */
    std::function<bool (const juce::File&, bool new_name)> _save;

    /** The author part of the dialog's kit; null until the author page part provides one. */
    std::unique_ptr<SaveDialogAuthorPart> _author;

    /** Makes the author part for a new dialog; empty leaves the field as the layout shows it. */
    static std::function<std::unique_ptr<SaveDialogAuthorPart> (TheUi& editor, UiKit& kit)> _make_author_part;

    /** Builds the name menu; the default is `make_name_menu`. */
    static std::function<juce::PopupMenu (MarkovNames& names, std::function<void (const juce::String&)> on_pick)>
        _make_name_popup;

    /** Where the dialog's menus open: the tag part's popup (at `anchor`, at the mouse without
        one); tests look at the menus here. */
    std::function<void (juce::PopupMenu& menu, juce::Component* anchor)> _show_menu;

    /** The random numbers the name suggestions draw from. */
    MarkovNames::Generator _name_random = MarkovNames::process_generator();

    std::unique_ptr<TagsDialogUix> _tags;
    NamedColour _background { "trans_dark" };

    /** Set by the layout section; read by nothing here. */
    float _center_h = 0.6f;
    float _center_w = 0.5f;

private:
    /** How the last attempt to make the target's folder ended. */
    juce::Result _subdir_result = juce::Result::ok();

    void wire_fields();
    void wire_buttons();

    /** Lets the open edits and the notes reach the state, then hands the target (with
        `next_free_name` the next free numbered one when it exists) to `_save` and closes once
        it is written. A target outside "USER PRESETS", a folder that cannot be made and a
        failed write keep the dialog open and say why on its error line and on the message
        line. */
    void save_to (bool next_free_name);

    /** Reports a failed save of `file` inside the dialog and on the editor's message line. */
    void report_failure (const juce::File& file, const juce::String& why);

    /** Shows `text` on the error line, empty to clear it. */
    void show_error (const juce::String& text);

    /** Ends an edit of the name or the folder that is still open, as Return would. */
    void commit_open_edits();

    void textEditorFocusLost (juce::TextEditor& editor) override;

    TheUi* const _editor;
    TheModel* const _model;
};

} // namespace tlvn
