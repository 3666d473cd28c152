/*
 * Wires a page's named widgets to the parameters of its plug-in instance and gives the page its
 * menus, messages and file actions. Widgets are looked up by name and parameters by id at the
 * moment of use, so a lookup that finds nothing usually ends the call quietly. Parameter writes
 * come together in write_as_gesture, and menus pass through show_popup, popup_options and
 * open_menu. Slots are connected with the page as their receiver, and the destructor cuts them.
 * Failures from programs started on the desktop can arrive long after the call, so those callbacks
 * hold copies and check that the page still lives.
 */
#include "the_editor/the_uix_base.h"

#include "core/desktop_actions.h"
#include "core/file_helper.h"
#include "core/file_reason.h"
#include "core/the_log.h"
#include "params/float_value.h"
#include "params/param_registry.h"
#include "params/plugin_param.h"
#include "the_editor/the_ui.h"
#include "the_plugin/the_model.h"
#include "ui_kit/plugin_ui.h"
#include "ui_kit/slider_values_displayer.h"
#include "widgets/buttons/text_toggle_button.h"
#include "widgets/labeled_slider.h"
#include "widgets/text_label.h"

namespace tlvn
{

namespace the_uix_base_detail
{
namespace
{
// Accepts a null editor because it runs in the constructor's initialiser list, before the
// assertion in the body. The cast gives null when the processor holds another kind of model, so
// users of _model have to test it.
TheModel* model_of (PluginUi* ui)
{
    if (ui == nullptr)
        return nullptr;
    // The processor's pointer is not kept: the model outlives every editor of its instance.
    return dynamic_cast<TheModel*> (ui->_processor.get_model().get());
}
} // namespace
} // namespace the_uix_base_detail

TheUixBase::TheUixBase (TheUi* editor)
    : _editor (editor)
    , _model (the_uix_base_detail::model_of (editor))
    , _ui (editor)
{
    // Checked in debug builds only. Methods such as get_uikit and popup_options use _ui without a
    // test, so a page needs a real editor for its whole life.
    jassert (_ui != nullptr);
}

TheUixBase::~TheUixBase()
{
    // Slots capture this and reach members of this class, so they are cut here, before the members
    // and the base classes are destroyed.
    unlink_from_all();
}

UiKit* TheUixBase::get_uikit()
{
    return &_ui->_uikit;
}

// ---- Slider values ---------------------------------------------------------------------------

void TheUixBase::show_value_when_moving (const juce::String& slider)
{
    if (auto* cell = get_as<LabeledSlider> (slider); cell != nullptr && cell->label != nullptr)
        SliderValuesDisplayer::enable (this, cell);
}

void TheUixBase::show_value_when_moving (const juce::String& slider, std::function<juce::String (float)> to_text)
{
    if (auto* cell = get_as<LabeledSlider> (slider); cell != nullptr && cell->label != nullptr)
        SliderValuesDisplayer::enable (this, cell, std::move (to_text));
}

void TheUixBase::show_value_always (const juce::String& slider, const juce::String& prefix, const juce::String& suffix)
{
    if (auto* cell = get_as<LabeledSlider> (slider))
        SliderValuesDisplayer::show_always (this, cell, prefix, suffix);
}

// ---- Colours and layout options --------------------------------------------------------------

void TheUixBase::set_text_clr (const juce::String& label, const juce::String& colour)
{
    if (auto* text_label = get_as<TextLabel> (label))
    {
        text_label->_text_clr = NamedColour (colour);
        text_label->repaint();
    }
}

void TheUixBase::set_btn_off_clr (const juce::String& button, const juce::String& colour)
{
    auto* toggle = get_as<TextToggleButton> (button);
    if (toggle == nullptr || toggle->_off_clr._name == colour)
        return;

    toggle->_off_clr = NamedColour (colour);
    toggle->repaint();
}

void TheUixBase::set_named_param (const juce::String& widget, const juce::String& key, const juce::String& value)
{
    auto* element = get_as<Layoutable> (widget);
    // A false result stops here, so a page may set the same option repeatedly without paying for a
    // new layout each time.
    if (element == nullptr || ! element->_named_strings.set_value (key, value))
        return;

    // The order the layout reader applies options in.
    element->update_accessibility();
    element->updated_named_params();
    element->update_layout();
    element->get_component().repaint();
}

void TheUixBase::set_tooltip (const juce::String& widget, const juce::String& text)
{
    set_named_param (widget, "tooltip", text);
}

// ---- Menus -----------------------------------------------------------------------------------

void TheUixBase::connect_posted (Signal<>& signal, std::function<void()> fn)
{
    // Two steps: the signal calls the outer lambda, which only posts fn for later. fn is copied
    // rather than moved because the signal can fire again, and the page is handed to both steps so
    // that its end cancels either.
    signal.connect (this, [this, fn] { post_while_alive (this, fn); });
}

void TheUixBase::show_popup (juce::PopupMenu& menu, const juce::String& anchor, int min_columns)
{
    // Both branches have the type juce::Component*, so this picks the other overload and does not
    // call itself. An empty name and an unknown one arrive there as null alike.
    show_popup (menu, anchor.isEmpty() ? nullptr : get_as<juce::Component> (anchor), min_columns);
}

void TheUixBase::show_popup (juce::PopupMenu& menu, juce::Component* anchor, int min_columns)
{
    // Has to come before the new menu opens, or it would dismiss that one too.
    juce::PopupMenu::dismissAllActiveMenus();
    open_menu (menu, popup_options (anchor, min_columns));
}

juce::PopupMenu::Options TheUixBase::popup_options (juce::Component* anchor, int min_columns) const
{
    // Whole-number division: an editor 700 pixels high gives items of 23. Each with... call
    // returns a changed copy, so this shared part stays as it is and the two returns below extend
    // it.
    const auto options = juce::PopupMenu::Options()
                             .withStandardItemHeight (_ui->getHeight() / 30)
                             .withDeletionCheck (*_ui)
                             .withMinimumNumColumns (min_columns);

    if (anchor != nullptr)
        return options.withTargetComponent (anchor);

    const auto mouse = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition().roundToInt();
    // The order matters: withTargetComponent also sets the target area to the component's bounds,
    // and the second call then replaces that area with an empty rectangle at the pointer.
    return options.withTargetComponent (_ui).withTargetScreenArea (juce::Rectangle<int>().withPosition (mouse));
}

void TheUixBase::open_menu (juce::PopupMenu& menu, const juce::PopupMenu::Options& options)
{
    // Returns while the menu is still open. Callers may pass a local menu, so an override that
    // needs it after this call has to keep a copy.
    menu.showMenuAsync (options);
}

void TheUixBase::add_slider_context_menu_on_right_mouse_down (const juce::String& slider, juce::Component* anchor,
                                                              const juce::StringArray& labels,
                                                              const juce::Array<float>& values, int min_columns)
{
    // Label and value are paired by index: with labels "Low", "High" and values 0, 12, picking
    // "High" writes the ranged value 12.
    if (labels.size() != values.size())
        return;

    auto* cell = get_as<LabeledSlider> (slider);
    if (cell == nullptr || cell->_bound_param == nullptr)
        return;

    // The items hold the parameter and the instance's undo manager, both of which outlive the
    // editor; the anchor is looked at only while the page, and so the editor, lives.
    auto param = cell->_bound_param;
    auto* undo_manager = _ui->_undo_manager;
    juce::Component::SafePointer<juce::Component> anchor_ptr (anchor);
    // A SafePointer reads null both when there was no anchor and when the anchor has been deleted.
    // This flag tells them apart: the first opens the menu at the mouse, the second opens none.
    const bool has_anchor = anchor != nullptr;

    cell->_observer._on_right_mouse_down.connect_async (this, [this, param, undo_manager, labels, values,
                                                                  anchor_ptr, has_anchor, min_columns] {
        juce::PopupMenu menu;
        for (int i = 0; i < labels.size(); ++i)
        {
            const float ranged = values[i];
            // The action captures no page pointer, which is why write_as_undo_step is static and
            // takes the undo manager as an argument.
            menu.addItem (labels[i], [param, undo_manager, ranged] {
                write_as_undo_step (undo_manager, "Set value for param " + param->description.short_name, *param,
                                    ranged);
            });
        }

        // An anchor that went meanwhile is no reason to open the menu elsewhere.
        if (has_anchor && anchor_ptr == nullptr)
            return;
        show_popup (menu, anchor_ptr.getComponent(), min_columns);
    });
}

// ---- Parameters ------------------------------------------------------------------------------

std::shared_ptr<PluginParam> TheUixBase::find_param (const juce::String& id) const
{
    // A missing model, a missing registry and an unknown id all end as null with a log line. The
    // line is written on every call, so polling with a wrong id fills the log.
    auto* registry = _model != nullptr ? _model->get_param_registry() : nullptr;
    auto param = registry != nullptr ? registry->get_param (id) : nullptr;
    if (param == nullptr)
        TheLog::log_static_error ("Page asks for an unknown parameter: param_id=" + id);
    return param;
}

// Does not clamp: callers bring value_01 into 0..1 first, set_param_01 by limiting it and the
// ranged writers through convert_to_01.
void TheUixBase::write_as_gesture (FloatValue& value, float value_01)
{
    value.begin_gesture();
    value.set_value_01_as_part_of_gesture (value_01);
    value.end_gesture();
}

void TheUixBase::write_as_undo_step (TlvnUndoManager* undo_manager, const juce::String& undo_name,
                                     PluginParam& param, float ranged)
{
    // The transaction opens before the gesture and closes after it, so the whole write falls
    // inside one named step.
    if (undo_manager != nullptr)
        undo_manager->start_new_transaction (undo_name);
    write_as_gesture (*param.value, param.value->convert_to_01 (ranged));
    if (undo_manager != nullptr)
        undo_manager->stop_transaction();
}

void TheUixBase::on_param_change (const juce::String& id, std::function<void()> fn)
{
    // The new value is dropped and fn takes none. Since the call is delivered later, fn should
    // read the parameter itself and then sees its value at that moment.
    if (auto param = find_param (id))
        param->value->_on_value01_changed.connect_async (this, [fn = std::move (fn)] (float) { fn(); });
}

bool TheUixBase::is_param_on (const juce::String& id)
{
    // Exactly 0.5 counts as off, and is_param_off and _update_grayed_out draw the same line. An
    // unknown id gives false here and in is_param_off, so neither is simply the negation of the
    // other.
    const auto param = find_param (id);
    return param != nullptr && param->value->get_value_01() > 0.5f;
}

bool TheUixBase::is_param_off (const juce::String& id)
{
    // An unknown id is neither on nor off: no caller greys or switches anything for it.
    const auto param = find_param (id);
    return param != nullptr && ! (param->value->get_value_01() > 0.5f);
}

float TheUixBase::get_param_value_ranged (const juce::String& id)
{
    const auto param = find_param (id);
    // The 0 for an unknown id can't be told from a real value of 0.
    return param != nullptr ? param->value->get_ranged_value() : 0.0f;
}

void TheUixBase::set_param_ranged (const juce::String& id, float ranged)
{
    if (auto param = find_param (id))
        write_as_gesture (*param->value, param->value->convert_to_01 (ranged));
}

void TheUixBase::set_param_01 (const juce::String& id, float value_01)
{
    if (auto param = find_param (id))
        write_as_gesture (*param->value, juce::jlimit (0.0f, 1.0f, value_01));
}

void TheUixBase::connect_on_off (const juce::String& param_id, const juce::String& widget)
{
    // Tested before the parameter, so a layout without this widget causes no log line.
    if (get_as<juce::Component> (widget) == nullptr)
        return;

    auto param = find_param (param_id);
    if (param == nullptr)
        return;

    // The slot keeps names, not pointers, so after a layout rebuild it finds the new widget.
    param->value->_on_value01_changed.connect_async (this, [this, param_id, widget] (float) {
        _update_grayed_out (param_id, widget);
    });
    // The signal reports changes only; this call sets the state the widget starts with.
    _update_grayed_out (param_id, widget);
}

void TheUixBase::_update_grayed_out (const juce::String& param_id, const juce::String& widget)
{
    auto* element = get_as<Layoutable> (widget);
    if (element == nullptr)
        return;

    if (auto param = find_param (param_id))
        element->set_grayed_out (! (param->value->get_value_01() > 0.5f));
}

// ---- Files and messages ----------------------------------------------------------------------

bool TheUixBase::is_audio (const juce::StringArray& files)
{
    const juce::String first = files.isEmpty() ? juce::String() : files[0];
    // An empty drop becomes an empty string, which is no absolute path and ends here. The test
    // also keeps relative text away from juce::File, which expects a full path.
    if (! juce::File::isAbsolutePath (first))
        return false;

    const juce::File file (first);
    // Only the first file decides, and by its extension, not its content. A folder named
    // "loop.wav" fails existsAsFile.
    return file.existsAsFile() && FileHelper::has_audio_format_extension (file);
}

bool TheUixBase::solo_keys_or_button_held()
{
    const auto keys = juce::ModifierKeys::currentModifiers;
    const auto mouse = juce::Desktop::getInstance().getMainMouseSource().getCurrentModifiers();
    const auto held = [] (juce::ModifierKeys m) {
        return m.isShiftDown() || m.isCtrlDown() || m.isAltDown() || m.isCommandDown();
    };
    return mouse.isRightButtonDown() || held (keys) || held (mouse);
}

void TheUixBase::log_msg (const juce::String& text)
{
    _ui->log (text);
}

void TheUixBase::set_user_err_msg (const juce::String& text)
{
    _ui->set_user_err_msg (text);
}

void TheUixBase::reveal_reporting (const juce::File& target, FailureReport report)
{
    // Only an existing file is replaced by its parent: "/a/b.wav" gives "/a", while a missing
    // "/a/c" stays "/a/c". This serves the message; reveal still gets the target itself.
    const auto shown = target.isDirectory() || ! target.exists() ? target : target.getParentDirectory();
    // Holds copies because it may run after this function has returned.
    const auto failed = [report, shown] (int exit_code) {
        report (FileReason::message ("Can't show the folder", shown, DesktopActions::reason_for_exit_code (exit_code)));
    };
    // True means that a program was started, and a later failure then comes through failed. False
    // means that nothing started, and the report is made below.
    if (DesktopActions::reveal (target, failed))
        return;
    // Called missing only when the parent is gone as well: for "/a/c" with "/a" present the reason
    // is no_opener.
    const bool missing = ! shown.isDirectory() && ! shown.getParentDirectory().isDirectory();
    report (FileReason::message ("Can't show the folder", shown, missing ? "the folder is missing" : no_opener));
}

void TheUixBase::open_file_reporting (const juce::File& file, const juce::String& what, FailureReport report)
{
    const auto can_not_open = "Can't open " + what;
    // Checked first so that a missing file is named as the reason and no program is started for
    // it.
    if (! file.existsAsFile())
    {
        report (FileReason::message (can_not_open, file, "the file is missing"));
        return;
    }
    const auto failed = [report, can_not_open, file] (int exit_code) {
        report (FileReason::message (can_not_open, file, DesktopActions::reason_for_exit_code (exit_code)));
    };
    if (! DesktopActions::open_file (file, failed))
        report (FileReason::message (can_not_open, file, no_opener));
}

void TheUixBase::reveal_or_report (const juce::File& target)
{
    // The callback can come after the page has gone, so this is used only once the weak reference
    // proves to be alive.
    juce::WeakReference<Receiver> page (this);
    reveal_reporting (target, [this, page] (const juce::String& message) {
        if (page.get() != nullptr)
            set_user_err_msg (message);
    });
}

void TheUixBase::open_url_or_report (const juce::String& url)
{
    // Shared by the immediate and the late failure so that both read the same; it copies url
    // because the late one outlasts this call.
    const auto can_not_open = [url] (const juce::String& why) { return "Can't open the address \"" + url + "\": " + why; };
    juce::WeakReference<Receiver> page (this);
    const auto failed = [this, page, can_not_open] (int exit_code) {
        if (page.get() != nullptr)
            set_user_err_msg (can_not_open (DesktopActions::reason_for_exit_code (exit_code)));
    };
    // The page is certainly alive here, so no check is needed. The address is examined only after
    // a failure, to choose between the two reasons.
    if (! DesktopActions::open_url (url, failed))
        set_user_err_msg (can_not_open (DesktopActions::is_openable_url (url) ? juce::String (no_opener) : "it is no web address"));
}

void TheUixBase::set_user_info_msg (const juce::String& text)
{
    _ui->set_user_info_msg (text);
}

} // namespace tlvn
