/*
 * Stores named value sets for a group of parameters and puts them back through a popup menu.
 * Opening the menu reads the factory and user files into their SubPresets, filters the entries by
 * the handler's category and binds a copy of each valid one to a menu item that calls apply.
 * Saving takes the opposite path: the resolver finds each member's parameter, the ranged values
 * become one flat JSON list, and that list is appended to a freshly read user file. Menu items and
 * the name window answer later, so their callbacks reach the handler through a shared cell that
 * its destructor clears.
 */
#include "the_editor/sound_pages/sub_preset_handler.h"

#include "core/file_helper.h"
#include "core/file_reason.h"
#include "core/json_text.h"
#include "core/the_log.h"
#include "core/user_message_sink.h"
#include "params/plugin_param.h"
#include "the_plugin/the_model.h"
#include "ui_kit/alert_windows.h"
#include "ui_kit/look_and_feel.h"
#include "ui_kit/syncable.h"
#include "ui_kit/ui_kit.h"
#include "widgets/choice_widget.h"
#include "widgets/labeled_slider.h"

namespace tlvn
{

namespace sub_preset_handler_detail
{
// Deeper files are hand-made mischief; the parser would recurse once per level.
constexpr int max_json_depth = 64;
} // namespace sub_preset_handler_detail

// The size check is what lets callers use one index for both ids and values.
bool SubPreset::is_valid() const
{
    if (category.isEmpty() || name.isEmpty() || values.isEmpty() || values.size() != ids.size())
        return false;
    for (const auto& id : ids)
        if (id.isEmpty())
            return false;
    return true;
}

void SubPresets::_read_all()
{
    // All results of the previous read are cleared first, so the early return for a missing file
    // leaves a void json and no stale error.
    json = juce::var();
    unreadable = false;
    not_a_file = false;
    why_unreadable = {};
    if (! file.exists())
        return;

    // Read as every other file of the user's folders: opening a FIFO would wait for a writer for
    // ever, and a huge file would stall every opening of the menu.
    if (! FileHelper::is_regular_file (file))
    {
        unreadable = not_a_file = true;
        why_unreadable = "it is not a regular file";
        return;
    }
    // The limit is 1 << 20 = 1048576 bytes; a file of exactly that size is still read.
    if (file.getSize() > max_file_bytes)
    {
        unreadable = true;
        why_unreadable = "it is too big";
        return;
    }

    const auto text = file.loadFileAsString();
    // A file of nothing but white space counts as empty, not unreadable, so a later save starts a
    // new list without setting the old file aside.
    if (text.trim().isEmpty())
        return;
    unreadable = ! JsonText::parse_bounded (text, sub_preset_handler_detail::max_json_depth, json);
    if (unreadable)
        why_unreadable = "it is no JSON list";
}

// Nothing is validated here. A list such as ["ADSR", "PAD"] yields an entry without values, which
// add_presets then drops through is_valid.
juce::Array<SubPreset> SubPresets::entries_of (const juce::String& category) const
{
    juce::Array<SubPreset> entries;
    const auto* list = json.getArray();
    if (list == nullptr)
        return entries;

    for (const auto& element : *list)
    {
        const auto* items = element.getArray();
        // The size test must come before getReference, which needs an existing index.
        if (items == nullptr || items->size() < 2 || items->getReference (0).toString() != category)
            continue;
        SubPreset entry;
        entry.category = category;
        entry.name = items->getReference (1).toString();
        // Complete pairs only: an odd item at the end has no value.
        for (int i = 2; i + 1 < items->size(); i += 2)
        {
            // For ["ADSR", "PAD", "slider_A", 0.5, "slider_D"] the size is 5: i = 2 adds slider_A
            // with 0.5, then i = 4 fails 5 < 5 and slider_D is dropped.
            entry.ids.add (items->getReference (i).toString());
            entry.values.add ((double) items->getReference (i + 1));
        }
        entries.add (entry);
    }
    return entries;
}

//==============================================================================================
SubPresetHandler::SubPresetHandler (TheModel* model, PluginUi* editor, Resolver resolve, juce::StringArray member_ids,
                                    juce::String group)
    : ids (std::move (member_ids))
    , category (std::move (group))
    , _model (model)
    , _editor (editor)
    , _resolve (std::move (resolve))
    , _alive (std::make_shared<SubPresetHandler*> (this))
{
    user.file = TheVST::get_plugin_user_dir().getChildFile ("user_sub_presets.txt");
    factory.file = TheVST::get_plugin_factory_dir().getChildFile ("factory_sub_presets.txt");
}

// Callbacks may still be pending in an open menu or name window; clearing the cell makes them do
// nothing.
SubPresetHandler::~SubPresetHandler()
{
    *_alive = nullptr;
}

SubPresetHandler::Resolver SubPresetHandler::in_kit (UiKit* kit, juce::String hash_replacement)
{
    return [kit, hash_replacement] (const juce::String& id) -> std::shared_ptr<PluginParam> {
        if (kit == nullptr)
            return nullptr;
        // With the replacement "2", the id "slider_#_A" looks up "slider_2_A". Files keep the id
        // with its "#", so one stored entry fits every kit that differs only in the replacement.
        auto* component = kit->_try_get_as_component (id.replace ("#", hash_replacement));
        if (auto* slider = dynamic_cast<LabeledSlider*> (component))
            return slider->_bound_param;
        if (auto* button = dynamic_cast<SyncableButton*> (component))
            return button->_param;
        if (auto* choice = dynamic_cast<ChoiceWidget*> (component))
            return choice->_param;
        // Reached for an unknown name as well as for a component of another kind; both count as an
        // unresolved member, which callers skip.
        return nullptr;
    };
}

std::shared_ptr<PluginParam> SubPresetHandler::get_param (const juce::String& id) const
{
    return _resolve ? _resolve (id) : nullptr;
}

void SubPresetHandler::report_error (const juce::String& text, const juce::String& shown) const
{
    TheLog::log_static_error (text);
    if (auto* line = _model != nullptr ? _model->get_user_message() : nullptr)
        line->set_error_msg (shown.isNotEmpty() ? shown : text);
}

void SubPresetHandler::show_menu (juce::Component* anchor)
{
    auto menu = build_menu (anchor);
    auto options = juce::PopupMenu::Options();
    // Item height follows the editor: a height of 900 gives items of 30 pixels.
    if (_editor != nullptr)
        options = options.withStandardItemHeight (_editor->getHeight() / 30);
    // The deletion check closes the menu if the anchor goes away while it is open.
    if (anchor != nullptr)
        options = options.withDeletionCheck (*anchor).withTargetComponent (anchor);
    menu.showMenuAsync (options);
}

juce::PopupMenu SubPresetHandler::build_menu (juce::Component* anchor)
{
    juce::PopupMenu menu;
    // The anchor can be deleted before the item is picked; the safe pointer then gives null and
    // ask_name_and_save falls back to another area.
    juce::Component::SafePointer<juce::Component> safe_anchor (anchor);
    std::weak_ptr<SubPresetHandler*> alive = _alive;
    menu.addItem ("SAVE SUB-PRESET AS ...", [alive, safe_anchor] {
        if (auto handler = alive.lock(); handler != nullptr && *handler != nullptr)
            (*handler)->ask_name_and_save (safe_anchor.getComponent());
    });
    menu.addSeparator();
    add_presets (factory, menu, false);
    add_presets (user, menu, true);
    return menu;
}

void SubPresetHandler::add_presets (SubPresets& file, juce::PopupMenu& menu, bool separator_first)
{
    file._read_all();
    // An unreadable file is reported but does not stop the menu: the save item and the other
    // file's entries still appear.
    if (file.unreadable)
        report_error ("Can't read the sub-presets in " + file.file.getFullPathName() + ": " + file.why_unreadable,
                      FileReason::message ("Can't read the sub-presets in", file.file, file.why_unreadable));

    const auto entries = file.entries_of (category);
    if (! entries.isEmpty() && separator_first)
        menu.addSeparator();

    std::weak_ptr<SubPresetHandler*> alive = _alive;
    for (const auto& entry : entries)
        if (entry.is_valid())
            menu.addItem (as_typed (entry.name), [alive, entry] {
                // Two checks are needed: the lock fails once the cell is gone, and the cell holds
                // null once the destructor has begun.
                if (auto handler = alive.lock(); handler != nullptr && *handler != nullptr)
                    (*handler)->apply (entry);
            });
}

// Works in two passes, first the members the preset names, then the defaults for the rest. Without
// a model the values are still set, only without an undo transaction.
void SubPresetHandler::apply (const SubPreset& preset)
{
    auto* undo_manager = _model != nullptr ? _model->get_undo_manager() : nullptr;
    if (undo_manager != nullptr)
        undo_manager->start_new_transaction ("Used Subpreset from " + category + "::" + preset.name);

    const auto write = [] (FloatValue& value, float value_01) {
        value.begin_gesture();
        value.set_value_01_as_part_of_gesture (value_01);
        value.end_gesture();
    };

    for (int i = 0; i < preset.ids.size(); ++i)
    {
        // A file can name any id, so those outside this group are ignored and cannot change
        // foreign parameters.
        if (! ids.contains (preset.ids[i]))
            continue;
        // Stored values are in the parameter's own units, hence the conversion to the 0 to 1 range
        // before writing.
        if (auto param = get_param (preset.ids[i]))
            write (*param->value, param->value->convert_to_01 ((float) preset.values[i]));
    }

    // A sub-preset always defines the whole group.
    for (const auto& id : ids)
    {
        // If the group is A, D, S and the preset lists only A, then D and S go to their defaults.
        if (preset.ids.contains (id))
            continue;
        if (auto param = get_param (id))
            write (*param->value, param->value->get_default_value_01());
    }

    // Must follow both loops, so that the defaults belong to the same undo step as the stored
    // values.
    if (undo_manager != nullptr)
        undo_manager->stop_transaction();
}

juce::String SubPresetHandler::clean_name (const juce::String& typed)
{
    // "[My] Pad, v1.2" becomes "MY PAD V12". A name made only of the removed characters ends up
    // empty, and save_as then refuses it.
    return typed.toUpperCase().removeCharacters ("[]',.\"");
}

juce::AlertWindow* SubPresetHandler::ask_name_and_save (juce::Component* anchor)
{
    AlertWindows::NameWindow window;
    window.title = category;
    window.message = "ENTER THE NAME OF THE PRESET:";
    window.field = "preset_name";
    window.proposed = "NEW PRESET";
    window.text_clr = "shade6";
    window.frame_clr = "shade3";
    window.field_outline_clr = "shade9";
    window.field_text_clr = "shade8";

    // The window is placed by the anchor, else by the editor, else by the primary display.
    auto area = anchor != nullptr ? anchor->getScreenBounds()
              : _editor != nullptr ? _editor->getScreenBounds()
                                   : juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;

    std::weak_ptr<SubPresetHandler*> alive = _alive;
    // The editor owns the window: it closes unanswered with the editor.
    return AlertWindows::show_name_window (
        window, area,
        [alive] (const juce::String& typed) {
            if (auto handler = alive.lock(); handler != nullptr && *handler != nullptr)
                (*handler)->save_as (typed);
        },
        _editor.getComponent());
}

bool SubPresetHandler::save_as (const juce::String& typed_name)
{
    SubPreset preset;
    preset.category = category;
    preset.name = clean_name (typed_name);
    for (const auto& id : ids)
    {
        // A member that does not resolve is left out of the entry, so applying it later resets
        // that member to its default.
        if (auto param = get_param (id))
        {
            preset.ids.add (id);
            preset.values.add ((double) param->value->get_ranged_value());
        }
    }
    // Checked before any file is touched: an empty name or a group with no resolved member changes
    // nothing on disk.
    if (! preset.is_valid())
        return false;

    // The flat form entries_of reads back, for example ["ADSR", "PAD", "slider_A", 0.5,
    // "slider_D", 0.2].
    juce::Array<juce::var> entry { preset.category, preset.name };
    for (int i = 0; i < preset.ids.size(); ++i)
    {
        entry.add (preset.ids[i]);
        entry.add (preset.values[i]);
    }

    // Read again right before writing, so entries added to the file since the menu was opened are
    // kept.
    user._read_all();
    // Must be tested before unreadable, which is also set in this case and would lead to the file
    // being moved.
    if (user.not_a_file)
    {
        report_error ("Can't save the sub-preset: " + user.file.getFullPathName() + " is not a regular file",
                      FileReason::message ("Can't save the sub-preset:", user.file, "it is not a regular file"));
        return false;
    }
    if (user.unreadable)
    {
        // The user's entries are not lost to a stray character: the unreadable file stays
        // beside the new one, to be mended by hand. Moved, not copied: it may be large.
        const auto kept = FileHelper::get_non_existing_sibeling (user.file);
        // If the move fails the save stops here, since writing on would replace the only copy of
        // the user's entries.
        if (! user.file.moveFileTo (kept))
        {
            report_error ("Can't save the sub-preset: the unreadable " + user.file.getFullPathName()
                          + " could not be kept as " + kept.getFileName());
            return false;
        }
        TheLog::log_static_error ("The unreadable sub-preset file " + user.file.getFullPathName() + " was kept as "
                                  + kept.getFullPathName());
    }

    juce::var json = user.json;
    // Void means there is nothing to extend, so a new list is begun. Any other single value is
    // wrapped as the first element and so survives the save; entries_of skips it unless it is a
    // list.
    if (json.isVoid())
        json = juce::var (juce::Array<juce::var>());
    else if (! json.isArray())
        json = juce::var (juce::Array<juce::var> { json });
    json.append (juce::var (entry));

    // Line ends are first reduced to "\n" and then all made "\r\n"; replacing "\n" directly would
    // turn an existing "\r\n" into "\r\r\n".
    const auto text = juce::JSON::toString (json, false, 15).replace ("\r\n", "\n").replace ("\n", "\r\n");
    user.file.getParentDirectory().createDirectory();
    juce::String failed_step, error;
    if (! FileHelper::write_replacing (
            user.file, [&text] (juce::OutputStream& out) { out.write (text.toRawUTF8(), text.getNumBytesAsUTF8()); },
            failed_step, error))
    {
        report_error ("Can't save the sub-preset in " + user.file.getFullPathName() + ": " + error,
                      FileReason::message ("Can't save the sub-preset in", user.file,
                                           FileReason::for_system_text (error, false, "the system refused it")));
        return false;
    }
    user.json = json;
    return true;
}

} // namespace tlvn
