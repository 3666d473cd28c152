#pragma once

#include "the_editor/the_uix_base.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tlvn
{

class MarkovNames;
struct StereoBuffer;

/** The small controls of the header and the keyboard row: the version, the message line, the
    tooltip switch, the maker's logo, panic, the field from which the last played notes are
    dragged out as a WAV file, the greying of the play-mode and effect-send controls, the MPE
    display's margins, and the preset notes. Message thread only. */
class OtherUix
    : public TheUixBase
    , public juce::MouseInactivityDetector::Listener
{
public:
    explicit OtherUix (TheUi* editor);
    ~OtherUix() override;

    void timer_callback() override;
    void init_respond_to_pluginstate() override;
    void init_respond_to_ui_state() override;
    void init_respond_to_useractions() override;
    void init_the_ui() override;

    void mouseBecameActive() override {}
    void mouseBecameInactive() override {}

    /** The notes field shows the patch's notes (when they differ from what it holds). */
    void set_preset_notes_from_state_in_ui();

    /** The notes field's text as the patch's notes: "Set Preset-Notes" when they changed. */
    void store_notes (const juce::String& text);

    void toggle_tooltips (bool on);
    void open_web_site();

    /** Panic now, after 100 ms and after 200 ms; the MPE display empties at once. */
    void panic();

    /** Writes the recording of the last notes as a WAV file in "RENDERED WAVS" and drags it out
        of the editor. Nothing without a recording; a failure is logged and shown. The file, or
        none. */
    juce::File drag_last_notes();

    /** The menu of a right press on the drag field: "REVEAL RENDERS DIR". */
    juce::PopupMenu make_drag_field_menu();

    /** The file the last notes of a patch go to: the cleaned patch name, "_", a number from 2
        when that exists, ".wav", in `folder`. */
    static juce::File wav_file_for (const juce::String& patch_name, const juce::File& folder);

    /** The number of samples to write: the count without its trailing silence (both channels at
        most 1e-5); for a silent recording 1000, or the buffer's length when shorter. */
    static int trimmed_length (const StereoBuffer& buffer, int count);

    /** A 24-bit stereo WAV of the first `count` samples; false when the file could not be
        written. */
    static bool write_wav (const StereoBuffer& buffer, int count, double rate, const juce::File& file);

    /** Fifteen invented names (at most 25 characters where a blank allows), each handed to
        `on_name`, a separator and "NO, THX, I KEEP THE NAME". A fresh model each call. */
    static juce::PopupMenu get_new_name_popup (std::function<void (juce::String)> on_name);

    int countdown = -1;
    bool wave_available = false;
    bool wave_refresh = true;

    static constexpr const char* version = "1.05";
    static constexpr float silence = 1e-5f;
    static constexpr int silent_recording_samples = 1000;

private:
    void update_mpe_margins();
    void update_drag_field();
    bool recording_available() const;

    juce::MouseInactivityDetector _inactivity;
};

} // namespace tlvn
