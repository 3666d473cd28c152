/*
 * Builds the header's main popup menu from the pack folders, the settings and the editor's present
 * state, and carries out the entries for loading, exporting, opening the guide and resizing.
 * Preset entries are made by walking the pack folders, and choosing one passes its file to
 * do_load. The load and export choosers both start in the model's remembered patch folder, and an
 * export writes that folder back. Chooser answers arrive in callbacks, which test a weak reference
 * before they touch this object. The size entries end in scale_ui, which shrinks the wanted size
 * to what the editor allows.
 */
#include "the_editor/header/save_uix.h"

#include "core/file_helper.h"
#include "core/the_log.h"
#include "core/the_vst.h"
#include "presets/preset_browser.h"
#include "presets/the_presets.h"
#include "state/ids.h"
#include "state/the_state.h"
#include "the_editor/dialogs/file_chooser_seam.h"
#include "the_editor/the_ui.h"
#include "the_plugin/the_model.h"
#include "the_plugin/the_processor.h"
#include "ui_kit/look_and_feel.h"
#include "ui_kit/ogl_layout.h"

namespace tlvn
{
namespace save_uix_menu_detail
{

/** Where the load and export choosers start: the folder of the last load, else Documents. */
juce::File start_folder (TheModel& model)
{
    // A stored folder can have been deleted or unmounted in the meantime, so it counts only while
    // it still is a directory.
    const auto last = model._uix_state._patch_folder._value;
    if (last.getFullPathName().isNotEmpty() && last.isDirectory())
        return last;
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
}

// Builds the chooser's filter from the loadable suffixes, one wildcard each, joined by semicolons:
// the suffixes ".a" and ".b" would give "*.a;*.b".
juce::String preset_patterns()
{
    juce::StringArray patterns;
    for (const auto& suffix : TheVST::_valid_load_preset_suffixes)
        patterns.add ("*" + suffix);
    return patterns.joinIntoString (";");
}

// Compares the end of the whole path and ignores case, so a file whose suffix was written in
// capitals still gets a menu entry.
bool has_loadable_suffix_any_case (const juce::File& file)
{
    const auto path = file.getFullPathName();
    for (const auto& suffix : TheVST::_valid_load_preset_suffixes)
        if (path.endsWithIgnoreCase (suffix))
            return true;
    return false;
}

/** The three heights of the size items. */
constexpr int small_height = 560;
constexpr int normal_height = 800;
// These heights are wishes, not final sizes: scale_ui runs them through fitted_ui_size, so on a
// small screen this one can come out no taller than the normal one.
constexpr int big_height = 1040;

} // namespace save_uix_menu_detail

// The menu is built anew on each call, so ticks, marks and preset files are those of this moment.
// Without a model or an editor an empty menu is passed on.
void SaveUix::show_main_menu()
{
    auto menu = create_main_menu();
    show_popup (menu, "patch_burger", 1);
}

// Appends one entry per loadable file to the caller's menu and returns that same menu. With
// `recursive` the files of deeper folders land in the same flat list. A path that is no directory
// leaves the menu as it was.
juce::PopupMenu& SaveUix::add_patch_submenu_for_dir (juce::PopupMenu& menu, const juce::File& folder, bool recursive)
{
    if (! folder.isDirectory())
        return menu;

    for (const auto& file : FileHelper::find_child_files (folder, recursive, true))
    {
        if (! save_uix_menu_detail::has_loadable_suffix_any_case (file))
            continue;
        // The callback keeps its own copy of the file, since it runs long after this loop has
        // ended. The label drops the suffix, so two files that differ only there look alike in the
        // menu, yet each entry loads its own file.
        menu.addItem (as_typed (file.getFileNameWithoutExtension().toUpperCase()), [this, file] {
            do_load (file, {});
            // Tested when the entry is chosen, not when the menu is built: a model without a
            // preset browser still loads the preset.
            if (_model != nullptr && _model->_preset_browser != nullptr)
                _model->_preset_browser->ensure_pack_is_selected (file, true, true);
        });
    }
    return menu;
}

// Puts the first-level folders on top as submenus and the files lying directly in the folder below
// them. With A/x, A/B/y and z as loadable files, the result is a submenu A holding x and y,
// followed by the entry z.
juce::PopupMenu SaveUix::create_patch_submenu_for_dir_with_subdirs (const juce::File& folder)
{
    juce::PopupMenu menu;
    if (folder.isDirectory())
    {
        // Deeper folders show inside their first-level folder, flattened.
        for (const auto& sub : FileHelper::find_child_dirs (folder, false, true))
        {
            juce::PopupMenu sub_menu;
            add_patch_submenu_for_dir (sub_menu, sub, true);
            // Counted before the submenu is moved into the menu, as it must not be read
            // afterwards. A folder without loadable files keeps its line but is disabled.
            const bool has_items = sub_menu.getNumItems() > 0;
            menu.addSubMenu (as_typed (ThePresets::remove_leading_two_digits (sub.getFileName().toUpperCase())),
                             std::move (sub_menu), has_items);
        }
    }
    add_patch_submenu_for_dir (menu, folder, false);
    return menu;
}

juce::PopupMenu SaveUix::create_main_menu()
{
    using namespace save_uix_menu_detail;
    juce::PopupMenu menu;
    // The entries below use both pointers directly, so nothing is added unless both are there.
    if (_model == nullptr || _editor == nullptr)
        return menu;
    auto& settings = _editor->_processor._settings;

    menu.addSectionHeader ("PRESETS & PACKS");
    const auto roots = ThePresets::get_all_pack_dirs (false);
    // The separator is placed by position alone, so it depends on the order in which
    // get_all_pack_dirs lists the folders. With two roots or fewer this loop adds none.
    for (int i = 0; i < roots.size(); ++i)
    {
        // User presets and factory first; the packs after a separator.
        if (i == 2)
            menu.addSeparator();
        auto sub_menu = create_patch_submenu_for_dir_with_subdirs (roots[i]);
        const bool has_items = sub_menu.getNumItems() > 0;
        menu.addSubMenu (as_typed (roots[i].getFileName().toUpperCase()), std::move (sub_menu), has_items);
    }
    menu.addSeparator();

    menu.addItem ("LOAD PRESET ...", [this] { choose_and_load_preset(); });
    menu.addItem ("LOAD INIT PRESET", [this] { _model->load_init_patch ({}); });
    // Only a failure is reported here; the init preset is replaced without a message from this
    // entry.
    menu.addItem ("MAKE CURRENT PATCH THE INIT PRESET", [this] {
        if (! _model->make_current_state_the_init_preset())
            set_user_err_msg ("Can't make the current patch the init preset");
    });
    menu.addSeparator();
    menu.addItem ("SAVE", [this] { do_save(); });
    menu.addItem ("SAVE PRESET AS ...", [this] { export_preset_dialog(); });
    menu.addSeparator();
    menu.addItem ("INSTALL PACK ...", [this] { choose_and_install_pack(); });
    menu.addItem ("CREATE PACK ...", [this] { create_pack_dialog(); });

    menu.addSectionHeader ("LOCATIONS");
    menu.addItem ("OPEN USER GUIDE", [this] { open_user_guide(); });
    menu.addSeparator();
    {
        juce::PopupMenu reveal;
        // Looked up once and copied into the two entries that need it. The other locations are
        // asked for only when their entry is chosen.
        const auto factory = TheVST::get_plugin_factory_dir();
        reveal.addItem ("LOGFILE", [this] { reveal_or_report (TheLog::get_log_file()); });
        reveal.addSeparator();
        reveal.addItem ("USER PRESET DIR", [this] { reveal_or_report (TheVST::get_user_presets_dir()); });
        reveal.addItem ("FACTORY DIR", [this, factory] { reveal_or_report (factory.getChildFile ("FACTORY")); });
        reveal.addItem ("PACKS DIR", [this] { reveal_or_report (TheVST::get_packs_dir()); });
        reveal.addItem ("RENDERS DIR", [this] { reveal_or_report (TheVST::get_rendered_sounds_dir()); });
        reveal.addItem ("CHANGELOG", [this, factory] { reveal_or_report (factory.getChildFile ("_CHANGELOG.txt")); });
        menu.addSubMenu ("REVEAL...", reveal);
    }

    menu.addSectionHeader ("USER INTERFACE");
    menu.addItem ("SCALE UI SMALL", [this] { scale_ui (small_height); });
    menu.addItem ("SCALE UI NORMAL", [this] { scale_ui (normal_height); });
    menu.addItem ("SCALE UI BIG", [this] { scale_ui (big_height); });
    menu.addSeparator();

    // The callback captures this value, so choosing the entry flips the state that the user saw in
    // the menu.
    const auto remember = settings.get_bool (ID::REMEMBER_UI_DIMENSIONS.toString());
    {
        juce::PopupMenu::Item item (juce::String ("REMEMBER UI DIMENSIONS") + juce::String::charToString (PopupItemText::option_mark)
                                    + juce::String::charToString (PopupItemText::off_mark)
                                    + juce::String::charToString (PopupItemText::active_mark));
        item.setTicked (remember);
        item.setAction ([this, remember] {
            auto& stored = _editor->_processor._settings;
            // Off: the next editor opens at the normal size; on: at the size it has now.
            if (remember)
            {
                stored.setValue (ID::DEFAULT_UI_SCALE.toString(), 1.0);
                stored.save_if_needed();
            }
            else
                _editor->store_crt_ui_dimensions();
            // The flag flips after the size that belongs to it has been dealt with, and the
            // settings are saved right away instead of waiting for a later save.
            stored.setValue (ID::REMEMBER_UI_DIMENSIONS.toString(), ! remember);
            stored.save_if_needed();
        });
        menu.addItem (item);
    }

    // The setting is stored as a negative while the entry reads as a positive. With `disabled`
    // false the entry is ticked, and choosing it stores true, which turns OpenGL off.
    const auto disabled = settings.get_bool (ID::DISABLE_OPEN_GL.toString());
    {
        // Stays false when there is no "ogl_master". If the setting disables OpenGL and nothing
        // draws through it, the comparison below is false == false and the mark is added; if
        // OpenGL is wanted but `_ogl_ok` is false, it is false == true and the mark is left out.
        bool drawing_through_ogl = false;
        if (auto* master = get_as<OGL_Layout> ("ogl_master"))
            drawing_through_ogl = ! master->_ogl_disabled && master->_ogl_ok.load();
        auto text = juce::String ("USE OPENGL") + juce::String::charToString (PopupItemText::option_mark)
                    + juce::String::charToString (PopupItemText::off_mark);
        // "$": the running editor already draws as the setting asks; a change shows in the next
        // editor window.
        if (drawing_through_ogl == ! disabled)
            text += juce::String::charToString (PopupItemText::active_mark);
        juce::PopupMenu::Item item (text);
        item.setTicked (! disabled);
        item.setAction ([this, disabled] {
            auto& stored = _editor->_processor._settings;
            stored.setValue (ID::DISABLE_OPEN_GL.toString(), ! disabled);
            stored.save_if_needed();
        });
        menu.addItem (item);
    }

    menu.addSectionHeader ("WWW");
    menu.addItem ("TOLVANE VILLAGE (CHAT)", [this] { open_url_or_report (TheVST::_community_chat_url); });
    menu.addItem ("TOLVANE WEBSITE", [this] { open_url_or_report (TheVST::_company_url); });
    menu.addItem ("MARROWICK WEBSITE", [this] { open_url_or_report (TheVST::_publisher_url); });
    return menu;
}

void SaveUix::choose_and_load_preset()
{
    // start_folder takes the model by reference, so the check has to come first.
    if (_model == nullptr)
        return;
    FileChooserSeam::Request request;
    request.title = "Load Preset";
    request.start = save_uix_menu_detail::start_folder (*_model);
    request.patterns = save_uix_menu_detail::preset_patterns();

    // The answer can arrive after this object has been destroyed. The weak reference is null by
    // then, and the callback returns before it uses `this`.
    juce::WeakReference<Receiver> page (this);
    FileChooserSeam::launch_async (request, [page, this] (const juce::Array<juce::File>& chosen) {
        if (page.get() == nullptr || chosen.isEmpty())
            return;
        const auto& file = chosen.getReference (0);
        // The patterns only filter what the chooser displays, so the suffix is checked again here.
        // A file with any other extension is dropped without a message.
        if (TheVST::_valid_load_preset_suffixes.contains (file.getFileExtension()))
            do_load (file, {});
    });
}

void SaveUix::export_preset_dialog()
{
    if (_model == nullptr || _model->_state == nullptr)
        return;
    const auto patch_name = _model->_state->get_patch_name();
    // The patch name names a file here: one plain name, whatever the state holds.
    const auto name = FileHelper::validate_filename (patch_name, "PRESET");
    const auto folder = save_uix_menu_detail::start_folder (*_model);
    // The proposal avoids names already taken: if PAD exists with the save suffix, PAD(2) is
    // proposed, then PAD(3) and so on.
    auto proposal = folder.getChildFile (name + TheVST::_save_preset_suffix);
    if (proposal.exists())
        proposal = folder.getNonexistentChildFile (name, TheVST::_save_preset_suffix, true);

    FileChooserSeam::Request request;
    request.title = "Save Patch " + patch_name;
    request.start = proposal;
    request.patterns = "*" + TheVST::_save_preset_suffix;
    // The free proposal covers only the suggested name. When the user picks an existing file
    // instead, the chooser asks before it is overwritten.
    request.flags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                    | juce::FileBrowserComponent::warnAboutOverwriting;

    juce::WeakReference<Receiver> page (this);
    FileChooserSeam::launch_async (request, [page, this] (const juce::Array<juce::File>& chosen) {
        if (page.get() == nullptr || chosen.isEmpty())
            return;
        const auto file = chosen.getReference (0);
        // A failed save says why itself.
        if (_model->save_state_as_file (file, false))
        {
            // The names, quoted, fit the message line; the log has the path.
            log_msg ("Exported the current state as " + file.getFullPathName());
            set_user_info_msg ("Exported as \"" + file.getFileName() + "\" in \"" + file.getParentDirectory().getFileName() + "\"");
        }

        // This runs after a failed save too, so the chosen folder is remembered as long as it
        // exists. Paths that differ only in case count as the same folder and cause no new set.
        const auto exported_to = file.getParentDirectory();
        auto& remembered = _model->_uix_state._patch_folder;
        if (exported_to.isDirectory() && ! exported_to.getFullPathName().equalsIgnoreCase (remembered._value.getFullPathName()))
            remembered.set (exported_to);
    });
}

void SaveUix::open_user_guide()
{
    const auto guide = TheVST::get_plugin_factory_dir().getChildFile (TheVST::_plugin_name + " Manual.pdf");
    juce::WeakReference<Receiver> page (this);
    // A failure message that arrives once this object is gone is dropped.
    open_file_reporting (guide, "the user guide", [this, page] (const juce::String& message) {
        if (page.get() != nullptr)
            set_user_err_msg (message);
    });
}

// Scales both sides by one factor, so the aspect ratio holds, and never enlarges because the
// factor starts at 1. Height 800 with aspect 2 wants 1600 x 800; in a largest area of 800 x 600
// the width asks for 0.5 and the height for 0.75, the smaller wins, and the result is 800 x 400.
juce::Point<int> SaveUix::fitted_ui_size (int height, float aspect, juce::Rectangle<int> largest)
{
    const auto h = static_cast<double> (height);
    const auto w = static_cast<double> (aspect) * h;
    double scale = 1.0;
    if (w > largest.getWidth() && w > 0.0)
        scale = static_cast<double> (largest.getWidth()) / w;
    if (h > largest.getHeight() && h > 0.0)
        scale = juce::jmin (scale, static_cast<double> (largest.getHeight()) / h);
    // The casts cut fractions off instead of rounding up, which keeps the result within the area.
    return { static_cast<int> (w * scale), static_cast<int> (h * scale) };
}

void SaveUix::scale_ui (int height)
{
    if (_editor == nullptr)
        return;
    auto& editor = *_editor;
    if (! editor.isResizable())
        editor.setResizable (true, true);

    // A size chosen from the menu is not the user's dragged size: it is not stored.
    editor._size_is_settled = false;
    // Has to precede the size calculation, because the call returns the largest area the editor
    // may take.
    const auto largest = editor.set_ui_size_constrainer();
    const auto size = fitted_ui_size (height, editor._uikit._aspect_ratio, largest);
    editor.setBounds (editor.getX(), editor.getY(), size.x, size.y);
    // Set only after setBounds, since the resize callbacks run inside that call and must still see
    // the size as unsettled. It ends up true whatever it was on entry.
    editor._size_is_settled = true;
}

} // namespace tlvn
