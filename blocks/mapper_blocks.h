#pragma once

#include "blocks/block_chain_def.h"
#include "blocks/voice_block.h"
#include "core/fixed_name.h"
#include "core/shared_property.h"

#include <array>

namespace tlvn
{

/** The frame of the mapper blocks that stand in a modulation source's chain: the source's value
    enters as 0 .. 1 (unipolar) or -0.5 .. +0.5 (bipolar), `map` runs on the audio thread and on
    the message thread (displays) against the same slots, and per-voice state lives in 25 slots:
    one per voice index 0 .. 23 and the last for the voice-independent evaluation. State that
    `map` touches is atomic (relaxed: each value stands alone). */
class MapperBlock : public VoiceBlock
{
public:
    static constexpr int num_slots = 25;
    static constexpr int voiceless_slot = num_slots - 1;

    using VoiceBlock::VoiceBlock;

    juce::NamedValueSet get_default_properties() const override { return {}; }

    void set_bipolar (bool bipolar) override { _bipolar.store (bipolar, std::memory_order_relaxed); }
    bool is_bipolar() const noexcept { return _bipolar.load (std::memory_order_relaxed); }

    /** The voice's index, the voiceless slot for no voice, -1 for an index outside the slots. */
    static int slot_of (const Voice* voice) noexcept;

    /** y limited to -0.5 .. +0.5 when bipolar, to 0 .. 1 otherwise. */
    float clamp_to_range (float y) const noexcept
    {
        return is_bipolar() ? juce::jlimit (-0.5f, 0.5f, y) : juce::jlimit (0.0f, 1.0f, y);
    }

protected:
    std::atomic<bool> _bipolar { false };
};

/** A float that `map` shares between threads: relaxed loads and stores. */
template <typename T>
struct Relaxed
{
    Relaxed (T initial = T()) noexcept
        : value (initial)
    {
    }
    Relaxed (const Relaxed& other) noexcept
        : value (other.load())
    {
    }
    Relaxed& operator= (const Relaxed& other) noexcept
    {
        store (other.load());
        return *this;
    }
    T load() const noexcept { return value.load (std::memory_order_relaxed); }
    void store (T v) noexcept { value.store (v, std::memory_order_relaxed); }

    std::atomic<T> value;
};

/** The face every mapper block shows the chain, written once: the dials of its type
    (`Block::get_float_param_defs`) are its parameters, and its panel is the layout `layout_id`. */
template <typename Block, FixedName layout_id>
class MapperBlockOf : public MapperBlock
{
public:
    using MapperBlock::MapperBlock;

    juce::Array<ParamDef> get_generic_param_defs() const override { return Block::get_float_param_defs(); }
    juce::String get_layout_id() override { return layout_id.text; }
};

/** "ModSysAmt": y = Amt × x, held in the source's range. */
class ModSysAmtBlock : public MapperBlockOf<ModSysAmtBlock, "ModSysBlock1">
{
public:
    using MapperBlockOf::MapperBlockOf;

    static BlockTypeInfo get_block_type_info();
    static juce::Array<ParamDef> get_float_param_defs();

    float map (Voice* voice, float value) override;
};

/** "ModSysCurve": bends the value by the power 2^-Curv, odd about 0 for bipolar sources, so the
    ends and the centre stay where they are. */
class ModSysCurveBlock : public MapperBlockOf<ModSysCurveBlock, "ModSysCurveBlock">
{
public:
    using MapperBlockOf::MapperBlockOf;

    static BlockTypeInfo get_block_type_info();
    static juce::Array<ParamDef> get_float_param_defs();

    float map (Voice* voice, float value) override;
};

/** "ModSysSoft": a one-pole follower per slot, rising with Rise and falling with Fall (ms),
    advanced one step per sample of every sub-block towards the value it last saw and one step
    at each evaluation. It works in the value + 1 domain, the same for both ranges. */
class ModSysSoftBlock : public MapperBlockOf<ModSysSoftBlock, "ModSysBlock2">
{
public:
    /** One follower. The fields `map` writes are relaxed atomics. */
    struct Record
    {
        Relaxed<float> state { 0.0f };
        Relaxed<double> sample_rate { 44100.0 };
        Relaxed<double> coefficient_base { -6283.185307179586 / 44100.0 };
        Relaxed<float> rise_time { 1.0f };
        Relaxed<float> fall_time { 100.0f };
        Relaxed<float> rise_coefficient { 0.0f };
        Relaxed<float> fall_coefficient { 0.0f };
        Relaxed<float> last_rise { -1.0f };
        Relaxed<float> last_fall { -1.0f };
        Relaxed<float> last_input { -1.0f };
        Relaxed<bool> restart { true };
    };

