/*
 * Connects the patch bar's widgets to the plugin's state, the preset browser's list and the preset
 * folders on disk. Widgets are looked up by name and skipped when the lookup gives nothing, and
 * user actions arrive as callbacks that capture this page. Preset steps walk the browser's current
 * list, whereas the presets menu reads the folders afresh, sorts and groups them, and turns each
 * preset into an item that calls a shared callback. Callbacks that run after a menu, a file
 * chooser or a posted message hold a weak reference to the page and check it before they touch any
 * member. Results of pack work and failed steps end up on the message line.
 */
#include "the_editor/header/save_uix.h"

#include "core/file_helper.h"
#include "core/file_reason.h"
#include "core/sort_helper.h"
#include "core/the_log.h"
#include "core/the_vst.h"
#include "presets/preset_browser.h"
#include "presets/the_presets.h"
#include "state/the_state.h"
#include "the_editor/dialogs/file_chooser_seam.h"
#include "the_editor/the_ui.h"
#include "the_plugin/the_model.h"
#include "ui_kit/file_drop_layout.h"
#include "ui_kit/look_and_feel.h"
#include "widgets/buttons/action_buttons.h"
#include "widgets/text_label.h"

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>

namespace tlvn
{

// The set has neither a slash nor a backslash, so a name made of these characters cannot carry a
// path separator.
const juce::String SaveUix::name_chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz _0123456789.+-";

SaveUix::SaveUix (TheUi* editor)
    : TheUixBase (editor)
{
}

SaveUix::~SaveUix()
{
    // The connected lambdas capture this, so the links are cut here, while the members they use
    // still exist.
    unlink_from_all();
}

void SaveUix::init_respond_to_pluginstate()
{
    if (_model == nullptr)
        return;

    // This covers later changes only; the name the editor opens with is put into the label by
    // init_the_ui.
    _model->_state->_on_patch_name_change.connect (this, [this] {
        if (auto* name = get_as<TextLabel> ("patch_name"))
            name->set_text (_model->_state->get_patch_name());
    });
}

void SaveUix::init_respond_to_useractions()
{
    if (auto* save = get_as<Layoutable> ("save_patch"))
        save->_observer._on_mouse_down.connect (this, [this] { do_save(); });

    if (auto* name = get_as<TextLabel> ("patch_name"))
        name->_on_new_text_entered.connect (this, [this] (juce::String text) {
            // The typed text goes to the state and not straight to the label. The label then
            // follows through the connection made in init_respond_to_pluginstate, so it shows the
            // name the state holds after validation.
            if (_model != nullptr)
                _model->_state->set_and_validate_patch_name (text, true);
        });

    if (auto* presets = get_as<Layoutable> ("presets_burger"))
        presets->_observer._on_mouse_down.connect (this, [this] { show_presets_menu(); });
    if (auto* main_menu = get_as<Layoutable> ("patch_burger"))
        main_menu->_observer._on_mouse_down.connect (this, [this] { show_main_menu(); });

    // The left button only: a right press on "INIT" belongs to the browser's init menu.
    if (auto* init = get_as<Layoutable> ("init"))
        init->_observer._on_left_mouse_down.connect (this, [this] { load_init_patch(); });

    if (auto* prev = get_as<Layoutable> ("patch_prev"))
        prev->_observer._on_mouse_down.connect (this, [this] { step_preset (false); });
    if (auto* next = get_as<Layoutable> ("patch_next"))
        next->_observer._on_mouse_down.connect (this, [this] { step_preset (true); });

    if (auto* zone = get_as<FileDropLayout<V_Layout>> ("main_rows"))
    {
        zone->is_interested_in_files = [] (const juce::StringArray& paths) { return accepts_drop (paths); };
        zone->get_drag_text = [] (const juce::StringArray& paths) { return drop_text (paths); };
        // The zone belongs to the editor's kit and goes with it, before the pages.
        zone->on_files_dropped = [this] (const juce::StringArray& paths) { files_dropped (paths); };
    }
}

void SaveUix::init_the_ui()
{
    if (auto* name = get_as<TextLabel> ("patch_name"))
    {
        if (_model != nullptr)
            name->set_text (_model->_state->get_patch_name());
        name->allowed_chars = name_chars;
        name->_max_len = (float) max_name_length;
    }
}

void SaveUix::timer_callback()
{
    update_save_mark();
}

// ---- The patch bar's actions -------------------------------------------------------------------

void SaveUix::update_save_mark()
{
    if (_model == nullptr)
        return;

    const bool unsaved = _model->_state->has_unsaved_changes();
    const juce::String wanted = unsaved ? "save_alert" : "shade5";

    auto* save = get_as<TextActionButton> ("save_patch");
    // The timer calls this again and again, so leaving early spares a repaint per tick. Only the
    // colour name is compared, which works as long as colour and outline are changed together, as
    // they are below.
    if (save == nullptr || save->_text_clr._name == wanted)
        return;

    save->_text_clr._name = wanted;
    save->_border_strength = unsaved ? 2.0f : 1.0f;
    save->repaint();
}

void SaveUix::step_preset (bool forward)
{
    if (_model == nullptr || _model->_preset_browser == nullptr)
        return;

    const auto& shown = _model->_preset_browser->get_shown();
    if (shown.isEmpty())
        return;

    const auto path = _model->_state->get_patch_file_name();
    // A path that is empty or not absolute gives an empty file, which matches no preset in the
    // list; the step then starts from one end. juce::File expects absolute paths, hence the test
    // before the construction.
    auto current = juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();

    // A preset that failed to load left the patch as it was: the steps go on from the failed
    // one, or they would try it again at every press. Any load or save since starts afresh.
    if (_failed_step != juce::File() && path == _patch_before_failed_step
        && _model->_state->_load_generation == _loads_before_failed_step)
        current = _failed_step;

    int found = -1;
    for (int i = 0; i < shown.size() && found < 0; ++i)
        if (shown.getReference (i).file() == current)
            found = i;

    // With three presets, last is 2. Forward from index 1 gives 2, and from 2 or from no match
    // gives 0. Backward from 1 gives 0, and from 0 or from no match gives 2. With a single preset
    // the result is index 0 either way, so that preset is loaded again.
    const int last = shown.size() - 1;
    int chosen = 0;
    if (forward)
        chosen = found < 0 || found == last ? 0 : found + 1;
    else
        chosen = found > 0 ? found - 1 : last;

    // A copy: the load refreshes the browser's list.
    const auto file = shown.getReference (chosen).file();
    if (load_preset (file))
    {
        _failed_step = juce::File();
        return;
    }

    // File name and load count are read after the failed attempt, so the next press compares with
    // the state as the failure left it. With A, B and C listed, A loaded and B unreadable, the
    // first step forward records B; the second finds path and count unchanged, starts from B and
    // picks C.
    _failed_step = file;
    _patch_before_failed_step = _model->_state->get_patch_file_name();
    _loads_before_failed_step = _model->_state->_load_generation;
    set_user_err_msg ("Can't load preset " + file.getFileName());
}

void SaveUix::load_init_patch()
{
    // When the init patch does not load, nothing is posted and the unsaved flag stays as it was.
    if (_model == nullptr || ! _model->load_init_patch())
        return;

    // After the load's own posted work: the freshly loaded init patch counts as saved.
    juce::WeakReference<Receiver> page (this);
    // The message may be delivered after the editor has closed. The weak reference is tested first
    // because the captured this may dangle by then; the model is tested only once the page is
    // known to exist.
    juce::MessageManager::callAsync ([page, this] {
        if (page.get() != nullptr && _model != nullptr)
            _model->_state->set_has_unsaved_changes (false);
    });
}

// ---- The presets menu --------------------------------------------------------------------------

void SaveUix::show_presets_menu()
{
    juce::WeakReference<Receiver> page (this);
    show_presets_menu ([page, this] (juce::File file) {
        if (page.get() == nullptr)
            return;
        // The load comes first and the browser is pointed at the file's pack afterwards. The page
        // check above guards both, since the pick arrives after this method has returned.
        do_load (file, {});
        if (_model != nullptr && _model->_preset_browser != nullptr)
            _model->_preset_browser->ensure_pack_is_selected (file, true, true);
    });
}

void SaveUix::show_presets_menu (std::function<void (juce::File)> on_chosen)
{
    const auto path = _model != nullptr ? _model->_state->get_patch_file_name() : juce::String();
    // A patch without an absolute file path leaves this empty, and then no item of the menu is
    // ticked.
    const auto current = juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();

    // The files the library could not read are not offered here either: the menu and the browse
    // list show the same presets.
    juce::Array<juce::File> unreadable;
    if (_model != nullptr && _model->_preset_browser != nullptr)
        unreadable = _model->_preset_browser->get_all_presets().get_unreadable();

    auto menu = make_presets_menu (current, std::move (on_chosen), unreadable);
    if (menu.getNumItems() == 0)
        return;
    show_popup (menu, "presets_burger", 2);
}

namespace save_uix_detail
{
/** A preset the menu lists: its file, its name without the suffix, and how many folders below
    the listed folder it lies. */
struct MenuPreset
{
    juce::File file;
    juce::String stem;
    // Zero means directly in the listed folder. read_menu_folders uses the number to decide
    // whether a sub-folder is offered at all.
    int depth = 0;
};

/** One folder of the menu and its presets, sorted. */
struct MenuFolder
{
    juce::File folder;
    bool is_root = false;
    std::vector<MenuPreset> presets;
};

/** The name without the preset suffix; empty for a name with none. */
juce::String preset_stem (const juce::String& name)
{
    // The name must be longer than the suffix, so a bare suffix also counts as no preset.
    // list_folder relies on the empty result to tell other files from presets.
    for (const auto& suffix : TheVST::_valid_load_preset_suffixes)
        if (name.length() > suffix.length() && name.endsWith (suffix))
            return name.dropLastCharacters (suffix.length());
    return {};
}

/** The entries of a folder, hidden ones left out, straight from the directory listing: the
    menu reads thousands of files at every opening, and asking the file system about each one
    again cost most of its time. Only entries whose kind the listing leaves open (links among
    them, followed) are looked up. Sub-folders are walked with `recursive`; linked folders are
    not, so no link can lead the walk round in a circle. */
void list_folder (const juce::String& path, bool recursive, int depth, std::vector<MenuPreset>& presets,
                  juce::Array<juce::File>* subs)
{
    // A folder that is missing or cannot be opened adds nothing and raises no error.
    auto* dir = ::opendir (path.toRawUTF8());
    if (dir == nullptr)
        return;

    // Sub-folders are collected here and walked after closedir, so the walk holds one directory
    // handle open however deep the tree goes.
    juce::StringArray deeper;
    while (auto* entry = ::readdir (dir))
    {
        // This also drops the entries "." and "..", without which a recursive walk would descend
        // into the same folder endlessly.
        if (entry->d_name[0] == '.')
            continue;

        const auto name = juce::String::fromUTF8 (entry->d_name);
        const auto stem = preset_stem (name);
        const bool maybe_folder = entry->d_type == DT_DIR || entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN;
        // Files that are no presets leave here, before a path is built or the file system is asked
        // about them.
        if (stem.isEmpty() && ! maybe_folder)
            continue;

        const auto child_path = path + "/" + name;
        bool is_dir = entry->d_type == DT_DIR;
        bool is_file = entry->d_type == DT_REG;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN)
        {
            struct stat info;
            // stat follows links, so a link takes on the kind of its target. When it fails, as for
            // a link whose target is gone, both flags stay false and the entry is skipped.
            if (::stat (child_path.toRawUTF8(), &info) == 0)
            {
                is_dir = S_ISDIR (info.st_mode);
                is_file = S_ISREG (info.st_mode);
            }
        }

        // The folder test comes first, so a folder whose name ends in a preset suffix is treated
        // as a folder and never listed as a preset.
        if (is_dir)
        {
            // Linked folders are handed to the caller too; the ban on links applies to the
            // recursion below. A link directly under a root can therefore still become a menu
            // folder of its own.
            if (subs != nullptr)
                subs->add (juce::File::createFileWithoutCheckingPath (child_path));
            if (recursive && entry->d_type != DT_LNK)
                deeper.add (child_path);
        }
        else if (is_file && stem.isNotEmpty())
        {
            presets.push_back ({ juce::File::createFileWithoutCheckingPath (child_path), stem, depth });
        }
    }
    ::closedir (dir);

