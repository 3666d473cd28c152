#pragma once

#include "ui_kit/named_colour.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <vector>

namespace tlvn
{

class ParamRegistry;
class PluginParam;

/** What the Rozo pictures draw of a decomposed sample: per layer its timbre colour, a copy of its
    amplitude envelope and a smoothed form of it, plus the sample's name and how it was
    decomposed. The oscillator page builds a new one whenever the decomposition changes and
    shares it with the views; nothing changes it afterwards. */
class RozoInfo
{
public:
    /** `mode` of a decomposition that carries a grain set: drawn as petals, not rays. */
    static constexpr int grain_mode = 2;

    /** The envelope is smoothed on a grid of this many points. */
    static constexpr int smoothing_step = 32;

    struct Layer
    {
        juce::Colour clr;
        juce::Array<float> envelope;
        /** As long as the envelope: it sampled every 32 points and joined by straight lines, the
            last stretch running back towards the first value. */
        juce::Array<float> smoothed;
    };

    /** Appends a layer; the owner adds the four layers in layer order. */
    void add_layer (juce::Colour clr, const juce::Array<float>& envelope);

    std::vector<Layer> layers;
    juce::String name;
    /** -1 until the owner sets it: `grain_mode`, or 1 for a decomposition without grains. */
    int mode = -1;
};

/** The four colours the Rozo draws its layers in: each layer's own colour, pulled towards the
    theme colours of the oscillator's timbre transformers by how far each is turned up, made
    brighter by the harsh ones and as opaque as the layer is audible.

    Message thread; `final_clrs` and `layer_amts` are what the display paints with. */
class RozoColours
{
public:
    static constexpr int num_layers = 4;

    RozoColours();

    /** Stores a layer's own colour; the same colour again changes nothing. An index at or past
        the end appends; a negative one is ignored. */
    void set_base_clr (int index, juce::Colour clr);

    /** Writes an amount when the value differs from what it holds, and then marks the colours
        changed. */
    void set_amount (float& amount, float value);

    /** Recomputes `final_clrs` from the base colours, the theme colours and the amounts, and
        clears `changed`. */
    void compute_final_clrs();

    /** The colour a layer is drawn in for these inputs: the steps of `compute_final_clrs` for
        one layer. */
    juce::Colour final_clr (juce::Colour base, float layer_amt);

    /** The alpha byte of a layer: overall × layer amount × 128 + 6.4, rounded half to even,
        limited to 0..255. */
    static juce::uint8 layer_alpha (float overall, float layer_amt);

    juce::Array<juce::Colour> base_clrs;
    std::array<juce::Colour, num_layers> final_clrs;

    NamedColour saw_clr { "saw_clr" };
    NamedColour sq_clr { "sq_clr" };
    NamedColour string_clr { "string_clr" };
    NamedColour sync_clr { "sync_clr" };
    NamedColour pure_clr { "pure_clr" };
    NamedColour dirt_clr { "dirt_clr" };
    NamedColour brass_clr { "brass_clr" };

    float saw_amt = 0.0f;
    float string_amt = 0.0f;
    float sq_amt = 0.0f;
    float sync_amt = 0.0f;
    float pure_amt = 0.0f;
    float dirt_amt = 0.0f;
    float brass_amt = 0.0f;
    std::array<float, num_layers> layer_amts {};
    /** How visible the whole picture is, from the oscillator's gain. */
    float overall = 1.0f;

    bool changed = true;
};

/** Reads the oscillator's parameters every 50 ms, with the modulation they get right now, and
    turns them into the amounts of a `RozoColours`. Reads the values the audio thread publishes
    (atomics) and never waits for it. Message thread. */
class RozoColourUpdater : public juce::Timer
{
public:
    static constexpr int timer_ms = 50;

    /** Looks the parameters up by id; any of them may be missing (no registry: all are). */
    RozoColourUpdater (const ParamRegistry* registry, RozoColours* colours);
    ~RozoColourUpdater() override;

    /** Writes the amounts that changed; does nothing without colours. */
    void timerCallback() override;

    /** The oscillator's smoothing in its own range, modulated; 0 without the parameter. */
    float read_smooth() const;

    /** How much of each layer shows for a WTF value w: as w rises from 0 to 0.5 the layers fade
        in one after the other, each over an eighth, and from 0.5 to 1 they fade out in the same
        order. Each in 0..1; a value that is not a number shows nothing. */
    static std::array<float, RozoColours::num_layers> layer_fades (float w);

    /** The overall visibility for a normalised gain g: 0.39 + 1.3 g, limited to 0..1. */
    static float visibility (float gain_01);

    /** The parameter's normalised value plus its published modulation, limited to 0..1; what is
        not a number reads as 0. */
    static float modulated_01 (const PluginParam& param);

    /** The same converted to the parameter's own range. */
    static float modulated_ranged (const PluginParam& param);

    std::shared_ptr<PluginParam> _saw, _string, _sq, _sync, _pure, _dirt, _brass;
    std::shared_ptr<PluginParam> _wtf, _gain, _smooth;
    RozoColours* _colours;
};

namespace rozo
{
/** A cosine of x turns by a polynomial: close to cos 2πx, 0.9975 at 0 and -0.9975 at half a
    turn; turn_cos (x - 0.25) is the matching sine. Float arithmetic throughout, so every
    picture comes out the same on every machine. */
float turn_cos (float x);

/** How far a ray reaches for an envelope value a in 0..1: close to sin (π/2 · sin (π/2 · a)),
    rising fast from 0 and flattening towards 1 (0.9975 at 1). Limited to 0..1. */
float ease (float a);

/** A value limited to 0..1; what is not a number gives 0. */
float limit_01 (float x);

/** Whether this component, or an element among the components above it, is greyed out. */
bool is_greyed_out (const juce::Component& component);
} // namespace rozo

} // namespace tlvn
