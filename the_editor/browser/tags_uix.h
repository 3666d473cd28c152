#pragma once

#include "the_editor/the_uix_base.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tlvn
{

class TagListWidget;

/** The tag editor: one list of chips per tag group ("tags" + i, with its heading label
    "tags" + i + "_label"), each chip on when the patch carries its tag. A click adds or removes
    the tag; a solo click (right button, or a modifier key held) makes the tag the only one of
    its group. Every change is one named undo step, and the chips follow the stored tag list
    whenever it changes, by a posted call, so a refresh runs after the click that caused it.
    Message thread only. */
class TagsUix : public TheUixBase
{
public:
    explicit TagsUix (TheUi* editor);
    ~TagsUix() override;

    /** Posts a refresh of the chips after every change of the stored tag list. */
    void init_respond_to_pluginstate() override;

    /** The toggles of every group's list. */
    void init_respond_to_useractions() override;

    /** Fills every group's list and label, then shows the stored tags. */
    void init_the_ui() override;

    /** Sets every chip from the stored tag list and repaints the lists. */
    void update_tags_from_state();

    /** Handles the toggles of the named list, whose chips are `group_tags`. */
    void init_respond_to_tags_toggle (const juce::String& list_name, const juce::StringArray& group_tags);

    /** "tags" + index: the list of group `index`. */
    static juce::String list_name (int group);

    /** The question a toggle asks; tests answer it for the platform. */
    std::function<bool()> _is_solo_click = &TagsUix::solo_keys_or_button_held;

    /** Whether each change is an undo step of its own; the save dialog's are none. */
    bool _undoable_edits = true;

private:
    /** A chip of `list` (its tags `group_tags`) was flipped to `selected`. */
    void on_toggled (TagListWidget& list, const juce::StringArray& group_tags, int index, bool selected);

    /** Runs `update_tags_from_state` after the current event, unless the page is gone by then. */
    void post_refresh();

    /** The stored tags. */
    juce::StringArray stored_tags() const;
};

/** The tag editor inside the save dialog: the same, with its widgets in the dialog's own kit,
    and without undo steps. The tags describe the file about to be written: the dialog covers
    the editor, so a step made in it could only be undone after it closed, where no tag shows;
    that undo would seem to do nothing, and after a save it would also take back the file the
    patch was just saved as. Inside the dialog a second click on the chip takes an edit back. */
class TagsDialogUix : public TagsUix
{
public:
    /** `kit` must outlive the page part. */
    TagsDialogUix (TheUi* editor, UiKit* kit);
    ~TagsDialogUix() override;

    UiKit* get_uikit() override { return _kit; }

private:
    UiKit* const _kit;
};

} // namespace tlvn
