#pragma once

#include "the_editor/the_uix_base.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tlvn
{

/** The patch bar at the top of the editor: the patch name, edited in place; previous and next
    preset of the browser's selection; the menu of every preset by folder; "SAVE" with its mark
    for unsaved changes; "INIT"; and the drop zone over the main rows, which loads a dropped
    preset or installs a dropped pack. It also installs and creates packs for the main patch
    menu. It keeps nothing of its own: name, file and unsaved flag come from the state, the
    selection from the browser model, the folders from the disk at every use. Message thread
    only. */
class SaveUix : public TheUixBase
{
public:
    explicit SaveUix (TheUi* editor);
    ~SaveUix() override;

    /** The unsaved mark. */
    void timer_callback() override;

    /** The name field follows the patch name. */
    void init_respond_to_pluginstate() override;

    void init_respond_to_ui_state() override {}

    /** The buttons, the name field and the drop zone. */
    void init_respond_to_useractions() override;

    /** The name field shows the patch name and takes only what a patch name may hold. */
    void init_the_ui() override;

    // ---- The patch bar's actions --------------------------------------------------------------

    /** "SAVE" shows the state's unsaved flag: caption "save_alert" and outline 2 while set,
        "shade5" and 1 otherwise; the button is touched only when its caption colour differs. */
    void update_save_mark();

    /** The previous (`forward` false) or next preset of the browser's selection, wrapping round;
        from a patch outside the selection the last or the first. Loaded as a pick from a list,
        so the browser keeps showing its pack. Nothing with an empty selection. A preset that
        fails to load is named on the message line, and the next step goes on from it until
        another patch is loaded or saved. */
    void step_preset (bool forward);

    /** Loads the init patch; once it is loaded, the patch counts as saved. */
    void load_init_patch();

    // ---- The presets menu --------------------------------------------------------------------

    /** Opens the menu of every preset below the presets burger; a pick loads the preset and
        makes the browser show its pack and sub-folder. */
    void show_presets_menu();

    /** The same menu, a pick handed to `on_chosen`. An empty menu does not open. */
    void show_presets_menu (std::function<void (juce::File)> on_chosen);

    /** The menu of every preset, read from the disk now: user presets, factory presets and each
        pack, every folder that holds presets (a root directly, a sub-folder up to one folder down)
        under a heading, each group of folders under the heading of its root. `current` is
        ticked; the files in `left_out` (those the library could not read, which the browse
        list does not show either) are not offered. */
    static juce::PopupMenu make_presets_menu (const juce::File& current, std::function<void (juce::File)> on_chosen,
                                              const juce::Array<juce::File>& left_out = {});

    // ---- The main patch menu ----------------------------------------------------------------

    /** Opens the main patch menu at the patch burger. */
    void show_main_menu();

    /** The main patch menu, read from the disk and the settings now: the preset folders as
        submenus, loading and saving, the init patch, packs, the product's places, the editor's
        size and drawing, the maker's pages. */
    juce::PopupMenu create_main_menu();

    /** The submenu of one preset root: each sub-folder as a submenu of every preset below it
        (disabled when it holds none), then the presets directly in the root. */
    juce::PopupMenu create_patch_submenu_for_dir_with_subdirs (const juce::File& folder);

    /** Adds an item per preset file of `folder` (all levels with `recursive`), sorted; the
        suffix is matched in any letter case. A pick loads the preset and makes the browser show
        its pack and sub-folder. Returns `menu`. */
    juce::PopupMenu& add_patch_submenu_for_dir (juce::PopupMenu& menu, const juce::File& folder, bool recursive);

    /** Asks for a preset file, starting where the last one was loaded from, and loads it. */
    void choose_and_load_preset();

    /** Asks where to save the patch as a preset, proposing its name with a free number when the
        name is taken, and saves it there. */
    void export_preset_dialog();

    /** Opens the user guide with the default application; a missing guide, or one that cannot
        be opened, says so on the message line. */
    void open_user_guide();

    /** Sizes the editor to the height `height` at its aspect ratio, shrunk to fit the display;
        the size is not stored as the user's. */
    void scale_ui (int height);

    /** The size `scale_ui` gives: `height` at `aspect`, scaled down as a whole until it fits
        `largest`. */
    static juce::Point<int> fitted_ui_size (int height, float aspect, juce::Rectangle<int> largest);

    // ---- Drops -------------------------------------------------------------------------------

    /** A preset or a pack, judged by the first path alone. */
    static bool accepts_drop (const juce::StringArray& paths);

    /** What the drop zone says while such files are over it. */
    static juce::String drop_text (const juce::StringArray& paths);

    /** Loads a dropped preset or installs a dropped pack; the browser's selection stays. */
    void files_dropped (const juce::StringArray& paths);

    // ---- Packs -------------------------------------------------------------------------------

    /** Installs the pack into "PACKS" and says how it went on the message line. */
    void install_pack (juce::File pack);

    /** Asks for a pack file, starting in the user's downloads, and installs it. */
    void choose_and_install_pack();

    /** Asks for a folder of presets, makes a pack of it, asks where to keep the pack and puts
        it there. */
    void create_pack_dialog();

    /** What a patch name may hold, and how long it may be. */
    static const juce::String name_chars;
    static constexpr int max_name_length = 36;

private:
    /** The preset the last step could not load, and the patch file and load count of the
        state then. */
    juce::File _failed_step;
    juce::String _patch_before_failed_step;
    int _loads_before_failed_step = 0;
};

} // namespace tlvn
