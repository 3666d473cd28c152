#pragma once

#include "the_plugin/plugin_processor.h"
#include "ui_kit/layoutable.h"
#include "ui_kit/named_colour.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace tlvn
{

class PluginUi;

/** One held note of the MPE display: a translucent disc sized by the note-on velocity and a
    ring sized by the pressure while the key is down, a dashed ring sized by the note-off
    velocity while only the pedal holds it. Its bounds are a box around `centre`, which is in
    the parent's coordinates. */
class NoteComponent : public juce::Component
{
public:
    NoteComponent (float scale, const juce::MPENote& note, juce::Colour colour, juce::Point<float> centre);

    void paint (juce::Graphics& g) override;

    /** The radii the paint uses at a component height, from 14-bit values. */
    static float radius (float height, juce::MPEValue value, float scale);

    float radius_scale;
    juce::MPENote note;
    juce::Colour colour;
    juce::Point<float> centre;
};

/** The keyboard display of the notes the instance receives: a 128-key outline across its width
    with "C3" at key 60, and every held note as a circle placed at its pitch with per-note bend
    and at a height set by its timbre (slide).

    The audio thread publishes the held notes through the processor (`read_mpe_notes`, wait-free
    on both sides); a message-thread timer polls the published change count and rebuilds the
    note circles only when it moved, so the audio thread never waits for component work and a
    quiet keyboard costs one comparison per tick. While a display exists the processor feeds its
    MPE instrument (`watch_mpe_display`). Message thread only. */
class MPEWidget
    : public juce::Component
    , public Layoutable
    , public juce::TooltipClient
    , private juce::Timer
{
public:
    /** `processor` may be null: the display then shows only what `show_notes` gives it. */
    MPEWidget (PluginUi* plugin_ui, PluginProcessor* processor);
    ~MPEWidget() override;

    /** Rebuilds the circles from a list of held notes: circles of notes no longer held go,
        new notes get one (topmost), every circle is placed again. */
    void show_notes (const juce::MPENote* notes, int num_notes);

    /** Panic: every circle goes at once, and the instrument lets its held notes go at the audio
        thread's next block, so a note whose release is lost does not come back. */
    void clear();

    /** One poll of the published notes; the timer's work, callable by tests. */
    void poll();

    void paint (juce::Graphics& g) override;
    void resized() override;
    juce::String getTooltip() override;

    /** Where a note is drawn in a display of that size: x by pitch with bend, y by timbre
        between the header lines. */
    static juce::Point<float> note_centre (float width, float height, float top_header, float bottom_header,
                                           const juce::MPENote& note);

    /** The bounds of a note's component: the 30 × 50 box and the height's square around the
        centre, outer pixels rounded outwards, grown by 3 on every side. */
    static juce::Rectangle<int> note_bounds (juce::Point<float> centre, float height);

    const std::vector<std::unique_ptr<NoteComponent>>& note_components() const { return _note_components; }

    static constexpr int poll_ms = 10;
    static constexpr float note_scale = 0.25f;

    NamedColour _black_key_clr { "shade5" };
    NamedColour _oct_line_clr { "shade3" };
    NamedColour _text_clr { "shade7" };
    NamedColour _note_clr { "shade5" };
    float _c3_size = 0.25f;
    float _top_header = 0.3f;
    float _bot_header = 0.3f;

private:
    void timerCallback() override { poll(); }
    void place (NoteComponent& component);

    PluginProcessor* const _processor;
    std::vector<std::unique_ptr<NoteComponent>> _note_components;
    /** The change count of the notes shown last; `ignored_changes` marks a list cleared by
        panic, whose notes stay hidden until the audio thread publishes anew. */
    std::uint32_t _shown_changes = 0;
    std::uint32_t _ignored_changes = 0;
    bool _ignoring = false;
};

} // namespace tlvn
