#pragma once

#include "modulation/analog_adsr.h"
#include "params/mod_src.h"

#include <array>
#include <bit>
#include <cstdint>
#include <memory>
#include <vector>

namespace tlvn
{

class PluginParam;

/** What both envelope sources share: the seven host parameters (attack, decay, sustain,
    release, attack slope, decay/release slope, amount), one published value per voice, and the
    mono and aggregate rules of reading them. */
class EnvelopeSrcBase : public IModSrc
{
public:
    static constexpr int num_params = 7;
    static constexpr int attack_param = 0;
    static constexpr int sustain_param = 2;
    static constexpr int amount_param = 6;

    /** The parameters for a voice, with its modulation, in their ranges. */
    struct Values
    {
        std::array<float, num_params> v {};
    };

    bool is_bipolar() const override { return false; }

    /** Without its parameters the source's hooks do nothing. */
    bool AT_has_voice_work (std::uint64_t) noexcept override { return _has_params; }

    /** Each of the seven parameters to its default, each in its own gesture. */
    void set_to_defaults() override;

    /** True when all seven host parameters were found; otherwise the source yields 0 and reads
        nothing. */
    bool has_params() const noexcept { return _has_params; }

    /** The published value of the voice of that index; 0 beyond the values. Any thread. */
    float get_published (int voice_index) const noexcept
    {
        return juce::isPositiveAndBelow (voice_index, (int) _values.size()) ? _values[(size_t) voice_index].load()
                                                                            : 0.0f;
    }

    std::array<std::shared_ptr<PluginParam>, num_params> _params;
    std::vector<Atom<float>> _values;

protected:
    /** Looks the parameters up (prefix + suffix) and makes one value per voice; logs once when a
        parameter is missing. */
    void init_params (const ModSrcEnvironment& environment, const juce::String& id_prefix,
                      const std::array<const char*, num_params>& suffixes);

    /** The parameters as the voice hears them; audio thread, in the voice's render or at its
        note start (PluginParam::AT_get_modulated_value). */
    Values AT_read_params (const Voice* voice) const noexcept;
    float AT_read_amount (const Voice* voice) const noexcept;

    /** block_start of the envelope with the parameters as the voice hears them; an envelope
        holding its sustain at the level it hears reads only its level, attack and amount. The
        amount it used. */
    float AT_start_envelope (AnalogADSR& envelope, const Voice* voice, int num_samples) const noexcept;
    /** The amount as the voice hears it; any thread. */
    float read_amount (const Voice* voice) const noexcept;

    /** Stores the value only when its bits differ from the published ones: a held or idle
        envelope publishes the same value chunk after chunk, and readers see the same bits
        without the store. Only the audio thread publishes. */
    void publish (int voice_index, float value) noexcept
    {
        if (! juce::isPositiveAndBelow (voice_index, (int) _values.size()))
            return;
        auto& published = _values[(size_t) voice_index];
        if (std::bit_cast<std::uint32_t> (published.load()) != std::bit_cast<std::uint32_t> (value))
            published.store (value);
    }

    /** The voice a reading of `voice` uses: the mono voice while the synthesizer has one in mono
        mode, else the voice itself. -1 for none. */
    int reading_voice (const Voice* voice) const noexcept;

    /** The aggregate: the mono voice's value in mono mode, else the largest value over the
        active voices (0 with none). `value_of` gives a voice's value. */
    template <typename F>
    float aggregate (const F& value_of) const noexcept;

    bool _has_params = false;
};

/** The main envelope "MAIN_ADSR": works on the envelope every voice owns (the voice steps it
    per sample and scales its sound by it), drives its note events, sets its segments from the
    host parameters "z00_main_adsr_*" at every sub-block, and publishes output × amount. */
class ModSrcMainADSR : public EnvelopeSrcBase
{
public:
    static IModSrc* factory (juce::ValueTree tree, juce::String object_id, const ModSrcEnvironment& environment);

    ModSrcMainADSR (juce::String object_id, const ModSrcEnvironment& environment);

    juce::String get_type() const override { return "MAIN_ADSR"; }

    void on_note_started (Voice* voice) override;
    void on_note_stopped (Voice* voice) override;
    void on_note_cleared (Voice* voice) override;
    void on_render_subblock_start (Voice* voice, int num_samples) override;
    void on_render_subblock_end (Voice* voice, int num_samples) override;
    float get_value (Voice* voice) const override;
    float get_agg_value() const override;
};

/** A numbered envelope "ADSR" (1 and 2 have host parameters "z01_ADSR_01_*", "z01_ADSR_02_*"):
    one envelope of its own per voice, stepped n times at the end of each sub-block; its value is
    the envelope's output times the asking voice's amount. */
class ModSrcADSR : public EnvelopeSrcBase
{
public:
    static IModSrc* factory (juce::ValueTree tree, juce::String object_id, const ModSrcEnvironment& environment);

    ModSrcADSR (juce::ValueTree tree, juce::String object_id, const ModSrcEnvironment& environment);

    juce::String get_type() const override { return "ADSR"; }

    void on_note_started (Voice* voice) override;
    void on_note_retriggered (Voice* voice) override;
    void on_note_stopped (Voice* voice) override;
    void on_note_cleared (Voice* voice) override;
    void on_render_subblock_start (Voice* voice, int num_samples) override;
    void on_render_subblock_end (Voice* voice, int num_samples) override;
    void set_sample_rate (double sample_rate) override;
    float get_value (Voice* voice) const override;
    float get_agg_value() const override;

    /** The envelope of the voice of that index; null beyond them. */
    AnalogADSR* get_envelope (int voice_index) const noexcept
    {
        return juce::isPositiveAndBelow (voice_index, (int) _envelopes.size()) ? _envelopes[(size_t) voice_index].get()
                                                                               : nullptr;
    }

    std::vector<std::shared_ptr<AnalogADSR>> _envelopes;

private:
    /** The asking voice's amount, stored in its envelope, times the published value. */
    float value_with_amount (const Voice* asking, int reading_index) const noexcept;
};

} // namespace tlvn
