/*
 * Carries an audio file to a resynthesis oscillator's sample and keeps the page's views, menus and
 * modulations tied to it. A drop or a chooser's answer goes through `decompose`, a short delay and
 * `run_decomposition` to the model's job; two callbacks bring the result back, and
 * `apply_resynthesis` writes it to the plug-in state. The Rozo views are not redrawn on that path:
 * `set_osc1_rozo` runs at start and whenever the model signals a changed sample. Edits made here
 * directly are bracketed by an undo transaction where an undo manager exists, and are made without
 * one otherwise. Callbacks that can outlive the page hold a weak reference to it and test that
 * before using `this`.
 */
#include "the_editor/sound_pages/osc_uix.h"

#include "core/file_helper.h"
#include "core/file_reason.h"
#include "core/the_log.h"
#include "core/the_vst.h"
#include "core/to_string.h"
#include "modulation/mod_strip_state.h"
#include "modulation/modulation_registry.h"
#include "resynth/decomposer_widget.h"
#include "resynth/nmf_set.h"
#include "state/ids.h"
#include "state/tlvn_undo_manager.h"
#include "the_editor/dialogs/file_chooser_seam.h"
#include "the_editor/header/main_tab_uix.h"
#include "the_editor/the_ui.h"
#include "the_plugin/the_model.h"
#include "the_plugin/the_plugin_state.h"
#include "the_plugin/the_synth.h"
#include "ui_kit/file_drop_layout.h"
#include "ui_kit/named_colour.h"
#include "widgets/labeled_slider.h"
#include "widgets/meters/rozo_display.h"
#include "widgets/meters/rozo_pos_display.h"
#include "widgets/slider_styles/symbol_styles.h"

