/*
 * Saves one section of a sound as a preset file, loads it back, empties its strip and changes the
 * sound at random. Saving copies the section's parameters, oscillator set and strip into a small
 * tree whose names hold "$" in place of the section number, so a preset taken from OSC1 also fits
 * OSC2. Loading goes the other way: the file is merged into a copy of the whole state, and the
 * section's differences are then written to the live parameters and tree under the state lock, as
 * one undo step. Dice rolls run from the timer, while the mouse handlers only set flags.
 */
#include "the_editor/sound_pages/freeze_uix.h"

#include "blocks/block_strip_state.h"
#include "core/desktop_actions.h"
#include "core/file_helper.h"
#include "core/file_reason.h"
#include "core/the_log.h"
#include "core/the_vst.h"
#include "core/tree_edit.h"
#include "core/user_message.h"
#include "params/param_registry.h"
#include "params/plugin_param.h"
#include "presets/preset_browser.h"
#include "presets/preset_info.h"
#include "state/ids.h"
#include "state/lock_with_counter.h"
#include "state/the_state.h"
#include "state/vt_helpers.h"
#include "the_editor/the_ui.h"
#include "the_plugin/the_model.h"
#include "ui_kit/alert_windows.h"
#include "ui_kit/look_and_feel.h"
#include "ui_kit/plugin_ui.h"

#include <cmath>
#include <map>

