#pragma once

#include "the_editor/dialogs/save_preset_dialog.h"
#include "the_editor/the_uix_base.h"

namespace tlvn
{

/** The patch author's field "author": shows the author stored in the patch ("UNKNOWN HEROINE"
    when there is none), stores a typed name as the undo step "Set author name." and makes it the
    default author of new patches ("NAME" in "AUTHOR.prop"), and offers on a right click to put
    the default author into the patch when it differs from what the field shows (letter case
    counts). Message thread only. */
class AuthorUix : public TheUixBase
{
public:
    explicit AuthorUix (TheUi* editor);
    ~AuthorUix() override;

    void init_respond_to_pluginstate() override;
    void init_respond_to_useractions() override;
    void init_the_ui() override;

    /** The field shows the patch's author. */
    virtual void update_author();

    /** A committed edit of the field: the patch's author, then the default author. A default
        that cannot be written leaves the previous one and says so on the message line. */
    void store_typed_name (const juce::String& typed);

    /** The right-click menu: "CHANGE TO: " + the default author, when that differs from the
        field's text; empty otherwise. */
    juce::PopupMenu default_author_menu();

    static constexpr const char* field_name = "author";
};

/** The save dialog's author field: the same page on the dialog's own kit. */
class AuthorDialogUix
    : public AuthorUix
    , public SaveDialogAuthorPart
{
public:
    AuthorDialogUix (TheUi* editor, UiKit& kit);
    ~AuthorDialogUix() override;

    UiKit* get_uikit() override { return &_kit; }

    void init() override;
    void update_author() override { AuthorUix::update_author(); }

private:
    UiKit& _kit;
};

} // namespace tlvn