namespace tlvn
{

namespace osc_uix_detail
{
namespace
{

// Builds parameter ids and the drop zone's widget name alike: (1, "_pos") gives "osc1_pos" and (1,
// "_layout") gives "osc1_layout".
juce::String param_of (int osc, const char* suffix)
{
    return "osc" + juce::String (osc) + suffix;
}

/** A colour of the table in the mode the editor shows now. */
juce::Colour colour_of (const juce::String& name)
{
    // The contrast mode is read on each call, so the result is a snapshot: a colour already handed
    // to a window does not follow a later change of mode.
    const auto& registry = ColourRegistry::the_registry();
    return registry.is_high_contrast_mode() ? registry._get_high_contrast_mode_clr (name) : registry._get_clr (name);
}

} // namespace
} // namespace osc_uix_detail

// The last eight entries repeat the first eight with the sign turned, in the same order: "1/3" at
// index 0 pairs with "-1/3" at index 8. The size is fixed at 16 here and in the header; with fewer
// initialisers the remaining entries would have a null label and the value 0.
const std::array<OscUix::NamedValue, 16> OscUix::fm_ratios { {
    { "1/3", 1.0f / 3.0f },
    { "1/2", 0.5f },
    { "2/3", 2.0f / 3.0f },
    { "1", 1.0f },
    { "2", 2.0f },
    { "2.5", 2.5f },
    { "3", 3.0f },
    { "4", 4.0f },
    { "-1/3", -1.0f / 3.0f },
    { "-1/2", -0.5f },
    { "-2/3", -2.0f / 3.0f },
    { "-1", -1.0f },
    { "-2", -2.0f },
    { "-2.5", -2.5f },
    { "-3", -3.0f },
    { "-4", -4.0f },
} };

// Frequencies in Hz of one equal-tempered octave around A = 440, rounded to two decimals: C lies
// nine semitones below A, so 440 * 2^(-9/12) gives 261.63.
const std::array<OscUix::NamedValue, 12> OscUix::reference_pitches { {
    { "C", 261.63f },
    { "C#/Db", 277.18f },
    { "D", 293.66f },
    { "D#/Eb", 311.13f },
    { "E", 329.63f },
    { "F", 349.23f },
    { "F#Gb", 369.99f },
    { "G", 392.00f },
    { "G#/Ab", 415.30f },
    { "A", 440.00f },
    { "A#/Bb", 466.16f },
    { "B", 493.88f },
} };

OscUix::OscUix (TheUi* editor)
    : TheUixBase (editor)
{
}

OscUix::~OscUix()
{
    // The connected handlers capture a bare `this` and mostly test nothing before using it, so the
    // links have to go before the page's members do.
    unlink_from_all();
}

void OscUix::init_respond_to_pluginstate()
{
    if (_model == nullptr)
        return;
    // The handler is given no oscillator number, so each signal rebuilds the views of oscillator 1
    // from whatever set the model holds at that moment.
    _model->_on_sample_changed.connect (this, [this] { set_osc1_rozo(); });
}

void OscUix::init_respond_to_useractions()
{
    // Only oscillator 1 is wired, although the zone, menu and run methods take the oscillator as
    // an argument.
    init_wave_drop (1);

    juce::StringArray labels;
    juce::Array<float> values;
    for (const auto& ratio : fm_ratios)
    {
        labels.add (ratio.label);
        values.add (ratio.value);
    }
    // Labels and values are matched by index, which is why one loop fills both arrays; an entry
    // added to just one of them would shift every later ratio under a wrong label.
    add_slider_context_menu_on_right_mouse_down ("osc1_p5", nullptr, labels, values, 2);

    if (auto* fork = get_as<Layoutable> ("fork1"))
        fork->_observer._on_mouse_down.connect_async (this, [this] {
            auto menu = make_reference_pitch_menu (1);
            show_popup (menu, (juce::Component*) nullptr, 1);
        });
}

void OscUix::init_the_ui()
{
    set_osc1_rozo();

    // The script builds the grain-mode choice shown; an editor that opens on no sample, or on
    // one that is not valid, has no grains to choose a mode of.
    const auto set = _model != nullptr ? _model->_nmf_set_1 : nullptr;
    // `set_osc1_rozo` returns early in exactly this case and so leaves the choice's visibility
    // alone. With a valid set it has already shown or hidden the choice, and nothing is left to do
    // here.
    if (set == nullptr || ! set->is_valid())
        if (auto* grain_mode = get_as<juce::Component> ("osc1_i2_mode"))
            grain_mode->setVisible (false);
    show_value_always ("osc1_oct", "OCT", "");
    // The position's symbol turns twice over its range, so its angle alone does not say where
    // playback reads while the user drags it.
    show_value_when_moving ("osc1_pos");
}

// ---- The Rozo views ---------------------------------------------------------------------------

void OscUix::set_osc1_rozo()
{
    if (_model == nullptr)
        return;
    const auto set = _model->_nmf_set_1;
    if (set == nullptr || ! set->is_valid())
        return;

    // The presence of a grain set is the single test behind the display mode, the ring colour and
    // the grain-mode choice. A set without one gives mode 1, "rozo_pos_ring_clr" and a hidden
    // choice.
    const bool with_grains = set->grain_set != nullptr;
    auto info = std::make_shared<RozoInfo>();
    info->name = set->name;
    // Spectrum i and envelope i make up layer i. The loop is bounded by the spectra alone, so a
    // valid set needs at least as many envelopes.
    for (size_t i = 0; i < set->spectra.size(); ++i)
        info->add_layer (set->spectra[i]->colour, set->envelopes[i]->values);
    info->mode = with_grains ? RozoInfo::grain_mode : 1;

    TheLog::log_static_msg ("update rozo 1");

    if (auto* rozo = get_as<RozoDisplay> ("osc1_rozo"))
    {
        rozo->set_info (info);
        // The slot number is the layer index from the loop above, so each layer keeps the colour
        // of its own spectrum. With three layers this writes slots 0 to 2 and no others.
        for (int i = 0; i < (int) info->layers.size(); ++i)
            rozo->_clrs.set_base_clr (i, info->layers[(size_t) i].clr);
        set_tooltip ("osc1_rozo", set->name);
        rozo->_dirty = true;
    }

    if (auto* pos = get_as<RozoPosDisplay> ("osc1_rozo_pos"))
    {
        set_tooltip ("osc1_rozo_pos", "This was re-synthesized based on sample:   " + set->name);
        pos->_mode = info->mode;
    }

    // The ring colour belongs to the dial's style object, not to the slider, so it is set only
    // when the style is a `RozoPosStyle`; a dial drawn in another style is left as it is. The
    // slider is repainted because a change inside its style does not reach it by itself.
    if (auto* dial = get_as<LabeledSlider> ("osc1_pos"))
        if (auto style = std::dynamic_pointer_cast<RozoPosStyle> (dial->slider->_style))
        {
            style->_ring_clr = NamedColour (with_grains ? "pos_bar_v2" : "rozo_pos_ring_clr");
            dial->slider->repaint();
        }

    if (auto* grain_mode = get_as<juce::Component> ("osc1_i2_mode"))
        grain_mode->setVisible (with_grains);
}

// ---- The drop zone ----------------------------------------------------------------------------

void OscUix::init_wave_drop (int osc)
{
    auto* zone = get_as<File2DropLayout> (osc_uix_detail::param_of (osc, "_layout"));
    // Without the zone neither the drop nor the right-click page menu exists for this oscillator.
    if (zone == nullptr)
        return;

    zone->is_interested_in_files = [] (const juce::StringArray& files) { return is_audio (files); };
    zone->on_files_dropped = [this, osc] (const juce::StringArray& files, bool second_half) {
        TheLog::log_static_msg ("File drop to rozo " + to_string_wo_space ("osc_1_or_2", "=", osc) + " "
                                + files.joinIntoString (", "));
        // The test looks at the whole list, but only its first file is run; `second_half` is
        // passed on as `use_v2`. An index outside a `StringArray` yields an empty string, and
        // `run_decomposition` turns an empty path away.
        if (is_audio (files))
            decompose (juce::File (files[0]), osc, second_half);
    };
    zone->_observer._on_right_mouse_down.connect (this, [this, osc] { show_popup (osc); });
}

// ---- Menus ------------------------------------------------------------------------------------

void OscUix::show_popup (int osc)
{
    auto menu = make_page_menu (osc);
    // The cast gives the null a definite type for the base class's overload. With three arguments
    // the call cannot come back to this one-argument method.
    show_popup (menu, (juce::Component*) nullptr, 1);
}

juce::PopupMenu OscUix::make_page_menu (int osc)
{
    // Looked up once per menu and copied into both re-synthesis items. As the menu is built anew
    // each time it opens, a folder chosen in between shows up at the next opening.
    const auto start = import_start_folder();
    juce::WeakReference<Receiver> page (this);

    juce::PopupMenu menu;
    menu.addItem ("RE-SYN CLASSIC ...", [this, page, osc, start] {
        if (page.get() != nullptr)
            select_and_resyn_audio_src (osc, false, start);
    });
    menu.addItem ("RE-SYN V2 ...", [this, page, osc, start] {
        if (page.get() != nullptr)
            select_and_resyn_audio_src (osc, true, start);
    });

    menu.addSectionHeader ("LFO");
    if (_model != nullptr)
        for (const auto& lfo : _model->get_all_active_lfo_vts())
        {
            // A missing property reads as 0; such an LFO is still listed, and `set_and_use_lfo`
            // refuses it when picked. The item's copy of the tree refers to the same shared data
            // as the original, whereas the number stays as it was when the menu was built.
            const int n = lfo[ID::MOD_SRC_INDEX];
            menu.addItem ("SET AND USE LFO " + juce::String (n), [this, page, osc, lfo, n] {
                if (page.get() != nullptr)
                    set_and_use_lfo (osc, lfo, n);
            });
        }

    menu.addSectionHeader ("TRANSFORMERS");
    menu.addItem ("RESET", [this, page, osc] {
        if (page.get() != nullptr)
            reset_transformers (osc);
    });
    menu.addItem ("REMOVE ALL MODS", [this, page, osc] {
        if (page.get() != nullptr)
            remove_all_mods (osc);
    });
    return menu;
}

juce::PopupMenu OscUix::make_reference_pitch_menu (int osc)
{
    juce::WeakReference<Receiver> page (this);
    juce::PopupMenu menu;
    for (const auto& pitch : reference_pitches)
    {
        const juce::String label (pitch.label);
        const float hz = pitch.value;
        menu.addItem (label, [this, page, osc, label, hz] {
            if (page.get() != nullptr)
                set_reference_pitch (osc, label, hz);
        });
    }
    return menu;
}

void OscUix::set_reference_pitch (int osc, const juce::String& label, float hz)
{
    if (_model == nullptr || _model->_plugin_state == nullptr)
        return;

    // The set is decoded from the stored state rather than taken from the model's current one,
    // changed as a private object and stored back whole. Reading it before the transaction opens
    // means an unreadable sample leaves no empty undo step.
    auto set = NMFSet::create_from_var (_model->_plugin_state->get_sample (osc));
    if (set == nullptr)
    {
        log_msg ("Stored sample of osc " + juce::String (osc) + " cannot be read - reference pitch unchanged");
        return;
    }
    // Widening the float keeps its rounding: 440 is exact, while 261.63 is stored as about
    // 261.630005. A set with grains carries the pitch twice, and both have to agree.
    set->pitch = double (hz);
    if (set->grain_set != nullptr)
        set->grain_set->pitch = double (hz);

    auto* undo = _model->get_undo_manager();
    if (undo != nullptr)
        undo->start_new_transaction ("Change reference pitch for osc " + juce::String (osc) + " to " + label);
    _model->_plugin_state->set_sample (osc, set->get_as_var());
    if (undo != nullptr)
        undo->stop_transaction();
}

// ---- Transformers -----------------------------------------------------------------------------

void OscUix::reset_transformers (int osc)
{
    if (_model == nullptr)
        return;
    TheLog::log_static_msg ("OscUix - reset transformers");
    _model->user_action_reset_cockpit (osc);
}

void OscUix::remove_all_mods (int osc)
{
    if (_model == nullptr || _model->_modulation_registry == nullptr)
        return;
    TheLog::log_static_msg ("OscUix - reset all mods from transformers");

    auto* undo = _model->get_undo_manager();
    if (undo != nullptr)
        undo->start_new_transaction ("Remove Cockpit-modulations for Cockpit " + juce::String (osc));
    // Each template names a parameter with "$" in place of the oscillator number, so "osc$_pos"
    // would become "osc2_pos" for oscillator 2. The transaction around the loop turns all the
    // removals into one undo step.
    for (const auto& id : _model->_osc_param_templates)
        _model->_modulation_registry->user_action_remove_modulations_for_param (id.replace ("$", juce::String (osc)));
    if (undo != nullptr)
        undo->stop_transaction();
}

// ---- Resynthesis ------------------------------------------------------------------------------

juce::File OscUix::import_start_folder() const
{
    const auto factory_samples = TheVST::get_plugin_factory_dir().getChildFile ("SAMPLES");
    const auto stored = _editor->_processor._settings.get_text (ID::LAST_AUDIO_IMPORT_DIR);
    // The order of the tests matters: a `juce::File` must be built from an absolute path, so
    // relative text from the settings is rejected before a file is made of it. The factory folder
    // is returned without a check that it exists.
    if (stored.isEmpty() || ! juce::File::isAbsolutePath (stored) || ! juce::File (stored).isDirectory())
        return factory_samples;
    return juce::File (stored);
}

void OscUix::select_and_resyn_audio_src (int osc, bool use_v2, juce::File start)
{
    FileChooserSeam::Request request;
    request.title = chooser_title;
    request.start = start;
    // The chooser shows every file, so a file of another format can be picked and then gets an
    // explanation on the message line instead of being hidden.
    request.patterns = "*";

    // The answer may come after the editor closed: it touches the page only while it lives.
    juce::WeakReference<Receiver> page (this);
    FileChooserSeam::launch_async (request, [this, page, osc, use_v2] (const juce::Array<juce::File>& chosen) {
        if (page.get() == nullptr || chosen.isEmpty())
            return;

        const auto file = chosen.getFirst();
        auto& settings = _editor->_processor._settings;
        // Stored before the file is judged, so even a rejected pick moves the next start folder. A
        // cancelled chooser has returned above and leaves the setting untouched.
        settings.setValue (ID::LAST_AUDIO_IMPORT_DIR.toString(), file.getParentDirectory().getFullPathName());
        settings.save_if_needed();

        // Three outcomes: an existing file with an audio extension is run; a path such as
        // "take.wav" that names no file, being deleted meanwhile or a folder, is reported with its
        // reason; something like "notes.txt" gets the unsupported-format message, whether it
        // exists or not.
        if (file.getFullPathName().isNotEmpty() && file.existsAsFile() && FileHelper::has_audio_format_extension (file))
            decompose (file, osc, use_v2);
        else if (FileHelper::has_audio_format_extension (file))
            report_unusable_sample (file);
        else
            set_user_err_msg (unsupported_format);
    });
}

void OscUix::decompose (juce::File file, int osc, bool use_v2)
{
    juce::WeakReference<Receiver> page (this);
    juce::Timer::callAfterDelay (run_delay_ms, [this, page, file, osc, use_v2] {
        if (page.get() != nullptr)
            run_decomposition (file, osc, use_v2);
    });
}

void OscUix::run_decomposition (juce::File file, int osc, bool use_v2)
{
    TheLog::log_static_msg ("OscUix::decompose for " + to_string_wo_space ("osc1_or_2", "=", osc) + " "
                            + to_string_wo_space ("file", "=", file.getFullPathName()));
    // The existence test is repeated here because the file can vanish during the delay since
    // `decompose` was called.
    if (file.getFullPathName().isEmpty() || ! file.existsAsFile() || _model == nullptr)
        return;

    // The set reaches the page through two posts: the job's hand-over (only while the model
    // wants it), and from there the step that applies it, once the window has gone: the user
    // sees the new sample only after the run's window, never under it. The hand-over is posted
    // before the worker ends, so it normally comes first; whichever of the two comes second
    // posts the step. A cancelled run applies nothing.
    // A set that is missing or invalid after a run the user did not cancel is a file the
    // analysis could not read: the oscillator keeps its sample and the message line says why.
    struct Outcome
    {
        std::shared_ptr<NMFSet> set;
        bool handed_over = false;
        bool closed = false;
        bool cancelled = false;
    };
    // Shared by both callbacks, as they run after this method has returned; it lives until the
    // last of them is released.
    auto outcome = std::make_shared<Outcome>();
    juce::WeakReference<Receiver> page (this);
    const auto apply_when_both_came = [this, page, outcome, osc, file] {
        if (! outcome->closed || ! outcome->handed_over || outcome->cancelled)
            return;
        // In the usual order the hand-over finds `closed` still false and returns, then the
        // closing finds both flags set and posts the step. Clearing the flag makes this a one-time
        // event: a further call finds nothing handed over and posts no second step.
        outcome->handed_over = false;
        auto set = std::move (outcome->set);
        juce::MessageManager::callAsync ([this, page, set, osc, file] {
            if (page.get() == nullptr)
                return;
            if (set != nullptr && set->is_valid())
                apply_resynthesis (set, osc);
            else
                report_unusable_sample (file);
        });
    };
    // Only the set's arrival is recorded here; whether it is null or invalid is judged in the
    // posted step, so a failed analysis also waits for the window to close before it is reported.
    auto on_done = [page, outcome, apply_when_both_came] (std::shared_ptr<NMFSet> set) {
        if (page.get() == nullptr)
            return;
        outcome->set = std::move (set);
        outcome->handed_over = true;
        apply_when_both_came();
    };

    auto* job = _model->start_decomposition (file, _editor, use_v2, osc, std::move (on_done));
    // A weak reference: it does not keep the job alive and reads as null once the job is deleted.
    _job = job;
    if (job == nullptr)
        return;
    // Needs no page test of its own, since it touches only the shared outcome, and `this` is used
    // just in the posted step after its test. `cancelled` is set before the check runs, so a
    // cancel discards even a set that was already handed over.
    job->on_closed = [outcome, apply_when_both_came] (bool user_cancelled) {
        outcome->closed = true;
        outcome->cancelled = user_cancelled;
        apply_when_both_came();
    };
    style_job_window (*job, osc, use_v2);
    if (_tested_run_shown)
        _tested_run_shown (*job);
}

void OscUix::report_unusable_sample (const juce::File& file)
{
    const auto why = FileReason::for_reading (file, not_audio);
    log_msg ("Can't use the sample " + file.getFullPathName() + ": " + why);
    set_user_err_msg (FileReason::message (sample_refused, file, why));
}

void OscUix::style_job_window (DecomposerWidget& job, int osc, bool use_v2)
{
    using osc_uix_detail::colour_of;
    auto* window = job.getAlertWindow();
    // Leaving here also skips the default look's colours below, so a job without a window changes
    // nothing global.
    if (window == nullptr)
        return;

    window->setColour (juce::AlertWindow::backgroundColourId, colour_of ("panel_back_clr"));
    window->setColour (juce::AlertWindow::textColourId, colour_of ("red"));
    window->setColour (juce::AlertWindow::outlineColourId, colour_of ("shade3"));

    // The window's buttons and bar draw with the default look's colours; they stay set after
    // the run, as every later window of the editor wants them too.
    const auto accent = colour_of (use_v2 ? "pos_bar_v2" : "decomp_cancel");
    auto& look = juce::LookAndFeel::getDefaultLookAndFeel();
    look.setColour (juce::TextButton::buttonColourId, colour_of ("panel_back_clr"));
    look.setColour (juce::ComboBox::outlineColourId, accent);
    look.setColour (juce::TextButton::textColourOffId, accent);
    look.setColour (juce::TextButton::textColourOnId, accent);
    // The track stands out from the window's ground, so the bar's length shows before it fills.
    look.setColour (juce::ProgressBar::backgroundColourId, colour_of ("shade2"));
    look.setColour (juce::ProgressBar::foregroundColourId, colour_of (use_v2 ? "pos_bar_v2" : "decomp_progress"));

    for (auto* child : window->getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child))
        {
            // Marking both sides as joined to a neighbour makes JUCE's stock looks draw the button
            // with square corners, even when it stands alone.
            button->setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
            button->repaint();
        }

