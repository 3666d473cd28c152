#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tlvn
{

/** The editor's small question windows. Message thread only. */
class AlertWindows
{
public:
    AlertWindows() = delete;

    /** The characters a preset name may be typed with. */
    static constexpr const char* preset_name_characters =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz _0123456789.+-";

    /** The longest name that can be typed. */
    static constexpr int max_preset_name_length = 36;

    /** Asks for the name of a preset to save, in a window with one field ("preset_name", holding
        `proposed_name` as it is) and the buttons "OK" (Return) and "CANCEL" (Escape), centred on
        the centre of `area` (screen coordinates). Typed text is limited to 36 of the allowed
        characters and turns upper case.

        Returns at once; the window stays open while the message loop runs. On confirmation with
        a name that is not empty once cleaned (`clean_preset_name`) `callback` gets that name,
        later and at most once: the caller saves inside the callback. Cancelling calls nothing.

        With an `owner` (a component of the asking page), the window closes without calling back
        when the owner goes, as it does when the editor closes.

        Showing the window also sets the default look-and-feel's colours of buttons, combo box
        outlines and text fields to the product's; they stay set. */
    static void show_get_preset_name_window (const juce::String& title, const juce::String& message,
                                             const juce::String& proposed_name, juce::Rectangle<int> area,
                                             std::function<void (const juce::String&)> callback,
                                             juce::Component* owner = nullptr);

    /** What a window asking for one name shows: its texts, its field, and the named colours of
        its text, its frame and its field. */
    struct NameWindow
    {
        juce::String title;
        juce::String message;
        juce::String field;
        juce::String proposed;
        const char* text_clr = "preset_name_alert_info";
        const char* frame_clr = "preset_name_alert_frame";
        const char* field_outline_clr = "acc_2";
        const char* field_text_clr = "preset_name_alert_editor";
        /** Whether Escape is the "CANCEL" button's key. */
        bool escape_cancels = true;
    };

    /** The window behind `show_get_preset_name_window`: "OK" (Return) hands `on_ok` the field's
        text as typed, later and at most once; "CANCEL" calls nothing. Centred on `area` (screen
        coordinates), closed without an answer when `owner` goes. The window lives until
        answered; it is returned for tests. */
    static juce::AlertWindow* show_name_window (const NameWindow& window, juce::Rectangle<int> area,
                                                std::function<void (const juce::String& typed)> on_ok,
                                                juce::Component* owner);

    /** A typed name as a preset name: upper case, without the characters [ ] ' , . " and without
        anything that cannot be part of a file name in a folder (path separators and control
        characters). Blanks stay, also at the ends. */
    static juce::String clean_preset_name (const juce::String& name);
};

} // namespace tlvn