    // Each level adds one to the depth, so a file two folders below the listed one gets depth 2.
    // No sub-folder list is passed on, because callers want just the first level of folders.
    for (const auto& sub : deeper)
        list_folder (sub, true, depth + 1, presets, nullptr);
}

// Sorts by stem through a list of indices. The keys are copies of the stems, so moving the presets
// out does not disturb them. The order has to name each index once: a repeated index would move
// from an entry already emptied, and a missing one would lose a preset.
void sort_presets (std::vector<MenuPreset>& presets)
{
    std::vector<juce::String> keys;
    keys.reserve (presets.size());
    for (const auto& preset : presets)
        keys.push_back (preset.stem);

    std::vector<MenuPreset> sorted;
    sorted.reserve (presets.size());
    for (const int index : SortHelper::sorted_order (keys))
        sorted.push_back (std::move (presets[size_t (index)]));
    presets.swap (sorted);
}

/** The folders the menu offers: a root with presets directly in it, then each sub-folder (by
    path, without case) with presets in it or one folder down; a root lists its own presets, a
    sub-folder those of every level below it. */
std::vector<MenuFolder> read_menu_folders()
{
    std::vector<MenuFolder> folders;
    for (const auto& root : ThePresets::get_all_pack_dirs (false))
    {
        if (! root.isDirectory())
            continue;

        MenuFolder own { root, true, {} };
        juce::Array<juce::File> subs;
        // Not recursive: this call takes the root's own presets and collects its sub-folders in
        // the same pass over the directory.
        list_folder (root.getFullPathName(), false, 0, own.presets, &subs);
        if (! own.presets.empty())
        {
            sort_presets (own.presets);
            folders.push_back (std::move (own));
        }

        // A directory listing comes in no dependable order, so the folders are sorted to keep the
        // menu the same from one opening to the next.
        std::sort (subs.begin(), subs.end(), [] (const juce::File& a, const juce::File& b) {
            return a.getFullPathName().compareIgnoreCase (b.getFullPathName()) < 0;
        });
        for (const auto& sub : subs)
        {
            MenuFolder listed { sub, false, {} };
            list_folder (sub.getFullPathName(), true, 0, listed.presets, nullptr);

            // For a sub-folder "Bass", Bass/x has depth 0, Bass/a/x depth 1 and Bass/a/b/x depth
            // 2. If the last were its only preset, the folder would be left out; one preset at
            // depth 0 or 1 brings in the whole list, deeper ones included.
            const bool shallow = std::any_of (listed.presets.begin(), listed.presets.end(),
                                              [] (const MenuPreset& preset) { return preset.depth <= 1; });
            if (shallow)
            {
                sort_presets (listed.presets);
                folders.push_back (std::move (listed));
            }
        }
    }
    return folders;
}
} // namespace save_uix_detail