    // Beside the Rozo rather than over it, a little below the editor's top.
    const auto editor = _editor->getScreenBounds();
    // With an editor 1200 wide and 800 high a tenth is 120: oscillator 1's window moves 132 to the
    // left, any other's 360 to the right, and its top sits 120 below the editor's. The horizontal
    // shift starts from where the window already is, the vertical one from the editor.
    const int tenth = int (0.1 * editor.getWidth());
    const int x = osc == 1 ? window->getX() - int (1.1 * tenth) : window->getX() + 3 * tenth;
    const int y = editor.getY() + int (0.15 * editor.getHeight());
    window->setTopLeftPosition (x, y);
}

// Needs a model, which the caller has checked. The old length is turned into the rate and tempo an
// LFO fitted to it would have, and each LFO's current values are compared with that pair; nothing
// is changed.
int OscUix::find_lfo_following_sample (int osc, double old_length)
{
    const auto old_fit = _model->compute_rate_and_bpm_for_sample_duration (old_length);
    const double old_rate = old_fit.first;
    const double old_bpm = old_fit.second;

    for (const auto& lfo : _model->get_all_active_lfo_vts())
    {
        const int n = lfo[ID::MOD_SRC_INDEX];
        // Number 0 means an LFO without parameters of its own, so there is nothing to read.
        // Skipping it also keeps 0 free as the answer for "none".
        if (n == 0)
        {
            get_plugin_ui().log_error (lfo_not_created);
            continue;
        }

        const auto prefix = "cfo" + juce::String (n);
        const double bpm = get_param_value_ranged (prefix + "_BPM");
        const double rate = get_param_value_ranged (prefix + "_RATE");
        // Both values must agree, each by less than 0.0001: against 120 a tempo of 120.00005
        // passes and 120.001 does not. An LFO that matches by chance but does not modulate the
        // position falls through to the log line, and the search goes on.
        if (std::abs (bpm - old_bpm) < bound_lfo_tolerance && std::abs (rate - old_rate) < bound_lfo_tolerance)
        {
            const auto source = lfo[ID::OBJECT_ID].toString();
            const bool on_pos = _model->_modulation_registry != nullptr
                             && _model->_modulation_registry->get_modulation (source, osc_uix_detail::param_of (osc, "_pos")) != nullptr;
            log_msg (to_string_wo_space ("mod_is_on_pos", "=", on_pos ? "true" : "false"));
            if (on_pos)
                return n;
        }

        log_msg ("ignored: " + to_string_wo_space ("crt_bpm", "=", juce::String (bpm, 10)) + " "
                 + to_string_wo_space ("crt_rate", "=", juce::String (rate, 10)) + " "
                 + to_string_wo_space ("rozo_rate", "=", juce::String (old_rate, 10)) + " "
                 + to_string_wo_space ("rozo_bpm", "=", juce::String (old_bpm, 10)));
    }
    return 0;
}

