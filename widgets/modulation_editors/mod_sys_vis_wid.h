#pragma once

#include "ui_kit/layoutable.h"
#include "ui_kit/named_colour.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

namespace tlvn
{

class IModSrc;
class ModSysVisBlock;
class SynthView;
class VoiceBlock;

/** The display of a visualizer block: one dot per sounding voice on a vertical line, as high as
    the value that voice last carried past the block (unipolar 0 at the bottom and 1 at the top,
    bipolar -0.5 to +0.5 with 0 in the middle). In mono mode only the voice carrying the line
    gets a dot; the voiceless value is never drawn.

    A 50 ms message-thread timer copies the block's recorded values, which voices get a dot and
    the block's bipolar flag, and repaints only when one of them changed. It then asks the
    source whose chain holds the block for the value of every drawn voice, which runs the chain
    on the message thread and leaves a fresh value in the block for the next tick: voices that
    no modulation reads, so that the audio thread never evaluates them, still move. `paint`
    draws only what the timer stored and never reaches the engine, since with OpenGL it may run
    on the render thread.

    The block never refers to the widget: the panel that shows the block owns the widget, and
    the timer stops before the widget goes. */
class ModSysVisWid
    : public juce::Component
    , public Layoutable
    , public juce::Timer
{
public:
    static constexpr int timer_interval_ms = 50;
    /** The values a block records: one per voice, the voiceless one last. */
    static constexpr int num_values = 25;
    static constexpr int num_voices = num_values - 1;

    /** A widget over `block` (not null) with its dot colour name and its dot size as a fraction
        of the width; "clr" and "size" let the layout script set both. `synth` tells which voices
        sound; it outlives the widget, and with none nothing is drawn. The timer is not started. */
    ModSysVisWid (PluginUi* plugin_ui, juce::String colour_name, float size, std::shared_ptr<ModSysVisBlock> block,
                  const SynthView* synth);
    ~ModSysVisWid() override;

    void timerCallback() override;

    /** One tick: takes the block's values, the drawn voices and the bipolar flag, repaints when
        any of them changed, then has the source evaluate each drawn voice. True when the picture
        changed. */
    bool refresh();

    void paint (juce::Graphics& g) override;

    /** Whether voice `index` gets a dot: it exists, sounds and, in mono mode, carries the line. */
    static bool draws_voice (const SynthView& synth, int index) noexcept;

    /** The modulation source whose mapper chain holds the block; null when the block sits in no
        chain, its chain serves no source, or that source is gone (a panel built while its strip
        changes). */
    static IModSrc* source_of (const VoiceBlock& block) noexcept;

    /** The square of a dot in a width × height widget: its side D = width × size, the travel
        H = height − D, the value 0 at H (unipolar) or H / 2 (bipolar) and each unit of value H
        higher, centred on the whole-pixel middle of the width. */
    static juce::Rectangle<float> dot_bounds (int width, int height, float size, bool bipolar, float value) noexcept;

    /** The values the picture shows, the first `get_num_shown()` of them valid. */
    const std::array<float, num_values>& get_shown_values() const noexcept { return _copy; }
    int get_num_shown() const noexcept { return _num_copied; }

    /** Bit i set when voice i gets a dot. */
    std::uint32_t get_drawn_voices() const noexcept { return _drawn; }

    NamedColour _dot_clr;
    float _size;

    /** How often `paint` ran; for tests of when the widget repaints. */
    std::atomic<int> _paints { 0 };

private:
    const std::shared_ptr<ModSysVisBlock> _block;
    const SynthView* const _synth;
    std::array<float, num_values> _copy {};
    int _num_copied = 0;
    std::uint32_t _drawn = 0;
    bool _bipolar = false;
};

} // namespace tlvn
