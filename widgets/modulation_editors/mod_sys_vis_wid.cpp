/*
 * Draws the values a visualizer block recorded as one dot per drawn voice. Each timer tick runs
 * refresh, which compares the block's state with the stored copies, takes over what differs and
 * requests a repaint. Only then does it run the source, so the values this leaves in the block are
 * picked up one tick later. Static helpers choose the voices, find the source and place the dots.
 */
#include "widgets/modulation_editors/mod_sys_vis_wid.h"

#include "blocks/block_chain.h"
#include "blocks/mapper_blocks.h"
#include "modulation/mod_src_mapper_chain.h"
#include "params/mod_src.h"
#include "params/synth_view.h"

namespace tlvn
{

static_assert (ModSysVisWid::num_values == MapperBlock::num_slots, "one shown value per recorded slot");
static_assert (ModSysVisWid::num_voices <= 32, "the drawn voices fit one mask");

ModSysVisWid::ModSysVisWid (PluginUi* plugin_ui, juce::String colour_name, float size,
                            std::shared_ptr<ModSysVisBlock> block, const SynthView* synth)
    : Layoutable (plugin_ui, *this, SizeHints())
    , _dot_clr (colour_name)
    , _size (size)
    , _block (std::move (block))
    , _synth (synth)
{
    jassert (_block != nullptr);
    _named_strings.add ("clr", &_dot_clr._name);
    _named_floats.add ("size", &_size);
    // Clicks pass through to whatever lies beneath the dots.
    setInterceptsMouseClicks (false, false);
}

ModSysVisWid::~ModSysVisWid()
{
    stopTimer();
}

void ModSysVisWid::timerCallback()
{
    refresh();
}

bool ModSysVisWid::draws_voice (const SynthView& synth, int index) noexcept
{
    const auto* voice = synth.get_voice (index);
    if (voice == nullptr || ! voice->is_active())
        return false;
    return ! synth.is_mono_mode() || index == synth.get_mono_voice();
}

IModSrc* ModSysVisWid::source_of (const VoiceBlock& block) noexcept
{
    if (block._bc == nullptr)
        return nullptr;
    const auto* mapper_chain = block._bc->get_mapper_chain();
    return mapper_chain != nullptr ? mapper_chain->get_owner() : nullptr;
}

juce::Rectangle<float> ModSysVisWid::dot_bounds (int width, int height, float size, bool bipolar, float value) noexcept
{
    const float diameter = (float) width * size;
    const float travel = (float) height - diameter;
    // With width 20, height 100 and size 0.5 the dot is 10 wide and travels 90. Unipolar 0 gives y
    // = 90 and 1 gives y = 0; bipolar 0 gives y = 45 and +0.5 gives y = 0. The value is not
    // clamped, so one out of range leaves the widget.
    const float base_line = bipolar ? travel / 2.0f : travel;
    const float x = (float) (width / 2) - diameter / 2.0f;
    return { x, base_line - value * travel, diameter, diameter };
}

bool ModSysVisWid::refresh()
{
    if (_block == nullptr)
        return false;

    // Unordered pairs count as the same: a NaN the engine let through must not repaint forever.
    const auto differs = [] (float a, float b) { return a < b || a > b; };
    // The count is 0 until the first copy, so the first tick counts as a change whatever the
    // values are.
    bool changed = _num_copied != num_values;
    for (int i = 0; i < num_values && ! changed; ++i)
        changed = differs (_copy[(size_t) i], _block->get_recorded (i));
    if (changed)
    {
        // The search above stops at the first difference, so all slots are copied again here.
        for (int i = 0; i < num_values; ++i)
            _copy[(size_t) i] = _block->get_recorded (i);
        _num_copied = num_values;
    }

    // Which voices sound is read here rather than in `paint`, so a released voice's dot goes at
    // once even when no value moves.
    std::uint32_t drawn = 0;
    if (_synth != nullptr)
        for (int i = 0; i < num_voices; ++i)
            if (draws_voice (*_synth, i))
                drawn |= std::uint32_t (1) << i;
    const bool bipolar = _block->is_bipolar();
    // Must come before the two stores below, which overwrite the old mask and flag.
    changed = changed || drawn != _drawn || bipolar != _bipolar;
    _drawn = drawn;
    _bipolar = bipolar;

    if (changed)
        repaint();

    if (auto* source = source_of (*_block); source != nullptr && _synth != nullptr)
        for (int i = 0; i < num_voices; ++i)
            if ((drawn >> i) & 1u)
                if (auto* voice = _synth->get_voice (i))
                    source->get_value (voice);

    return changed;
}

void ModSysVisWid::paint (juce::Graphics& g)
{
    ++_paints;
    if (_num_copied >= 2)
    {
        g.setColour (_dot_clr.get_clr());
        // The last slot holds the voiceless value, so 25 copied values give 24 voices.
        const int voices = juce::jmin (_num_copied - 1, num_voices);
        for (int i = 0; i < voices; ++i)
        {
            const float value = _copy[(size_t) i];
            if (((_drawn >> i) & 1u) != 0 && std::isfinite (value))
                g.fillEllipse (dot_bounds (getWidth(), getHeight(), _size, _bipolar, value));
        }
    }
    paint_frame (g);
}

} // namespace tlvn