void OscUix::apply_resynthesis (std::shared_ptr<NMFSet> set, int osc)
{
    if (_model == nullptr || _model->_plugin_state == nullptr || set == nullptr || ! set->is_valid())
        return;

    auto* undo = _model->get_undo_manager();
    if (undo != nullptr)
        undo->start_new_transaction ("re-synthesis");
    log_msg ("Re-syn: set sample " + juce::String (osc));

    // The voices still play the old sample: an LFO fitted to its length follows the new one.
    const double old_length = _model->_synth != nullptr ? _model->_synth->get_length_in_s (osc) : 1.0;
    // Has to run before the new sample is stored, while the length still describes the old one.
    // Without a synth the length counts as one second.
    const int lfo = find_lfo_following_sample (osc, old_length);

    _model->_plugin_state->set_sample (osc, set->get_as_var());

    if (lfo != 0)
    {
        log_msg ("Auto adjusted LFO rate and bpm for lfo " + juce::String (lfo));
        // A set made with grains is measured by its grain set's duration, which takes precedence
        // over the set's own.
        const double new_length = set->grain_set != nullptr ? set->grain_set->duration : set->duration;
        _model->set_lfo_rate_from_duration (lfo, new_length);
    }

    // Inside the same transaction, so undoing the re-synthesis also restores the oscillator's
    // previous on or off state.
    set_param_01 (osc_uix_detail::param_of (osc, "_active"), 1.0f);

    if (undo != nullptr)
        undo->stop_transaction();
}

