/*
 * Serves several small, separate parts of the editor: version label, message line, preset notes,
 * tooltip switch, logo, panic button, MPE display and the field that drags out the last played
 * notes. User actions arrive through connected slots, while timer_callback polls what the widgets
 * must follow. Notes travel both ways, from the patch to the field on a change signal and back
 * when the field loses focus. A drag runs from drag_last_notes through a free file name, the
 * trimmed length and the wav writer to the external drag. The members countdown, wave_available
 * and wave_refresh carry state from one tick to the next.
 */
#include "the_editor/header/other_uix.h"

#include "blocks/block_chain.h"
#include "core/desktop_actions.h"
#include "core/file_helper.h"
#include "core/the_vst.h"
#include "modulation/mod_src_provider.h"
#include "presets/markov_names.h"
#include "state/ids.h"
#include "state/the_state.h"
#include "the_editor/dialogs/save_preset_dialog.h"
#include "the_editor/the_ui.h"
#include "the_plugin/the_model.h"
#include "the_plugin/the_plugin_state.h"
#include "ui_kit/external_drag.h"
#include "ui_kit/tabbed_layout.h"
#include "widgets/buttons/text_toggle_button.h"
#include "widgets/message_lines.h"
#include "widgets/meters/mpe_widget.h"
#include "widgets/text_edit.h"
#include "widgets/text_label.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace tlvn
{

OtherUix::OtherUix (TheUi* editor)
    : TheUixBase (editor)
    , _inactivity (*editor)
{
    _inactivity.setDelay (5000);
    _inactivity.addListener (this);
}

OtherUix::~OtherUix()
{
    // Leaves the listener list first, so no inactivity call reaches a page that is being
    // destroyed.
    _inactivity.removeListener (this);
    unlink_from_all();
}

void OtherUix::init_the_ui()
{
    if (auto* label = get_as<TextLabel> ("version"))
        label->set_text (version);
    if (auto* line = get_as<UserMessageWidget> ("user_message"))
        line->bind (_editor->_processor._user_message);
    set_preset_notes_from_state_in_ui();
}

void OtherUix::init_respond_to_pluginstate()
{
    connect_on_off ("mono_mode", "legato_layout");
    connect_on_off ("porta_mode", "porta_layout");
    connect_on_off ("porta_mode", "leg_time");
    if (_model != nullptr && _model->_plugin_state != nullptr)
        _model->_plugin_state->preset_notes_changed.connect (this, [this] { set_preset_notes_from_state_in_ui(); });
}

void OtherUix::init_respond_to_ui_state()
{
    // The text is stored when the field loses focus, so typing alone does not write to the patch.
    if (auto* notes = get_as<TextEdit> ("preset_notes"))
        notes->_on_focus_lost.connect (this, [this] (juce::String text) {
            log_msg ("preset notes text editor lost focus");
            store_notes (text);
        });
}

void OtherUix::init_respond_to_useractions()
{
    if (auto* button = get_as<TextToggleButton> ("tooltips_on"))
        button->on_new_state.connect (this, [this] (bool on) { toggle_tooltips (on); });
    if (auto* logo = get_as<Layoutable> ("tlvn_logo"))
        logo->_observer._on_mouse_down.connect_async (this, [this] { open_web_site(); });
    if (auto* button = get_as<Layoutable> ("panic"))
        button->_observer._on_mouse_down.connect_async (this, [this] { panic(); });
    if (auto* field = get_as<Layoutable> ("wave_drag"))
    {
        // Both presses are posted, so writing the file or opening the menu starts after the mouse
        // event has been handled.
        field->_observer._on_left_mouse_down.connect_async (this, [this] { drag_last_notes(); });
        field->_observer._on_right_mouse_down.connect_async (this, [this] {
            auto menu = make_drag_field_menu();
            show_popup (menu, juce::String(), 1);
        });
    }
}

void OtherUix::set_preset_notes_from_state_in_ui()
{
    if (_model == nullptr || _model->_plugin_state == nullptr)
        return;
    const auto notes = ThePluginState::get_preset_notes (_model->_plugin_state->get_value_tree());
    // Equal text is left alone, so notes that were just stored from this field do not reset it
    // when the change signal comes back.
    if (auto* field = get_as<TextEdit> ("preset_notes"); field != nullptr && field->getText() != notes)
        field->setText (notes, true);
}

void OtherUix::store_notes (const juce::String& text)
{
    log_msg ("set preset notes " + text);
    if (_model != nullptr && _model->_plugin_state != nullptr)
        _model->_plugin_state->set_preset_notes (text, true);
}

void OtherUix::toggle_tooltips (bool on)
{
    log_msg (juce::String ("toggle tooltips tooltips_on=") + (on ? "true" : "false"));
    auto& settings = _editor->_processor._settings;
    settings.setValue (ID::SHOW_TOOLTIPS.toString(), on);
    // A failed save is only reported; the new value stays in the settings object.
    if (! settings.save_if_needed())
        set_user_err_msg ("Can't save the settings file " + SettingsFile::get_file().getFullPathName());
    // Makes the next timer tick read the setting back into the button instead of waiting for the
    // count to run out.
    countdown = -1;
}

void OtherUix::open_web_site()
{
    log_msg ("tlvn-logo clicked");
    open_url_or_report (TheVST::_company_url);
}

void OtherUix::panic()
{
    log_msg ("PANIC btn clicked");
    if (_model == nullptr)
        return;
    _model->panic();
    if (auto* display = get_as<MPEWidget> ("mpe_display"))
        display->clear();

    // The model's panic runs three times: at once, after 100 ms and after 200 ms. The page may be
    // closed by then, so the weak reference is tested before _model is read.
    juce::WeakReference<Receiver> self (this);
    for (int delay : { 100, 200 })
        juce::Timer::callAfterDelay (delay, [self, this] {
            if (self.get() != nullptr && _model != nullptr)
                _model->panic();
        });
}

void OtherUix::timer_callback()
{
    // The test uses the value before the decrement. After a reset to 10, ten ticks compare 10 down
    // to 1 and skip the block, and the eleventh compares 0 and enters it.
    if (countdown-- < 1)
    {
        // Set without a notification, so this refresh is not taken for a click by the user.
        if (auto* button = get_as<juce::Button> ("tooltips_on"))
            button->setToggleState (_editor->_processor._settings.get_bool (ID::SHOW_TOOLTIPS.toString()),
                                    juce::dontSendNotification);
        countdown = 10;
        update_mpe_margins();
    }

    if (_model != nullptr && _model->_fx1_chain != nullptr)
        if (auto* section = get_as<Layoutable> ("fx1_send_lo"))
        {
            // The sequence is fetched once, so both tests look at the same one; a missing sequence
            // counts as empty. The section is touched only when its greying has to change, as this
            // runs on every tick.
            const auto sequence = _model->_fx1_chain->get_latest_sequence();
            const bool empty = sequence == nullptr || sequence->size() == 0;
            if (section->_grayed_out != empty)
                section->set_grayed_out (empty);
        }

    update_drag_field();
}

void OtherUix::update_mpe_margins()
{
    auto* tabs = get_as<TabbedLayout> ("mod_tab");
    auto* display = get_as<MPEWidget> ("mpe_display");
    if (tabs == nullptr || display == nullptr || _model == nullptr)
        return;

    bool keytrack = false;
    const auto source = tabs->getCurrentTabName();
    if (source != "NOSRC" && _model->_mod_src_provider != nullptr)
        if (auto found = _model->_mod_src_provider->get_mod_src (source))
            keytrack = found->get_type() == "KEYTRACK";

    // The display gets margins of 0.04 and 0.15 only while the page shown in "mod_tab" is a source
    // of type "KEYTRACK"; otherwise both are 0.
    const float left = keytrack ? 0.04f : 0.0f, right = keytrack ? 0.15f : 0.0f;
    // Exact comparison works because the hints are set from these same constants. The parent is
    // laid out again only when a margin changes.
    if (display->_hints.L != left || display->_hints.R != right)
    {
        display->_hints.L = left;
        display->_hints.R = right;
        if (auto* parent = Layoutable::as_element (display->getParentComponent()))
            parent->update_layout();
    }
}

bool OtherUix::recording_available() const
{
    if (_model == nullptr)
        return false;
    return _model->_last_note_grabber.has_recording();
}

void OtherUix::update_drag_field()
{
    const bool available = recording_available();
    // Called on every tick, so it returns early unless availability has flipped or wave_refresh
    // asks for the colours and tooltip to be set again.
    if (available == wave_available && ! wave_refresh)
        return;
    const juce::String colour = available ? "acc_2" : "shade4";
    set_named_param ("wave_drag", "off_clr", colour);
    set_named_param ("wave_drag", "on_clr", colour);
    wave_available = available;
    set_tooltip ("wave_drag", available ? "Drag from here to get the last played note(s) as wav file"
                                        : "After you played a note you can drag from here a wav file of the last played note(s)");
    wave_refresh = false;
}

juce::PopupMenu OtherUix::make_drag_field_menu()
{
    juce::PopupMenu menu;
    juce::WeakReference<Receiver> page (this);
    // The folder is created even if the page has gone; only the reveal needs the page, hence the
    // test just before it.
    menu.addItem ("REVEAL RENDERS DIR", [this, page] {
        const auto folder = TheVST::get_rendered_sounds_dir();
        folder.createDirectory();
        if (page.get() != nullptr)
            reveal_or_report (folder);
    });
    return menu;
}

juce::File OtherUix::wav_file_for (const juce::String& patch_name, const juce::File& folder)
{
    const auto name = FileHelper::validate_filename (patch_name, "PATCH");
    auto file = folder.getChildFile (name + "_.wav");
    // For a patch "Bass" the names tried are "Bass_.wav", "Bass_2.wav", "Bass_3.wav" and so on
    // until one is free, so earlier recordings are not overwritten.
    for (int n = 2; file.exists(); ++n)
        file = folder.getChildFile (name + "_" + juce::String (n) + ".wav");
    return file;
}

int OtherUix::trimmed_length (const StereoBuffer& buffer, int count)
{
    // Clamping keeps count - 1 inside the buffer. A sample is cut only when both channels are at
    // or below the silence level: with count 1000 and the last 200 samples quiet on both sides,
    // 800 remain.
    count = juce::jlimit (0, buffer.length, count);
    while (count > 0 && std::abs (buffer.channels[0][count - 1]) <= silence
           && std::abs (buffer.channels[1][count - 1]) <= silence)
        --count;
    // A wholly silent recording still gets a short length, limited to what the buffer holds,
    // instead of zero samples.
    return count > 0 ? count : juce::jmin (silent_recording_samples, buffer.length);
}

bool OtherUix::write_wav (const StereoBuffer& buffer, int count, double rate, const juce::File& file)
{
    auto stream = std::make_unique<juce::FileOutputStream> (file, 16384);
    if (! stream->openedOk())
        return false;
    juce::WavAudioFormat format;
    // Two channels at 24 bits. If no writer can be made, the stream still belongs to the
    // unique_ptr, which closes it on return.
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), rate, 2, 24, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release(); // the writer owns it now
    const float* channels[] = { buffer.channels[0], buffer.channels[1] };
    // The writer completes the wav header when it is destroyed, so the file is ready only once
    // this method has returned.
    return writer->writeFromFloatArrays (channels, 2, count);
}

