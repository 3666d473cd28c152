#pragma once

#include "the_editor/the_uix_base.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

namespace tlvn
{

class DecomposerWidget;
class NMFSet;

/** The page of the resynthesis oscillator: the Rozo picture of the decomposed sample with its
    playback-position view inside a drop zone split in two halves, the position, FM-ratio and
    octave dials, the tuning fork and the page menu.

    - The Rozo views follow the model's decomposition set of oscillator 1 (at start and after
      every rebuilt sample); a set that is not valid leaves them as they are.
    - An audio file dropped on the zone, or chosen from the page menu, is decomposed behind a
      progress window (classic on the left half or "RE-SYN CLASSIC ...", with grains on the right
      half or "RE-SYN V2 ..."); the result becomes the oscillator's sample in one undo step
      "re-synthesis", together with an LFO that followed the old sample's length, now fitted to
      the new one, and the oscillator switched on.
    - "SET AND USE LFO n" binds LFO n to the position: it alone modulates it, at full depth,
      unipolar and per voice, its cycle as long as the sample.
    - The tuning fork re-tunes the stored set's reference pitch; the FM ratio offers named
      ratios; the page menu also resets the oscillator's transformers or removes their
      modulations.

    Every widget is looked up by name at each use; a missing one is logged and its step
    skipped. The page keeps no state: menus carry copies of what their items need, and every
    call that arrives later (a chooser's answer, the scheduled run, the result) checks that the
    page still lives. Message thread only. */
class OscUix : public TheUixBase
{
public:
    explicit OscUix (TheUi* editor);
    ~OscUix() override;

    /** The Rozo views follow every rebuilt sample of oscillator 1, at once. */
    void init_respond_to_pluginstate() override;

    /** The drop zone, the FM-ratio menu and the tuning fork. */
    void init_respond_to_useractions() override;

    /** The Rozo views of the current set (the grain-mode choice hidden when there is none),
        and the octave always shown as "OCT" + value, the position while it is dragged. */
    void init_the_ui() override;

    /** Rebuilds the Rozo views from the model's current set of oscillator 1: its picture,
        colours, name, and whether it was made with grains (ring colour of the position dial,
        the grain-mode choice shown). Nothing for a set that is not valid. */
    void set_osc1_rozo();

    /** Wires the drop zone of oscillator `osc`: it accepts audio files; a drop runs the first
        file, with grains when it lands on the right half; a right click opens the page menu. */
    void init_wave_drop (int osc);

    using TheUixBase::show_popup;

    /** Shows the page menu of oscillator `osc` at the pointer. */
    void show_popup (int osc);

    /** The page menu: the two ways of re-synthesising, one "set and use" item per LFO in strip
        order, and the transformers' reset and removal of modulations. */
    juce::PopupMenu make_page_menu (int osc);

    /** The twelve reference pitches; a pick re-tunes the stored set of `osc`. */
    juce::PopupMenu make_reference_pitch_menu (int osc);

    /** Stores the set of `osc` (the placeholder when the state holds none) with the reference
        pitch `hz`, also in its grain set, as one undo step named after the label. */
    void set_reference_pitch (int osc, const juce::String& label, float hz);

    /** The folder the chooser starts in: the last one a file was chosen from, or the factory
        "SAMPLES" when that is unset or no folder now. */
    juce::File import_start_folder() const;

    /** Asks for a file, remembers its folder (also for a file that is not audio), and starts a
        run for an audio file; anything else is an error on the message line. */
    void select_and_resyn_audio_src (int osc, bool use_v2, juce::File start);

    /** Runs the decomposition of `file` 100 ms from now (the menu or the drop has gone by then). */
    void decompose (juce::File file, int osc, bool use_v2);

    /** The run itself: the model's job behind its progress window, coloured and placed beside
        the Rozo; nothing for a path that names no file. While the window shows, the editor
        takes no other input; the result is applied once the window has gone. */
    void run_decomposition (juce::File file, int osc, bool use_v2);

    /** A finished run: one undo step "re-synthesis" that stores the set, fits the LFO that
        followed the old sample's length to the new one, and switches the oscillator on. */
    void apply_resynthesis (std::shared_ptr<NMFSet> set, int osc);

    /** The first LFO, in strip order, still fitted to `old_length` and modulating the position
        of `osc`; 0 when there is none. Writes why each other LFO was passed over. */
    int find_lfo_following_sample (int osc, double old_length);

    /** One undo step "Set and use LFO n for Rozo osc": the position loses its modulations and
        gets LFO n's at full depth; the LFO becomes unipolar, per voice and as long as the
        sample; then the LFO, the modulation tab and the position slider are shown. */
    void set_and_use_lfo (int osc, juce::ValueTree lfo, int n);

    /** The oscillator's transformers to their defaults, as the model's undo step. */
    void reset_transformers (int osc);

    /** One undo step removing every modulation of the oscillator's transformers. */
    void remove_all_mods (int osc);

    struct NamedValue
    {
        const char* label;
        float value;
    };

    static const std::array<NamedValue, 16> fm_ratios;
    static const std::array<NamedValue, 12> reference_pitches;

    static constexpr const char* chooser_title = "Choose audio source for the rozo ...";
    static constexpr const char* unsupported_format = "The audio format is not supported.";
    static constexpr const char* sample_refused = "Can't use the sample";
    static constexpr const char* not_audio = "not an audio file this plug-in can read";
    static constexpr const char* lfo_not_created = "The LFO has not been fully created - this should not happen!";
    static constexpr int run_delay_ms = 100;
    static constexpr double bound_lfo_tolerance = 0.0001;

    /** The job of the run under way; null when none runs. */
    juce::WeakReference<DecomposerWidget> _job;

    /** Told of each run's job as its window has just been shown, coloured and placed; for tests
        that follow the window from its first moment. */
    std::function<void (DecomposerWidget&)> _tested_run_shown;

private:
    /** Colours and places the run's window (the job's window exists and shows). */
    void style_job_window (DecomposerWidget& job, int osc, bool use_v2);

    /** Says on the message line why a sample file gave nothing to play (missing, empty, not
        audio this plug-in reads); the log has its path. */
    void report_unusable_sample (const juce::File& file);
};

} // namespace tlvn