namespace tlvn
{

namespace freeze_uix_detail
{
namespace
{

// Capture, merge and load all look the node up by this type, and it is also written into preset
// files, so changing it would cut off presets already saved.
const juce::Identifier product_part ("KELB_SPECIFIC_STATE");

/** Every occurrence of `from` replaced; nothing when `from` is empty. */
juce::String rewrite (const juce::String& text, const juce::String& from, const juce::String& to)
{
    // Works in both directions: saving turns "osc1_gain" into "osc$_gain", and loading into the
    // second section turns "$" into "2" and gives "osc2_gain". Sections without a number pass an
    // empty search and keep their names.
    return from.isEmpty() ? text : text.replace (from, to);
}

/** The pair that stores a section's number as "$" ("osc1" becomes "osc$"); empty for the
    sections without a number. */
std::pair<juce::String, juce::String> saving_pair (const juce::String& section)
{
    const auto number = FreezeUix::get_number (section);
    if (number.isEmpty())
        return {};
    // Both kinds use the "osc" prefix, so the section's own name cannot serve as the search text:
    // "ROZO2" has to rewrite "osc2", not "rozo2".
    if (section.startsWith ("ROZO") || section.startsWith ("OSC"))
        return { "osc" + number, "osc$" };
    if (section.startsWith ("FX"))
        return { "fx" + number, "fx$" };
    return {};
}

/** Every property of `from` but its object id onto `to`, the names rewritten. */
void copy_properties_except_object_id (const juce::ValueTree& from, juce::ValueTree& to, const juce::String& search,
                                       const juce::String& replacement)
{
    // Properties of `to` that `from` lacks stay as they are. The object id is left out because it
    // identifies the node in its own tree, and the target must keep its own.
    for (int i = 0; i < from.getNumProperties(); ++i)
    {
        const auto name = from.getPropertyName (i);
        if (name == ID::OBJECT_ID)
            continue;
        // Written without an undo manager, so this is meant for detached copies; live trees are
        // changed through TreeEdit in replace_strip.
        to.setProperty (rewrite (name.toString(), search, replacement), from[name], nullptr);
    }
}

} // namespace
} // namespace freeze_uix_detail

FreezeUix::FreezeUix (TheUi* editor)
    : TheUixBase (editor)
{
}

FreezeUix::~FreezeUix()
{
    // The handlers connected in init_respond_to_useractions capture `this` directly, with no weak
    // reference, so they must not be called once the page is gone.
    unlink_from_all();
}

// ---- Section rules -----------------------------------------------------------------------------

juce::String FreezeUix::get_label (const juce::String& section)
{
    return section.removeCharacters ("12");
}

// The root type of a section's preset. "OSC1" and "OSC2" both give "OSC$", which is why the type
// check on reading accepts either one's file for the other but turns down an "FX$" file.
juce::String FreezeUix::get_state_name (const juce::String& section)
{
    if (section == "ARP")
        return "midi";
    return section.replaceCharacters ("12", "$$");
}

// The strip's node type below the parts node of the state: "FX1" is found as "fx1", while "ARP" is
// kept under "midi".
juce::String FreezeUix::get_strip_in_state (const juce::String& section)
{
    return section == "ARP" ? juce::String ("midi") : section.toLowerCase();
}

// Only "1" and "2" count as numbers. An empty result means there is nothing to rewrite, and
// callers use it that way for "FIL" and "ARP".
juce::String FreezeUix::get_number (const juce::String& section)
{
    const auto last = section.getLastCharacters (1);
    return last == "1" || last == "2" ? last : juce::String();
}

bool FreezeUix::is_rozo_section (const juce::String& section)
{
    return section.startsWith ("ROZO");
}

bool FreezeUix::is_chain_section (const juce::String& section)
{
    return juce::StringArray { "ARP", "OSC1", "OSC2", "FIL", "FX1", "FX2" }.contains (section);
}

// Numbered sections share a folder, so "OSC1" and "OSC2" list the same presets. The folder is
// created on the way, even when the caller only wants to list it. A section that fits no prefix
// gives an invalid File, which callers compare with juce::File().
juce::File FreezeUix::get_section_dir (const juce::File& base, const juce::String& section)
{
    // The first prefix that fits: "ROZO" before "OSC" keeps the kinds apart however names grow.
    for (const auto* prefix : { "ROZO", "OSC", "FX", "ARP", "FIL" })
    {
        if (! section.startsWith (prefix))
            continue;
        const auto dir = base.getChildFile (prefix);
        dir.createDirectory();
        return dir;
    }
    return {};
}

// ---- Capture and merge -------------------------------------------------------------------------

juce::ValueTree FreezeUix::get_crt_section_data (const juce::String& section)
{
    // Without a model or registry the result is still a valid node of the right type, only without
    // children.
    if (_model == nullptr || _model->_param_registry == nullptr)
        return juce::ValueTree (juce::Identifier (get_state_name (section)));

    // A copy with the values the parameters hold now: the tree lags behind a knob that moved
    // since the framework last wrote it.
    return capture_section (_model->_apvts->copyState(), *_model->_param_registry, section);
}

// Reads `state` and leaves it unchanged: nodes are rebuilt or copied into a new tree. The names
// stored here must match what merge_section turns back, so the two have to be changed together.
juce::ValueTree FreezeUix::capture_section (const juce::ValueTree& state, const ParamRegistry& registry,
                                            const juce::String& section)
{
    using namespace freeze_uix_detail;

    juce::ValueTree result { juce::Identifier (get_state_name (section)) };
    const auto [search, replacement] = saving_pair (section);

    for (const auto& node : state)
    {
        if (node.getType() != ID::APVTS_PARAM)
            continue;

        const auto id = node[ID::PARAM_ID].toString();
        // The registry decides which section a parameter belongs to, not the spelling of its id.
        // Ids the registry does not know are left out.
        const auto param = registry.get_param (id);
        if (param == nullptr || param->description.section != section)
            continue;
        // The oscillators' mix belongs to the second one's controls, but is no part of a sound
        // that either oscillator could take.
        if (section == "ROZO2" && id.contains ("osc_"))
            continue;

        // A fresh node with just id and value, so other properties the state may keep on a
        // parameter do not reach the file.
        juce::ValueTree stored (ID::APVTS_PARAM);
        stored.setProperty (ID::PARAM_ID, rewrite (id, search, replacement), nullptr);
        stored.setProperty (ID::VALUE, node[ID::VALUE], nullptr);
        result.appendChild (stored, nullptr);
    }

    const auto parts = state.getChildWithName (ID::PARTS);

    if (is_rozo_section (section))
    {
        const auto product = parts.getChildWithName (product_part);
        juce::ValueTree stored (product_part);
        // Either oscillator's set is stored under the one name "NMFSET_$", so it can go into the
        // other oscillator. If the product's node is missing, the value is void, since reading
        // from an invalid ValueTree is allowed.
        stored.setProperty ("NMFSET_$", product.getProperty (section == "ROZO1" ? "NMFSET_1" : "NMFSET_2"), nullptr);
        result.appendChild (stored, nullptr);
    }

    if (is_chain_section (section))
    {
        // A strip the instance lacks ("osc2", "fx2") gives an empty node: loaded into a strip
        // that exists, it empties that strip.
        const auto strip = parts.getChildWithName (get_strip_in_state (section));
        // The strip sits inside the root in lower case: root "OSC$", child "osc$". On loading,
        // merge_section turns "osc$" back into "osc1" or "osc2" and compares it with
        // get_strip_in_state.
        juce::ValueTree stored { juce::Identifier (get_state_name (section).toLowerCase()) };
        copy_properties_except_object_id (strip, stored, search, replacement);
        // Checked first so that a strip the state lacks does not get a void object id. The stored
        // id is not carried into the target on loading.
        if (strip.hasProperty (ID::OBJECT_ID))
            stored.setProperty (ID::OBJECT_ID, strip[ID::OBJECT_ID], nullptr);
        // Copies are needed because a ValueTree node can have only one parent; adding the child
        // itself would take it from the state.
        for (const auto& child : strip)
            stored.appendChild (child.createCopy(), nullptr);
        result.appendChild (stored, nullptr);
    }

    return result;
}

// `state` is passed by value, but a ValueTree is a handle to shared data, so the caller's tree is
// changed in place. Nothing is recorded for undo; callers pass a copy. Whatever the file does not
// mention keeps its value.
void FreezeUix::merge_section (juce::ValueTree state, const juce::ValueTree& file_root, const juce::String& section,
                               const std::function<bool (const juce::String& id)>& belongs)
{
    using namespace freeze_uix_detail;

    const auto number = get_number (section);
    // Turns "$" back into the number of the section being loaded, not the one saved: "osc$_pan"
    // becomes "osc2_pan" when loading into OSC2.
    const juce::String search = number.isEmpty() ? juce::String() : juce::String ("$");

    // The file's parameter values, first value of an id winning; only the section's own.
    std::map<juce::String, float> values;
    for (const auto& node : file_root)
    {
        if (node.getType() != ID::APVTS_PARAM)
            continue;
        const auto id = rewrite (node[ID::PARAM_ID].toString(), search, number);
        if (id.isEmpty() || values.count (id) != 0 || ! belongs (id))
            continue;
        const auto& value = node[ID::VALUE];
        // Text is accepted because a ValueTree read from XML holds its values as strings. Void,
        // array or object values are skipped, which leaves the parameter as it was.
        if (! (value.isDouble() || value.isInt() || value.isInt64() || value.isBool() || value.isString()))
            continue;
        const auto single = (float) (double) value;
        // Checked after narrowing to float, so a number too large for float is dropped as well as
        // an infinity or NaN already in the file.
        if (std::isfinite (single))
            values[id] = single;
    }

    for (auto node : state)
    {
        if (node.getType() != ID::APVTS_PARAM)
            continue;
        if (const auto found = values.find (node[ID::PARAM_ID].toString()); found != values.end())
            node.setProperty (ID::VALUE, (double) found->second, nullptr);
    }

    auto parts = state.getChildWithName (ID::PARTS);
    // With no parts node there is no strip or set to fill, but the parameter values above have
    // already been merged.
    if (! parts.isValid())
        return;

    const juce::Identifier own_strip (get_strip_in_state (section));
    const juce::Identifier own_sample ("NMFSET_" + number);

    for (const auto& node : file_root)
    {
        if (node.getType() == ID::APVTS_PARAM)
            continue;

        const juce::Identifier type (rewrite (node.getType().toString(), search, number));

        if (is_rozo_section (section) && type == product_part)
        {
            // Of the product's part only the oscillator's set: the patch's name, notes, tags and
            // the other oscillator's set stay.
            auto target = parts.getChildWithName (product_part);
            if (target.isValid() && node.hasProperty ("NMFSET_$"))
                target.setProperty (own_sample, node["NMFSET_$"], nullptr);
            // Skips the strip handling below whether or not the set was copied.
            continue;
        }

        if (! is_chain_section (section) || type != own_strip)
            continue;

        auto target = parts.getChildWithName (type);
        if (! target.isValid())
            continue;

        copy_properties_except_object_id (node, target, search, number);
        // Blocks are replaced as a whole, not matched one by one. A stored strip without children
        // therefore leaves the target empty, while properties the file lacks stay.
        target.removeAllChildren (nullptr);
        for (const auto& child : node)
            target.appendChild (child.createCopy(), nullptr);
    }
}

// ---- Saving ------------------------------------------------------------------------------------

juce::String FreezeUix::suggest_name (const juce::String& section)
{
    const auto patch = _model != nullptr ? _model->_state->get_patch_name() : juce::String ("PRESET");
    const auto name = FileHelper::validate_filename (patch.toUpperCase(), "PRESET");
    const auto dir = get_section_dir (TheVST::section_preset_user_dir(), section);
    if (dir == juce::File())
        return name;
    // A name already taken gets a number in brackets: if "PAD" exists, the suggestion is "PAD
    // (2)". This is only a suggestion; write_section does not look for an existing file itself.
    return dir.getNonexistentChildFile (name, "", true).getFileName().toUpperCase();
}

void FreezeUix::save_section (const juce::String& section)
{
    // The name may arrive after the page is gone, so the callback holds it weakly. The
    // dynamic_cast gives null for a page that no longer exists, and nothing is written.
    juce::WeakReference<Receiver> weak (this);
    ask_for_name (section, suggest_name (section), [weak, section] (const juce::String& name) {
        if (auto* self = dynamic_cast<FreezeUix*> (weak.get()))
            self->write_section (section, name);
    });
}

void FreezeUix::ask_for_name (const juce::String& section, const juce::String& suggestion,
                              std::function<void (const juce::String&)> on_name)
{
    auto& ui = get_plugin_ui();
    AlertWindows::show_get_preset_name_window (section, name_prompt, suggestion, ui.getScreenBounds(),
                                               std::move (on_name), &ui);
}

bool FreezeUix::write_section (const juce::String& section, const juce::String& name)
{
    const auto dir = get_section_dir (TheVST::section_preset_user_dir(), section);
    const auto cleaned = FileHelper::validate_filename (name.toUpperCase(), "");
    const auto file = dir.getChildFile (cleaned);

    // Whatever was typed, the preset lands directly in the section's folder or nowhere.
    if (cleaned.isEmpty())
    {
        report_error (juce::String (save_failed) + ": " + name_needs);
        return false;
    }
    // getChildFile resolves separators and absolute paths, so a name with a path in it can point
    // outside `dir`. Comparing the parent folder catches that before anything is written.
    if (dir == juce::File() || file.getParentDirectory() != dir)
    {
        report_error (juce::String (save_failed) + ": \"" + name.trim() + "\" is no file name");
        return false;
    }

    // Cleared before the attempt so that the reason read below belongs to this save and not to an
    // earlier one.
    FileFailure::clear();
    if (! VTHelpers::save_as_file (get_crt_section_data (section), file))
    {
        const auto reason = FileFailure::last_for (file).reason();
        report_error (FileReason::message (juce::String (save_failed) + " as", file, reason));
        return false;
    }

    log_msg ("Saved section " + section + " as " + file.getFullPathName());
    return true;
}

// ---- Loading -----------------------------------------------------------------------------------

bool FreezeUix::load_section (const juce::File& folder, const juce::String& section, const juce::String& name)
{
    return load_section_file (folder.getChildFile (name), section);
}

// All checks that can fail come before the first signal and the transaction, so a missing or
// unreadable file changes nothing and each emitted "before" signal is followed by its "after".
bool FreezeUix::load_section_file (const juce::File& file, const juce::String& section)
{
    if (_model == nullptr)
        return false;

    if (! file.existsAsFile())
    {
        report_error ("Cant read section as the file " + file.getFullPathName() + " does not exist");
        return false;
    }

    bool ok = false;
    juce::String message;
    const auto preset = VTHelpers::read_from_file (file, juce::Identifier (get_state_name (section)), ok, message);
    if (! ok || ! preset.isValid())
    {
        report_error ("Cant read section as reading value tree failed. " + message);
        return false;
    }

    auto registry = _model->_param_registry;
    // A parameter counts only if the registry knows it and places it in this section, so values of
    // other sections in the file are ignored.
    const auto belongs = [&registry, &section] (const juce::String& id) {
        const auto param = registry != nullptr ? registry->get_param (id) : nullptr;
        return param != nullptr && param->description.section == section;
    };

    auto merged = _model->_apvts->copyState();
    // The section's values before the merge, kept because merge_section overwrites them in the
    // same tree. The loop below compares the two and writes only real changes.
    std::map<juce::String, juce::var> own_before;
    for (const auto& node : merged)
        if (node.getType() == ID::APVTS_PARAM && belongs (node[ID::PARAM_ID].toString()))
            own_before[node[ID::PARAM_ID].toString()] = node[ID::VALUE];

    merge_section (merged, preset, section, belongs);

    const auto name = preset_label (file);
    auto* history = _model->_undo_manager;

    // Only what the section owns is written, as one undo step: a load of the whole state would
    // rebuild every chain and source of the instance, and cut the notes that play.
    _model->sig_before_patch_load.emit();
    history->start_new_transaction ("Restored section " + section + " with " + name);
    {
        const ScopedStateLock lock (_model->_state_lock);

        // Only the values the file changed: a value read back from the tree may differ from the
        // parameter's own in its last bit.
        for (const auto& [id, before] : own_before)
        {
            const auto after = merged.getChildWithProperty (ID::PARAM_ID, id)[ID::VALUE];
            if (after == before)
                continue;
            const auto param = registry->get_param (id);
            // The tree holds the parameter's real value, while the parameter is set in the range 0
            // to 1, so the value is converted before it is compared and written.
            const auto target = param->value->convert_to_01 ((float) (double) after);
            if (param->value->get_value_01() != target)
                write_as_gesture (*param->value, target);
        }

        const auto merged_parts = merged.getChildWithName (ID::PARTS);
        auto live_parts = _model->_state->get_parts_tree();

        if (is_rozo_section (section))
        {
            const juce::Identifier own_set ("NMFSET_" + get_number (section));
            const auto incoming = merged_parts.getChildWithName (freeze_uix_detail::product_part);
            auto live = live_parts.getChildWithName (freeze_uix_detail::product_part);
            // An equal set is not written again, so it causes no tree change and no undo entry.
            if (live.isValid() && incoming.hasProperty (own_set) && ! (live[own_set] == incoming[own_set]))
                TreeEdit::set_property (live, own_set, incoming[own_set], history);
        }

        if (is_chain_section (section))
            replace_strip (live_parts.getChildWithName (get_strip_in_state (section)),
                           merged_parts.getChildWithName (get_strip_in_state (section)).createCopy());
    }
    // The inner scope has ended by now, so the state lock is released before the transaction
    // closes and listeners are told about the load.
    history->stop_transaction();
    _model->sig_after_patch_load.emit();
    return true;
}

// `live` is changed through the undo history; `incoming` must be a detached copy, since sanitize
// may alter it. An equal strip returns at once and keeps its running blocks.
void FreezeUix::replace_strip (juce::ValueTree live, juce::ValueTree incoming)
{
    if (! live.isValid() || ! incoming.isValid() || live.isEquivalentTo (incoming))
        return;

    // The strip vets what comes in as it vets a loaded state: blocks it does not offer and
    // duplicates go, blocks out of place move where they belong.
    auto* part = _model->_state->get_part (live.getType().toString());
    // Runs before any live change, so a strip that is refused leaves the current one untouched.
    if (part == nullptr || ! part->sanitize (incoming))
        return;

    auto* history = _model->_undo_manager;
    for (int i = 0; i < incoming.getNumProperties(); ++i)
    {
        const auto property = incoming.getPropertyName (i);
        if (property != ID::OBJECT_ID && ! (live[property] == incoming[property]))
            TreeEdit::set_property (live, property, incoming[property], history);
    }

    // The blocks go with their modulations, as when the user empties the strip.
    if (auto* strip = dynamic_cast<BlockStripState*> (part))
        strip->user_action_remove_all();
    // Removes whatever children are still there after the strip's own removal. Counting down keeps
    // the remaining indices valid as children go.
    for (int i = live.getNumChildren(); --i >= 0;)
        TreeEdit::remove_child (live, i, history);

    for (const auto& child : incoming)
        TreeEdit::append_child (live, child.createCopy(), history);
}

// ---- Listing for the menus ---------------------------------------------------------------------

juce::Array<juce::File> FreezeUix::list_section_presets (const juce::File& folder)
{
    return FileHelper::find_child_files (folder, false, false);
}

juce::String FreezeUix::preset_label (const juce::File& file)
{
    return file.getFileNameWithoutExtension().toUpperCase();
}

// Returns the number of presets added. Each item holds the page weakly and is bound to the section
// the menu was opened for, so a file from the shared folder loads into that section.
int FreezeUix::add_preset_items (juce::PopupMenu& menu, const juce::File& folder, const juce::String& section)
{
    const auto files = list_section_presets (folder);
    juce::WeakReference<Receiver> weak (this);
    for (const auto& file : files)
    {
        // The item holds the file itself: a name with an extension or in lower case loads too.
        menu.addItem (as_typed (preset_label (file)), [weak, file, section] {
            if (auto* self = dynamic_cast<FreezeUix*> (weak.get()))
                self->load_section_file (file, section);
        });
    }
    return files.size();
}

// ---- Section menus -----------------------------------------------------------------------------


bool FreezeUix::has_section_menu (const juce::String& section)
{
    return juce::StringArray { "OSC1", "OSC2", "ROZO1", "ROZO2", "FIL", "FX1", "FX2", "ARP" }.contains (section);
}

juce::PopupMenu FreezeUix::create_section_menu (const juce::String& section)
{
    juce::PopupMenu menu;
    if (! has_section_menu (section))
        return menu;

    // Items hold the page weakly: a menu may outlive it and then does nothing.
    juce::WeakReference<Receiver> weak (this);
    // Wraps an action so that it runs only if the page still exists when the item is picked. The
    // action gets the page as an argument and needs no `this` of its own.
    const auto with_page = [weak] (std::function<void (FreezeUix&)> fn) {
        return [weak, fn = std::move (fn)] {
            if (auto* self = dynamic_cast<FreezeUix*> (weak.get()))
                fn (*self);
        };
    };

    menu.addItem ("SAVE " + get_label (section) + " AS PRESET ... ",
                  with_page ([section] (FreezeUix& page) { page.save_section (section); }));
    menu.addSeparator();

    if (is_rozo_section (section))
    {
        const int osc = section.endsWith ("1") ? 1 : 2;
        menu.addItem ("RESET TRANSFORMERS", with_page ([osc] (FreezeUix& page) {
                          if (page._model != nullptr)
                              page._model->user_action_reset_cockpit (osc);
                      }));
    }
    else if (! section.startsWith ("ARP"))
    {
        menu.addItem ("REMOVE ALL MODULES", with_page ([section] (FreezeUix& page) { page.remove_all_modules (section); }));
    }

    // Factory presets come first, then the user's. A folder without presets adds no separator, so
    // the menu shows no empty group.
    for (const auto& base : { TheVST::section_preset_factory_dir(), TheVST::section_preset_user_dir() })
    {
        const auto folder = get_section_dir (base, section);
        if (list_section_presets (folder).isEmpty())
            continue;
        menu.addSeparator();
        add_preset_items (menu, folder, section);
    }

    menu.addSeparator();
    const auto user_folder = get_section_dir (TheVST::section_preset_user_dir(), section);
    juce::WeakReference<Receiver> page (this);
    // `this` may be used only after `page` has been found alive. The folder is created again at
    // the pick, as it may have been deleted while the menu was open.
    menu.addItem ("REVEAL DIR", [this, page, user_folder] {
        user_folder.createDirectory();
        if (page.get() != nullptr)
            reveal_or_report (user_folder);
    });
    return menu;
}

void FreezeUix::show_popup_for_section (const juce::String& section)
{
    if (! has_section_menu (section))
        return;
    auto menu = create_section_menu (section);
    show_popup (menu, nullptr, 1);
}

void FreezeUix::remove_all_modules (const juce::String& section)
{
    if (_model == nullptr)
        return;
    std::shared_ptr<BlockStripState> strip;
    if (section == "OSC1")
        strip = _model->_osc1_strip;
    else if (section == "FX1")
        strip = _model->_fx1_strip;
    else if (section == "FIL")
        strip = _model->_fil_strip;
    // Returns before a transaction is started, so nothing is opened in the undo history when there
    // is no strip to empty.
    if (strip == nullptr)
        return;

    auto* undo_manager = get_plugin_ui()._undo_manager;
    if (undo_manager != nullptr)
        undo_manager->start_new_transaction ("Reset section " + section);
    strip->user_action_remove_all();
    if (undo_manager != nullptr)
        undo_manager->stop_transaction();
}

// ---- Dice and random preset --------------------------------------------------------------------

void FreezeUix::init_respond_to_useractions()
{
    if (auto* random = get_as<Layoutable> ("random"))
        random->_observer._on_mouse_down.connect (this, [this] { load_random_preset(); });

    if (auto* dice = get_as<Layoutable> ("dice"))
    {
        dice->_observer._on_mouse_down.connect (this, [this] {
            _dice_held = true;
            // Zero makes the next timer tick roll at once instead of waiting out the rest of an
            // earlier interval.
            _dice_countdown = 0;
        });
        dice->_observer._on_mouse_up.connect (this, [this] { _dice_held = false; });
    }

    // Ties a widget to the section menu it opens. With `any_button` set, each mouse press opens
    // it; otherwise only a right click does, leaving the left click to the widget.
    struct Opener
    {
        const char* widget;
        bool any_button;
        const char* section;
    };
    static constexpr Opener openers[] = {
        { "osc1_burger", true, "OSC1" }, { "fx1_burger", true, "FX1" }, { "fil_burger", true, "FIL" },
        { "midi_btn", false, "ARP" },    { "osc1_btn", false, "OSC1" }, { "fx1_btn", false, "FX1" },
        { "fil_btn", false, "FIL" },
    };
    for (const auto& opener : openers)
    {
        auto* element = get_as<Layoutable> (opener.widget);
        // A layout need not hold every widget; a missing one is skipped and the others still get
        // their menus.
        if (element == nullptr)
            continue;
        const juce::String section (opener.section);
        auto& signal = opener.any_button ? element->_observer._on_mouse_down : element->_observer._on_right_mouse_down;
        signal.connect (this, [this, section] { show_popup_for_section (section); });
    }
}

void FreezeUix::timer_callback()
{
    auto* dice = get_as<Layoutable> ("dice");
    if (dice != nullptr)
        dice->set_grayed_out (false);

    if (! _dice_held)
        return;

    // The old value is tested after the new one is stored. With an interval of 3, a roll sets 3,
    // the next two ticks see 3 and 2 and return, and the third sees 1 and rolls: one roll each 3
    // ticks.
    const int countdown = _dice_countdown;
    _dice_countdown = countdown - 1;
    if (countdown > 1)
        return;

    // Grey until the next tick: a short flash per roll.
    if (dice != nullptr)
        dice->set_grayed_out (true);
    roll_dice();
    _dice_countdown = ticks_between_rolls;
}

// Changes roughly one in ten of the host parameters in this page's sections and returns how many
// were written. All writes of a roll share one undo step.
int FreezeUix::roll_dice()
{
    auto* registry = _model != nullptr ? _model->get_param_registry() : nullptr;
    if (registry == nullptr)
        return 0;

    auto* undo_manager = get_plugin_ui()._undo_manager;
    if (undo_manager != nullptr)
        undo_manager->start_new_transaction (dice_undo_name);

    // Must be read before the loop, which may itself switch the oscillator off.
    const bool oscillator_was_on = is_param_on ("osc1_active");
    int moved = 0;
    for (const auto& id : registry->get_all_host_param_ids())
    {
        const auto param = registry->get_param (id);
        if (param == nullptr || ! _sections.contains (param->description.section))
            continue;
        if (_random->nextFloat() >= 0.1f)
            continue;

        const auto& choices = param->description.choices;
        float value = 0.0f;
        if (! choices.isEmpty())
        {
            const int k = _random->nextInt (choices.size());
            // One choice has nowhere to go.
            if (choices.size() < 2)
                continue;
            // Spreads the choices evenly over 0 to 1: with 5 choices, k = 3 gives 3 / 4 = 0.75.
            // The size check above also keeps the divisor from being 0.
            value = (float) k / (float) (choices.size() - 1);
        }
        else
        {
            const bool fine = id.startsWith ("osc") && (id.endsWith ("_gain") || id.endsWith ("_pan"));
            const float amount = fine ? 0.1f : 0.3f;
            const float m = _random->nextFloat();
            const bool up = _random->nextBool();
            const float v = param->value->get_value_01();
            // Moves from the current value by up to `amount` and stays in range: 0.9 going up with
            // m = 0.5 and amount 0.3 gives 1.05, which is limited to 1.0.
            value = juce::jlimit (0.0f, 1.0f, up ? v + m * amount : v - m * amount);
        }
        write_as_gesture (*param->value, value);
        ++moved;
    }

    // A roll may switch the oscillator on, never off.
    if (oscillator_was_on && ! is_param_on ("osc1_active"))
        set_param_01 ("osc1_active", 1.0f);

    if (undo_manager != nullptr)
        undo_manager->stop_transaction();
    return moved;
}

bool FreezeUix::load_random_preset()
{
    if (_model == nullptr || _model->_preset_browser == nullptr)
        return false;

    // The pick comes from the presets the browser currently shows, so its filtering also limits
    // what can be loaded. The list must not be empty, as nextInt needs a range above 0.
    const auto shown = _model->_preset_browser->get_shown();
    if (shown.isEmpty())
    {
        TheLog::log_static_error ("Cant pick random preset - as there is no preset in the selection list!");
        return false;
    }

    const auto info = shown[_random->nextInt (shown.size())];
    if (! info.is_valid())
    {
        TheLog::log_static_error ("Cant pick random preset - the selected preset_info is invalid");
        return false;
    }
    // The list may be older than the folder, so the file is checked again just before loading.
    if (! info.file().existsAsFile())
    {
        TheLog::log_static_error ("Cant pick random preset - the selected preset file does not exist");
        return false;
    }

    log_msg ("Load random preset " + info.file().getFileName());
    load_preset (info.file());
    return true;
}

// Logs the text in any case and also shows it to the user when the processor has a message line.
void FreezeUix::report_error (const juce::String& text)
{
    TheLog::log_static_error (text);
    if (auto& line = get_plugin_ui()._processor._user_message)
        line->set_error_msg (text);
}

} // namespace tlvn
