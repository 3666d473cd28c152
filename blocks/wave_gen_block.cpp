#include "blocks/wave_gen_block.h"

#include <algorithm>
#include <cmath>

namespace tlvn
{

//==============================================================================
void UnisonWaveGen::set_sample_rate (double sample_rate)
{
    for (auto& osc : oscs)
        osc.set_sample_rate (sample_rate);
}

void UnisonWaveGen::set_waveform (int waveform) noexcept
{
    for (auto& osc : oscs)
        osc.type = waveform;
    current_waveform = waveform;
}

void UnisonWaveGen::on_note_on (bool randomise, juce::Random& random) noexcept
{
    for (int k = 0; k < voice_limit; ++k)
    {
        float x = 0.0f;
        if (randomise)
            x = std::min ((float) ((double) (juce::uint32) random.nextInt() / 4294967296.0), 0.9999999f);
        oscs[(size_t) (2 * k)].on_note_on (x);
        oscs[(size_t) (2 * k + 1)].on_note_on (x);
    }
}

float UnisonWaveGen::frequency_of (int i) const noexcept
{
    const int n_v = active_voices;
    if (n_v <= 1)
        return base_frequency;
    const int d = i / 2;
    const bool centred = n_v % 2 == 1 && d == n_v - 1;
    const float factor = ! centred && octave_voices ? octave_table[(size_t) d] : 1.0f;
    return factor * (base_frequency - 5.0f * detune + (float) d * 10.0f * detune / (float) (n_v - 1));
}

float UnisonWaveGen::gain_of (int i) const noexcept
{
    const int n_v = active_voices;
    if (n_v <= 1)
        return single_voice_gain;
    // Even oscillators are left, odd ones right; voices 0, 2, 4 lean left and 1, 3 right.
    float p = (i & 1) != 0 ? -spread : spread;
    if ((i & 2) != 0)
        p = -p;
    const bool centred = n_v % 2 == 1 && i / 2 == n_v - 1;
    return (centred ? 1.0f : p + 1.0f) * 0.5f / (float) n_v;
}

void UnisonWaveGen::render (float* left, float* right, int n) noexcept
{
    const int count = 2 * std::clamp (active_voices, 0, voice_limit);
    for (int i = 0; i < count; ++i)
    {
        auto& osc = oscs[(size_t) i];
        osc.frequency = frequency_of (i);
        osc.gain = gain_of (i);
    }
    // A voice's left and right oscillators share frequency and start phase: as a pair they
    // read their wave once.
    for (int i = 0; i < count; i += 2)
        WaveOsc::process_pair (oscs[(size_t) i], left, oscs[(size_t) i + 1], right, n);
}

//==============================================================================
BlockTypeInfo WaveGenBlock::get_block_type_info()
{
    return { "WAVE", "Wave", "WaveGenBlock", "Generates classical synth waves.",
             { "WaveForm", "Unison", "UniOct", "Oct", "Rand" }, {} };
}

juce::Array<ParamDef> WaveGenBlock::get_float_param_defs()
{
    const juce::StringArray off_on { "OFF", "ON" };
    return {
        ParamDef ("Mix", "MIX", "Mix")
            .with_default_01 (0.5f)
            .with_tooltip ("The mix between the input and the generated signal."),
        ParamDef ("Detune", "DETUNE", "Detune")
            .with_centre (0.2f)
            .with_tooltip ("The amount of de-tuning of the unison voices."),
        ParamDef ("Spread", "SPREAD", "Spread").with_tooltip ("The stereo-spread of the unison voices."),
        ParamDef ("PM", "PM", "PM").with_tooltip ("The  amount of (generalized) pulse-width modulation."),
        ParamDef ("WaveForm", "WAVE", "Waveform")
            .as_choice ({ "SAW", "SQUARE", "SINE", "TRI", "NOISE" }, 0)
            .with_tooltip ("The waveform."),
        ParamDef ("Unison", "UNISON", "Unison")
            .as_choice ({ "UNI-OFF", "UNI-2", "UNI-3", "UNI-4", "UNI-5" }, 0)
            .with_tooltip ("The amount of unison voices."),
        ParamDef ("UniOct", "UNI-OCT", "UniOct")
            .as_choice (off_on, 0)
            .with_tooltip ("Disables or enables the unison voices playing in octaves."),
        ParamDef ("Oct", "OCT", "Oct")
            .as_choice ({ "OCT -2 ", "OCT -1", "OCT 0", "OCT +1", "OCT +2" }, 2)
            .with_tooltip ("Octave transposition of the oscillator."),
        ParamDef ("Rand", "RAND", "Rand")
            .as_choice (off_on, 0)
            .with_tooltip ("If active the phase gets randomized at note-onset."),
    };
}

void WaveGenBlock::_reset_audio() { _mix_smoother.jump_next = true; }

void WaveGenBlock::_on_new_sample_rate (double sample_rate)
{
    _gen.set_sample_rate (sample_rate);
    _mix_smoother.set_sample_rate (sample_rate);
    _waveform_applied = false;
}

void WaveGenBlock::_on_note_on (float hz)
{
    _pitch = hz;
    _gen.on_note_on (get_int_value (rand) > 0, _random);
    _mix_smoother.jump_next = true;
}

void WaveGenBlock::_process (StereoBuffer& buffer, int n)
{
    if (n <= max_chunk)
        _process_piece (buffer, n);
    else
        for_each_piece (buffer, n, [this] (StereoBuffer& piece, int length) { _process_piece (piece, length); });
}

bool WaveGenBlock::AT_replaces_input() noexcept
{
    _mix_smoother.set_target (AT_get_modulated_value (mix));
    return ! _mix_smoother.is_ramping() && _mix_smoother.target == 1.0f;
}

void WaveGenBlock::_process_piece (StereoBuffer& buffer, int n) noexcept
{
    if (n <= 0)
        return;

    const float pm_value = AT_get_modulated_value (pm);
    const float detune_value = AT_get_modulated_value (detune);
    const float spread_value = AT_get_modulated_value (spread);
    const float mix_value = AT_get_modulated_value (mix);
    const int wave = get_int_value (waveform);
    const int u = get_int_value (unison);
    const bool octaves = get_int_value (uni_oct) > 0;
    const int o = get_int_value (oct);

    if (wave != _gen.current_waveform || ! _waveform_applied)
    {
        _gen.set_waveform (wave);
        _waveform_applied = true;
    }

    _gen.base_frequency = std::exp2 ((float) (o - 2)) * _pitch;
    for (auto& osc : _gen.oscs)
        osc.shape = pm_value;
    _gen.detune = detune_value;
    _gen.spread = std::clamp (spread_value, 0.0f, 1.0f);
    _gen.octave_voices = octaves;
    _gen.active_voices = u < -1 ? 0 : std::min (UnisonWaveGen::voice_limit, u + 1);

    float* gen_left = _gen_buffer.left();
    float* gen_right = _gen_buffer.right();
    std::fill_n (gen_left, n, 0.0f);
    std::fill_n (gen_right, n, 0.0f);
    _gen.render (gen_left, gen_right, n);

    _mix_smoother.set_target (mix_value);
    float* left = buffer.left();
    float* right = buffer.right();
    if (! _mix_smoother.is_ramping())
    {
        // A settled mix gives its target at every step.
        const float g = _mix_smoother.target;
        for (int s = 0; s < n; ++s)
        {
            left[s] = gen_left[s] * g + left[s] * (1.0f - g);
            right[s] = gen_right[s] * g + right[s] * (1.0f - g);
        }
        return;
    }
    for (int s = 0; s < n; ++s)
    {
        const float g = _mix_smoother.next();
        left[s] = gen_left[s] * g + left[s] * (1.0f - g);
        right[s] = gen_right[s] * g + right[s] * (1.0f - g);
    }
}

} // namespace tlvn
