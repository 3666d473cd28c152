#pragma once

#include "ui_kit/layoutable.h"
#include "widgets/meters/rozo_colours.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <memory>

namespace tlvn
{

/** The animated picture of the oscillator's decomposed sample: around the centre, one ring per
    layer, a fan of thin rays (or, for a decomposition with grains, a flower of petals) whose
    lengths follow the layer's envelope once round the circle, jittered by a fixed pattern,
    tinted by the layer colours of `RozoColours` and shrunk as the layer fades.

    A 50 ms message-thread timer stores everything `paint` draws: it rebuilds the paths only
    when a shape setting, the oscillator's smoothing or the size changed (and only while the
    picture shows), and recomputes the colours when an amount changed (rarely while the
    oscillator is greyed out). `paint` draws the stored paths and colours only, so it may run
    on the OpenGL render thread. The component is buffered to an image: a frame without a change
    costs nothing. */
class RozoDisplay : public juce::Component, public Layoutable, public juce::Timer
{
public:
    static constexpr int timer_ms = 50;

    /** Ticks a colour change waits while the picture is greyed out. */
    static constexpr int colour_countdown = 25;

    /** A "lines" value above this draws this many: the layout script sets it, and a rebuild
        must stay cheap whatever it says. */
    static constexpr float max_lines = 20000.0f;

    /** The seed of the jitter: the same pattern on every rebuild and every machine. */
    static constexpr juce::int64 jitter_seed = 724893127983;

    /** The settings a rebuild depends on. */
    struct Shape
    {
        float ri = 0.2f;
        float ro = 0.7f;
        float p_rnd = 0.1f;
        float r_rnd = 0.1f;
        float shift = 0.1f;
        float lines = 400.0f;
        float smooth = 0.0f;

        bool operator== (const Shape& other) const;
        bool operator!= (const Shape& other) const { return ! operator== (other); }
    };

    using Paths = std::array<juce::Path, RozoColours::num_layers>;

    /** Looks the oscillator's parameters up through the editor; without an editor none are read
        and the amounts stay as set. The int is not used. */
    RozoDisplay (PluginUi* plugin_ui, int);
    ~RozoDisplay() override;

    /** A new decomposition: its info, the layers' own colours, and a rebuild at the next tick. */
    void set_info (std::shared_ptr<RozoInfo> info);

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    /** One tick as if the component were showing or not. */
    void tick (bool showing);

    /** Builds the four paths of `info` for a component of that size: rays, or petals for a
        decomposition with grains. */
    static void build_paths (const RozoInfo& info, const Shape& shape, int width, int height, Paths& paths);

    float _lightness = 1.0f;
    float _alpha = 1.0f;
    /** The shape settings, which the layout script sets by name, and the oscillator's smoothing,
        which each tick reads afresh (without an editor it stays as set). "shift" is only
        watched: the drawing does not use it. */
    Shape _shape;

    RozoColours _clrs;
    RozoColourUpdater _updater;
    std::shared_ptr<RozoInfo> _info;
    bool _dirty = true;
    Paths _paths;
    int _clr_countdown = colour_countdown;
    bool _was_hidden = false;

    /** The settings of the last rebuild. */
    Shape _built_shape;
    /** The drawing the paths hold: false until the first rebuild; petals or rays. */
    bool _has_paths = false;
    bool _petals = false;

    /** How often the paths were rebuilt and `paint` ran; for tests. */
    int _rebuilds = 0;
    std::atomic<int> _paints { 0 };
};

} // namespace tlvn
