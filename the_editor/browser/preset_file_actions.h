#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tlvn
{

class PresetCollectionGroup;
class TheModel;
class TheUi;

/** What the preset menus do to preset files: rename a user preset (with its collection
    memberships), delete one to the Trash, make one the init patch. Failures are shown on the
    editor's message line and logged, and leave file, memberships and patch name as they were.
    Message thread only. */
struct PresetFileActions
{
    /** Opens the window "CHANGE PATCH NAME" for `file`, its field filled with `name`, centred on
        `near` when given. It is not modal in the blocking sense: OK (or Return) calls `rename`
        later with the typed text, "CANCEL" does nothing. The window goes with the editor. The text
        is limited to the characters and length of a preset name and turns upper case. */
    static juce::AlertWindow* start_rename (TheUi& editor, const juce::File& file, const juce::String& name,
                                            juce::Component* near);

    /** Renames `file` to the typed name, cleaned like a file name with `old_name` standing in for
        a name with nothing left. An existing other file of that name goes through the editor's
        file-exists dialog, and the rename happens, to the file it hands back, only once the user
        chose. */
    static void rename (TheUi& editor, const juce::File& file, const juce::String& old_name, const juce::String& typed);

    /** Moves `from` to `to`, replacing `to` in one step, then gives `to` exactly the collection
        memberships `from` had and removes `from` from all. A failed move changes nothing and is
        reported; true when moved. */
    static bool move_preset (TheUi& editor, const juce::File& from, const juce::File& to);

    /** Moves `file` to the Trash, then removes it from every collection; a file already gone
        only leaves the collections. A failed trashing is reported and keeps the memberships. */
    static bool delete_preset (TheUi& editor, const juce::File& file);

    /** Makes `file` the init patch: the setting "INIT_PATCH", saved when it changed. */
    static void make_init_patch (TheUi& editor, const juce::File& file);

    /** The one-item menu of a right click on "INIT": the current patch becomes the user's init
        preset. */
    static juce::PopupMenu create_init_menu (TheUi& editor);
};

} // namespace tlvn