juce::PopupMenu SaveUix::make_presets_menu (const juce::File& current, std::function<void (juce::File)> on_chosen,
                                            const juce::Array<juce::File>& left_out)
{
    const auto packs = TheVST::get_packs_dir();
    const auto user = TheVST::get_user_presets_dir();
    const auto factory = TheVST::get_plugin_factory_dir().getChildFile ("FACTORY");
    const auto current_path = current.getFullPathName();
    // The items share one callback through this pointer instead of each holding a copy, and it
    // lives as long as any item's action does.
    auto chosen = std::make_shared<std::function<void (juce::File)>> (std::move (on_chosen));

    juce::PopupMenu menu;
    juce::String last_grouping;

    for (auto [folder, is_root, presets] : save_uix_detail::read_menu_folders())
    {
        // The filter runs before any heading is added, so a folder whose presets are all left out
        // does not leave an empty heading behind.
        presets.erase (std::remove_if (presets.begin(), presets.end(),
                                       [&left_out] (const auto& preset) { return left_out.contains (preset.file); }),
                       presets.end());
        if (presets.empty())
            continue;

        auto display = ThePresets::remove_leading_two_digits (folder.getFileName().toUpperCase());

        // A folder below a root shows under its root's heading, once for a run of them.
        const auto parent = folder.getParentDirectory();
        juce::String grouping;
        // isAChildOf is false for a folder compared with itself. A pack's own folder has the packs
        // folder as its parent and so gets no grouping from this test, while a folder inside the
        // pack is grouped under the pack's name.
        if (parent.isAChildOf (packs))
            grouping = parent.getFileName().toUpperCase();
        else if (folder.isAChildOf (user))
            grouping = "USER";
        else if (folder.isAChildOf (factory))
            grouping = "FACTORY";

        if (grouping.isNotEmpty())
        {
            if (grouping != last_grouping)
            {
                menu.addSectionHeader (as_typed (grouping));
                last_grouping = grouping;
            }
            display = grouping + "/" + display;
        }

        menu.addSectionHeader (as_typed (display));
        // A root's own heading doubles as the group heading for the folders after it. For a pack
        // "Keys" with a folder "Soft", the root adds "KEYS" and stores it; "Soft" then has the
        // grouping "KEYS", adds no second group heading and shows as "KEYS/SOFT". If the pack has
        // no presets directly in it, "Soft" adds the "KEYS" heading itself.
        if (! display.containsChar ('/'))
            last_grouping = display;

        for (const auto& preset : presets)
        {
            juce::PopupMenu::Item item (as_typed (preset.stem.toUpperCase()));
            // Paths are compared without regard to case. An empty current file has an empty path,
            // which equals no preset's path.
            item.setTicked (preset.file.getFullPathName().equalsIgnoreCase (current_path));
            // The file is captured by value, because the folder list it comes from is gone by the
            // time an item is picked.
            item.setAction ([chosen, file = preset.file] {
                if (*chosen)
                    (*chosen) (file);
            });
            menu.addItem (std::move (item));
        }
    }
    return menu;
}