    using MapperBlockOf::MapperBlockOf;

    static BlockTypeInfo get_block_type_info();
    static juce::Array<ParamDef> get_float_param_defs();

    void _init() override;
    void _on_new_sample_rate (double sample_rate) override;
    float map (Voice* voice, float value) override;
    void on_note_started (Voice* voice) override;
    void on_render_subblock_start (Voice* voice, int num_samples) override;

    /** The per-sample factor of a time in ms: 0 below 0.001 ms (the follower jumps). */
    static float coefficient (double base, float time_ms) noexcept;

    /** A time in ms as the dials show it: "0.50ms", "5.5ms", "100ms". */
    static juce::String convert_value (float time_ms);

    std::array<Record, num_slots> _records;

private:
    static void step (Record& record, float input) noexcept;
};

/** "ModSysJit": adds (2r - 1) × Amt, r drawn per slot at every note start and, while Rate is
    above 0, every sample rate / Rate samples (sample and hold). The voiceless slot is redrawn
    by the synthesizer's sub-block hook. Each block draws from a generator of its own. */
class ModSysJitBlock : public MapperBlockOf<ModSysJitBlock, "ModSysBlock2">
{
public:
    struct Record
    {
        double sample_rate = -1.0;
        float rate = 0.0f;
        /** Samples between draws; below 1 means no timed draws. */
        int period = -1;
        int counter = 0;
        /** Read by `map` on either thread. */
        Relaxed<float> random_value { 0.0f };
    };

    using MapperBlockOf::MapperBlockOf;

    static BlockTypeInfo get_block_type_info();
    static juce::Array<ParamDef> get_float_param_defs();

    float map (Voice* voice, float value) override;

    // The draws: at a note start, and as the sub-blocks count the period down.
    void on_note_started (Voice* voice) override;
    void on_render_subblock_start (Voice* voice, int num_samples) override;

    // The records: emptied, and their periods taken anew for a sample rate.
    void _init() override;
    void _on_new_sample_rate (double sample_rate) override;

    /** trunc (sample rate / rate), or -1 for no timed draws: a rate of 0, an unknown sample rate,
        or a period beyond the int range. */
    static int period_of (double sample_rate, float rate) noexcept;

    std::array<Record, num_slots> _records;
    juce::Random _random;

private:
    void take_rate (Record& record, float rate) noexcept;
};

/** "RndTrig": adds (2r - 1) × Amt with r drawn at each note start of the voice and held until
    its next one; the voiceless evaluation uses the latest draw. A note start also lights the
    panel's lamp (the LED counter, which the panel's tick advances and clears). */
class ModSysRndTrigBlock : public MapperBlockOf<ModSysRndTrigBlock, "RndTrigBlock">
{
public:
    using MapperBlockOf::MapperBlockOf;

    static BlockTypeInfo get_block_type_info();
    static juce::Array<ParamDef> get_float_param_defs();

    void _init() override;
    float map (Voice* voice, float value) override;
    void on_note_started (Voice* voice) override;

    std::array<Relaxed<float>, num_slots> _voice_values;
    Relaxed<float> _last_draw { 0.0f };
    Relaxed<int> _led_counter { 0 };
    juce::Random _random;
};

/** "ModVis": records the value of every slot where it stands in the chain, for the editor's
    display, and passes it on unchanged. */
class ModSysVisBlock : public MapperBlockOf<ModSysVisBlock, "ModVisBlock">
{
public:
    using MapperBlockOf::MapperBlockOf;

    static BlockTypeInfo get_block_type_info();
    static juce::Array<ParamDef> get_float_param_defs() { return {}; }

    void _init() override;
    float map (Voice* voice, float value) override;

    float get_recorded (int slot) const noexcept
    {
        return juce::isPositiveAndBelow (slot, num_slots) ? _recorded[(size_t) slot].load() : 0.0f;
    }

    std::array<Relaxed<float>, num_slots> _recorded;
};

/** "PhiOffsetAmt" (LFO chains only): shifts the LFO's read position by Offset, wrapped (ROTATE)
    or held (CLAMP). The LFO does the work with the Offset, Mode and on switch this block hands
    it in `_on_initialize`; the value passing the chain is never changed. */
class PhaserOffsetBlock : public MapperBlockOf<PhaserOffsetBlock, "LfoOffset">
{
public:
    using MapperBlockOf::MapperBlockOf;

    static BlockTypeInfo get_block_type_info();
    static juce::Array<ParamDef> get_float_param_defs();

    /** Inert under anything but an LFO, and outside a chain. */
    void _on_initialize (IModSrc* source) override;
    void set_bipolar (bool) override {}
};

} // namespace tlvn
