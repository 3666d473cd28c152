#pragma once

#include "core/signal.h"
#include "ui_kit/layoutable.h"
#include "ui_kit/named_colour.h"
#include "ui_kit/syncable.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tlvn
{

class PluginUi;

/** The on/off switch with a text caption ("ON"/"OFF", or one fixed "text"). It can draw itself as
    a round radio indicator with the caption beside it ("draw_circle"), underline its caption while
    on, and join a radio group ("group_id", taken at the next resize). A press previews the state a
    click leads to; colours are read at every paint. Bindable to an on/off parameter through
    "sync_to", which overrides the script's "state".

    Signals on every state change, in this order: `on_state_changed`, `on_new_state` (the toggle
    state), then, unless the button just entered its hover state, `on_toggle_state_change`. A click
    released inside the button thus reaches `on_new_state` at once and `on_toggle_state_change`
    only when the pointer leaves. Message thread only. */
class TextToggleButton
    : public juce::ToggleButton
    , public Layoutable
    , public SyncableButton
{
public:
    explicit TextToggleButton (PluginUi* plugin_ui);
    ~TextToggleButton() override;

    /** The caption for the current state; replaced (and repainted) only when it differs. */
    void update_button_text();

    /** "state" = "on" switches the button on, with notifications. */
    void updated_named_params() override;

    /** Takes the radio group from "group_id": joining a group while on switches its other
        members off. */
    void resized() override;

    void buttonStateChanged() override;
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    /** "tooltip_off" while off when set, else the element's tooltip, else a sentence naming the
        caption. */
    juce::String get_tooltip() override;

    /** The state colour: disabled, or the state's own (brightened when highlighted); while
        pressed the brightened colour of the other state, the one a click leads to. */
    juce::Colour state_colour (bool highlighted, bool down);

    /** The caption's justification from "h_just" and "v_just": -1, 0, 1 are start, centre, end;
        any other "h_just" centres, any other "v_just" gives the top. */
    juce::Justification justification() const;

    /** The caption's font for a button `h` pixels high. */
    juce::Font caption_font (int h) const;

    /** The radio group "group_id" names: its whole part, 0 for values no group can have. */
    int group_from_key() const;

    float _text_h = 0.9f;
    float _draw_text = 1.0f;
    float _draw_border = 0.0f;
    float _draw_circle = 0.0f;
    float _circle_thick = 0.05f;
    float _circle_diam = 0.7f;
    float _fix_text_clr = 0.0f;
    float _border_strength = 3.0f;
    float _group_id = 0.0f;
    float _underline = 0.0f;
    float _underline_h = 0.1f;
    float _h_just = 0.0f;
    float _v_just = 0.0f;
    juce::String _on_text { "ON" };
    juce::String _off_text { "OFF" };
    juce::String _text;
    juce::String _tooltip_off;
    juce::String _state;
    NamedColour _on_clr { "text_on" };
    NamedColour _off_clr { "text_off" };
    NamedColour _disabled_clr { "text_disabled" };
    NamedColour _text_clr { "text_normal" };

    Signal<> on_state_changed { "TextToggleButton::on_state_changed" };
    Signal<bool> on_new_state { "TextToggleButton::on_new_state" };
    Signal<bool> on_toggle_state_change;

private:
    void init();
    void paint_circle_mode (juce::Graphics& g, int w, int h, juce::Colour c);
    void paint_caption_mode (juce::Graphics& g, int w, int h, juce::Colour c);
};

/** The pill variant: while on a filled pill with half-height corners in the on colour and the
    caption in the text colour; while off only the caption in the off colour. Hover and press
    brighten once. It draws neither the disabled state nor a frame. */
class RoundedTextButton : public TextToggleButton
{
public:
    using TextToggleButton::TextToggleButton;

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
};

} // namespace tlvn
