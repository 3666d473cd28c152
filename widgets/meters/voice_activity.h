#pragma once

#include "ui_kit/layoutable.h"
#include "ui_kit/named_colour.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>
#include <vector>

namespace tlvn
{

class SynthView;

/** A grid of small round lamps, one per voice of the synthesizer, row by row: filled while the
    voice plays, an outline while its note tails out after release, and for a free voice the
    inactive colour among the first eight lamps, the disabled colour from the ninth on (the
    voices a default patch rarely reaches).

    A 100 ms message-thread timer reads the voices' note states, which the audio thread writes
    as atomics, and repaints only when they changed; `paint` draws the states the timer stored.
    The timer allocates nothing: its buffers are sized for every voice at construction. */
class VoiceActivity : public juce::Component, public Layoutable, private juce::Timer
{
public:
    static constexpr int timer_ms = 100;

    /** Lamps from this index on show a free voice in the disabled colour. */
    static constexpr int first_disabled_lamp = 8;

    /** A grid never draws more lamps than this, whatever its keys say. */
    static constexpr int max_lamps = 4096;

    VoiceActivity (PluginUi* plugin_ui, std::shared_ptr<SynthView> synth);
    ~VoiceActivity() override;

    void paint (juce::Graphics& g) override;

    /** The voice states now, for the first min(rows × columns, voices) voices in the
        synthesizer's order: 0 for a free voice, 2 for one that tails out, 1 otherwise. */
    std::vector<int> get_crt_state() const;

    /** The states the grid shows. */
    const std::vector<int>& get_shown_state() const { return _states; }

    /** Where lamp `index` of a rows × columns grid with that spacing (in lamp diameters) lies
        in a component of that size: row by row, centred, limited by the tighter direction.
        Empty when the grid has no rows or no columns. */
    static juce::Rectangle<float> lamp_square (int index, float rows, float columns, float spacing, int width,
                                               int height);

    /** The number of lamps `paint` draws for that many voice states in that grid. */
    static int num_lamps_drawn (float rows, float columns, int num_states);

    /** Reads the states and repaints when they changed. */
    void timerCallback() override;

    NamedColour _active_clr { "active_voice_clr" };
    NamedColour _inactive_clr { "inactive_voice_clr" };
    NamedColour _semiactive_clr { "semiactive_voice_clr" };
    NamedColour _disabled_clr { "disabled_voice_clr" };
    float _rows = 2.0f;
    float _columns = 12.0f;
    float _spacing = 0.5f;

    /** How often `paint` ran; for tests of when the grid repaints. */
    std::atomic<int> _paints { 0 };

private:
    /** A lamp count from a float key: truncated, 0 for what is not a positive number, never more
        than the grid draws. */
    static int whole_count (double value);

    /** How many voices the grid shows: min(rows × columns, voices), never negative. */
    int num_shown_voices() const;
    void read_states (std::vector<int>& into) const;

    std::shared_ptr<SynthView> _synth;
    std::vector<int> _states;
    std::vector<int> _scratch;
};

} // namespace tlvn