// ---- Set and use LFO --------------------------------------------------------------------------

void OscUix::set_and_use_lfo (int osc, juce::ValueTree lfo, int n)
{
    if (_model == nullptr)
        return;

    TheLog::log_static_msg ("OscUix - set and use LFO " + to_string_wo_space ("mod_src_nbr", "=", n) + " for rozo "
                            + to_string_wo_space ("osc_1_or_2", "=", osc));

    auto* undo = _model->get_undo_manager();
    if (undo != nullptr)
        undo->start_new_transaction ("Set and use LFO " + juce::String (n) + " for Rozo " + juce::String (osc));

    const auto position = osc_uix_detail::param_of (osc, "_pos");
    auto registry = _model->_modulation_registry;
    // Removal comes before creation, so LFO n ends up as the position's sole modulator, and one
    // that was already bound at a lower depth is bound afresh at full depth.
    if (registry != nullptr)
        registry->user_action_remove_modulations_for_param (position);

    // A flag rather than an early return: the transaction is open by now and must reach its end at
    // the bottom, whichever test fails.
    bool usable = true;
    if (! lfo.isValid())
    {
        get_plugin_ui().log_error ("Cant set lfo, as value tree is invalid");
        usable = false;
    }
    else if (! lfo.hasType (ID::CFO_TYPE_ID))
    {
        get_plugin_ui().log_error ("Cant set LFO as passed ValueTree has invalid type " + lfo.toXmlString());
        usable = false;
    }
    else if (n == 0)
    {
        _model->log_error (lfo_not_created);
        usable = false;
    }

    // Reading a property of an invalid tree gives an empty text instead of failing, and the empty
    // source then skips the selection further down.
    const auto source = lfo[ID::OBJECT_ID].toString();
    if (usable)
    {
        const auto prefix = "cfo" + juce::String (n);
        // Values are in the 0..1 range: 0 switches the bipolar mode off and 1 switches the
        // per-voice mode on.
        set_param_01 (prefix + "_BIPOLAR", 0.0f);
        set_param_01 (prefix + "_POLY", 1.0f);

        if (registry != nullptr)
            registry->user_action_create_modulation (source, position, 1.0f, false);

        const double length = _model->_synth != nullptr ? _model->_synth->get_length_in_s (osc) : 1.0;
        // A cycle can be fitted only to a positive duration. With a length of zero the modulation
        // stays in place, the LFO keeps its rate, and the log says so.
        if (length > 0.0)
            _model->set_lfo_rate_from_duration (n, length);
        else
            get_plugin_ui().log_error ("invalid length of sample - dont set LFO rate");
    }

    // What follows only shows the result; undo does not take it back.
    if (source.isNotEmpty() && _model->_mod_strip_state != nullptr)
        _model->_mod_strip_state->_selected_mod_src_uuid.set (source);

    // The modulation tab is where the action ends: selecting the position must not bring its
    // own tab back up.
    if (auto* tabs = find_uix<MainTabUix>())
        tabs->switch_to_tab ("mod_btn");

    get_plugin_ui().select_slider (position, false);

    if (undo != nullptr)
        undo->stop_transaction();
}

} // namespace tlvn