// ---- Drops -------------------------------------------------------------------------------------

bool SaveUix::accepts_drop (const juce::StringArray& paths)
{
    return ThePresets::is_preset_file (paths) || ThePresets::is_pack (paths);
}

juce::String SaveUix::drop_text (const juce::StringArray& paths)
{
    if (ThePresets::is_preset_file (paths))
        return "DROP TO LOAD PRESET";
    if (ThePresets::is_pack (paths))
        return "DROP TO INSTALL PACK";
    return "INVALID FILE";
}

void SaveUix::files_dropped (const juce::StringArray& paths)
{
    // The same two tests decide accepts_drop and drop_text, so the three have to change together,
    // or the zone would announce something other than what the drop does.
    if (ThePresets::is_preset_file (paths))
        do_load (juce::File (paths[0]), {});
    if (ThePresets::is_pack (paths))
        install_pack (juce::File (paths[0]));
}

// ---- Packs -------------------------------------------------------------------------------------

void SaveUix::install_pack (juce::File pack)
{
    const auto result = ThePresets::install_pack (pack, TheVST::get_packs_dir());
    if (result.is_error())
        set_user_err_msg (result.message);
    else
        set_user_info_msg (result.message);
}

void SaveUix::choose_and_install_pack()
{
    FileChooserSeam::Request request;
    request.title = "Select a " + TheVST::_pack_identifier + " file.";
    request.start = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Downloads");
    request.patterns = "*" + TheVST::_pack_identifier;

    juce::WeakReference<Receiver> page (this);
    FileChooserSeam::launch_async (request, [page, this] (const juce::Array<juce::File>& chosen) {
        // An empty result means the user cancelled, and nothing is installed or reported.
        if (page.get() != nullptr && ! chosen.isEmpty())
            install_pack (chosen.getFirst());
    });
}