juce::File OtherUix::drag_last_notes()
{
    if (_model == nullptr || ! recording_available())
        return {};

    int count = 0;
    double rate = 0.0;
    // Fills count and rate along with the buffer; the result is checked again below, although a
    // recording was reported as available.
    const auto recording = _model->_last_note_grabber.get_recording (count, rate);
    log_msg ("Try to initiate wave-drag patch_name=" + _model->_state->get_patch_name());

    const auto folder = TheVST::get_rendered_sounds_dir();
    if (! folder.createDirectory())
    {
        set_user_err_msg ("Can't create the folder " + folder.getFullPathName());
        return {};
    }
    const auto file = wav_file_for (_model->_state->get_patch_name(), folder);

    if (recording == nullptr || count < 1 || recording->length < 1)
        set_user_err_msg ("Cant write recording to file as there is no recording!");
    else if (write_wav (*recording, trimmed_length (*recording, count), rate, file))
        log_msg ("Wrote last rendered sound to " + file.getFullPathName());
    else
        file.deleteFile();

    // The name was free when it was chosen, so a file found here comes from this call. The case
    // without a recording ends here too, with an empty File as the result.
    if (! file.existsAsFile())
    {
        set_user_err_msg ("Cant initiate drag as file does not exist " + file.getFullPathName());
        return {};
    }
    ExternalFileDrag::start (juce::StringArray (file.getFullPathName()), true, get_as<juce::Component> ("wave_drag"));
    return file;
}

juce::PopupMenu OtherUix::get_new_name_popup (std::function<void (juce::String)> on_name)
{
    // The generator is trained afresh for each menu, and on_name is copied into the callback
    // because a pick comes after this method has returned.
    MarkovNames names;
    names.train_raw (MarkovNames::training_phrases());
    return SavePresetDialog::make_name_menu (names, [on_name] (const juce::String& name) { on_name (name); });
}

} // namespace tlvn