void SaveUix::create_pack_dialog()
{
    FileChooserSeam::Request request;
    request.title = "Select a directory containing the presets.";
    request.start = TheVST::get_user_presets_dir();
    // Without canSelectFiles the chooser yields a folder, which is what the pack maker takes as
    // its source.
    request.flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories;

    juce::WeakReference<Receiver> page (this);
    FileChooserSeam::launch_async (request, [page, this] (const juce::Array<juce::File>& chosen) {
        if (page.get() == nullptr || chosen.isEmpty())
            return;

        // The pack file is created before the user is asked where to keep it. The second chooser
        // only decides where that finished file goes.
        const auto [pack, error] = ThePresets::_create_pack_or_tut_from_folder_of_presets (chosen.getFirst(), false);
        if (error.isNotEmpty())
        {
            set_user_err_msg (error);
            return;
        }

        FileChooserSeam::Request save;
        save.title = "Select a location to store the pack.";
        save.start = juce::File::getSpecialLocation (juce::File::userDesktopDirectory).getChildFile (pack.getFileName());
        save.patterns = "*" + TheVST::_pack_identifier;
        save.flags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                     | juce::FileBrowserComponent::warnAboutOverwriting;

        // The pack's path is captured by value, since this outer callback has returned by the time
        // the second chooser answers.
        FileChooserSeam::launch_async (save, [page, this, pack = pack] (const juce::Array<juce::File>& where) {
            if (page.get() == nullptr)
                return;
            if (where.isEmpty())
            {
                set_user_info_msg ("The pack stays in " + pack.getFullPathName());
                return;
            }

            const auto target = where.getFirst();
            // Choosing the place where the pack already lies must end here. Going on would write
            // the file from itself and then delete it as the leftover source.
            if (target == pack)
            {
                set_user_info_msg ("Successfully created pack " + pack.getFileName());
                return;
            }

            bool copied = false;
            juce::String failed_step, why;
            const bool written = FileHelper::write_replacing (
                target,
                [&pack, &copied] (juce::OutputStream& out) {
                    juce::FileInputStream in (pack);
                    // The length of -1 copies to the end of the stream. The byte count is compared
                    // with the file's size, so a 1000-byte pack of which 900 bytes arrive counts
                    // as not copied. The writer's own result does not carry this, hence the
                    // separate flag.
                    copied = in.openedOk() && out.writeFromInputStream (in, -1) == in.getTotalLength();
                },
                failed_step, why);

            if (! written || ! copied)
            {
                // Written without copied means that the target was put in place with incomplete
                // contents, so it is removed. The source pack is kept, and the message tells the
                // user where it is.
                if (written)
                    target.deleteFile();
                log_msg ("Can't copy the pack to " + target.getFullPathName() + " (" + failed_step + "): " + why);
                set_user_err_msg (FileReason::message ("Can't copy the pack to", target,
                                                       FileReason::for_system_text (why, false, "the copy failed"))
                                  + "; it stays in \"" + pack.getFullPathName() + "\"");
                return;
            }

            // The source goes only after a complete copy; each earlier return leaves it on disk.
            pack.deleteFile();
            set_user_info_msg ("Successfully created pack " + pack.getFileName());
        });
    });
}

} // namespace tlvn
