/*
 * Renders classic waveforms as detuned stereo unison voices and crossfades them with the sound
 * already in a voice's buffer. A piece goes through three steps in a fixed order: the parameters
 * are taken and a destination chosen, the generator adds its samples there, and the mix brings
 * them into the buffer. The middle step can be deferred, so that saw pairs from several blocks
 * share one kernel run before each block finishes its own mix. Between the steps the destination
 * pointers, the in-place flag and the deferred pairs live in the block, so one piece must be
 * finished before the next begins.
 */
#include "blocks/wave_gen_block.h"

#include "core/cpu_features.h"
#include "dsp/short_chunks.h"

#include <algorithm>
#include <bit>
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
        // One draw serves both sides of a voice, since the pair is later rendered from a single
        // phase.
        float x = 0.0f;
        // The signed draw is reread as unsigned and divided by 2^32, giving a double in [0, 1).
        // Narrowing to float can round up: 4294967295 / 4294967296 becomes 1.0f, so the cap keeps
        // the phase below 1.
        if (randomise)
            x = std::min ((float) ((double) (juce::uint32) random.nextInt() / 4294967296.0), 0.9999999f);
        oscs[(size_t) (2 * k)].on_note_on (x);
        oscs[(size_t) (2 * k + 1)].on_note_on (x);
    }
}

float UnisonWaveGen::frequency_of (int i) const noexcept
{
    const int n_v = active_voices;
    // Leaving here for one voice or none also keeps the division by n_v - 1 below from dividing by
    // zero.
    if (n_v <= 1)
        return base_frequency;
    const int d = i / 2;
    // With an odd count the last voice has no partner to balance it, so it is exempt from the
    // octave factors here and from panning in gain_of.
    const bool centred = n_v % 2 == 1 && d == n_v - 1;
    const float factor = ! centred && octave_voices ? octave_table[(size_t) d] : 1.0f;
    // The voices are spaced evenly from base - 5 * detune to base + 5 * detune. At base 440,
    // detune 1 and three voices that is 435, 440 and 445 Hz; with octaves on, the first two become
    // 870 and 220 while the last stays at 445.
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
    // The two sides of a voice add up to 1 / n_v whatever the spread, so panning moves level
    // without changing the sum. With two voices at spread 1, voice 0 gets 0.5 left and 0 right,
    // and voice 1 the reverse. At spread 0 each of the four gains is 0.25.
    return (centred ? 1.0f : p + 1.0f) * 0.5f / (float) n_v;
}

void UnisonWaveGen::AT_set_frequencies_and_gains() noexcept
{
    // Unchanged settings give the frequencies and gains set last.
    const std::array<uint32_t, 5> settings { (uint32_t) active_voices, std::bit_cast<uint32_t> (detune),
                                             std::bit_cast<uint32_t> (spread), std::bit_cast<uint32_t> (base_frequency),
                                             octave_voices ? 1u : 0u };
    // The settings must list everything that frequency_of and gain_of read: an input added there
    // but not here would leave stale values playing. Comparing bits instead of floats lets a NaN
    // match itself, while +0 and -0 count as different.
    if (_set_for_valid && settings == _set_for)
        return;
    _set_for = settings;
    _set_for_valid = true;

    const int count = 2 * std::clamp (active_voices, 0, voice_limit);
    for (int i = 0; i < count; ++i)
    {
        auto& osc = oscs[(size_t) i];
        osc.frequency = frequency_of (i);
        osc.gain = gain_of (i);
    }
}

int UnisonWaveGen::AT_lane_pairs (float* left, float* right, int n, wave_lanes::SawPair* pairs) noexcept
{
    const int count = 2 * std::clamp (active_voices, 0, voice_limit);
    // It is all or nothing: one pair that does not qualify sends the whole set to the pair-by-pair
    // path, so a caller must use the pairs only when the returned count is above 0.
    for (int i = 0; i < count; i += 2)
        if (! WaveOsc::saw_pair_lane (oscs[(size_t) i], left, oscs[(size_t) i + 1], right, n, pairs[i / 2]))
            return 0;
    return count / 2;
}

void UnisonWaveGen::AT_after_lanes() noexcept
{
    const int count = 2 * std::clamp (active_voices, 0, voice_limit);
    // Without this copy the right oscillator would keep the phase from before the run, and the two
    // sides would no longer start together at the next piece.
    for (int i = 0; i < count; i += 2)
        oscs[(size_t) i + 1].phase = oscs[(size_t) i].phase;
}

void UnisonWaveGen::render (float* left, float* right, int n) noexcept
{
    render_with (wave_lanes::best(), left, right, n);
}

void UnisonWaveGen::render_with (const wave_lanes::Kernels* kernels, float* left, float* right, int n) noexcept
{
    AT_set_frequencies_and_gains();
    if (kernels != nullptr)
    {
        wave_lanes::SawPair pairs[voice_limit];
        // A count of 0 falls through to the loop below, which plays waves other than saw and does
        // nothing when no voice is active.
        if (const int count = AT_lane_pairs (left, right, n, pairs); count > 0)
        {
            kernels->run (pairs, count, n);
            AT_after_lanes();
            return;
        }
    }
    // A voice's left and right oscillators share frequency and start phase: as a pair they
    // read their wave once.
    const int count = 2 * std::clamp (active_voices, 0, voice_limit);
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
    // The rows must stay in the order of the Param enum, whose values are used as positions when
    // parameters are read. Choices are read by index too: "UNI-OFF" is 0 and gives one voice, and
    // "OCT 0" is 2 and gives a factor of 1.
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
    // New tables have to reach the oscillators even if the waveform choice is unchanged, and the
    // comparison with current_waveform alone would skip that.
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
    // The block's own generation buffer holds max_chunk samples, so longer calls are cut up.
    // Parameters are then taken afresh for each piece.
    if (n <= max_chunk)
        _process_piece (buffer, n);
    else
        for_each_piece (buffer, n, [this] (StereoBuffer& piece, int length) { _process_piece (piece, length); });
}

bool WaveGenBlock::AT_replaces_input() noexcept
{
    // The target is set before the question is asked, so the answer is for the mix as it stands
    // now and not for that of the last piece.
    _mix_smoother.set_target (AT_get_modulated_value (mix));
    return ! _mix_smoother.is_ramping() && _mix_smoother.target == 1.0f;
}

namespace wave_gen_block_detail
{
namespace
{
/** Whether every sample of both channels is +0 (all its bits clear). */
TLVN_AVX_CLONES bool all_plus_zero (const float* left, const float* right, int n) noexcept
{
    std::uint32_t bits = 0;
    // Collecting bits catches -0 as well, whose sign bit is set although it compares equal to 0.
    for (int s = 0; s < n; ++s)
        bits |= std::bit_cast<std::uint32_t> (left[s]) | std::bit_cast<std::uint32_t> (right[s]);
    return bits == 0;
}

/** The generated samples mixed into the buffer's at a settled g, sample by sample as the
    ramping mix computes them. Its own function so that the compiler knows the two buffers
    apart. */
TLVN_AVX_CLONES void mix_settled (const float* __restrict gen_left, const float* __restrict gen_right,
                                  float* __restrict left, float* __restrict right, float g, int n) noexcept
{
    for (int s = 0; s < n; ++s)
    {
        left[s] = gen_left[s] * g + left[s] * (1.0f - g);
        right[s] = gen_right[s] * g + right[s] * (1.0f - g);
    }
}
} // namespace
} // namespace wave_gen_block_detail

void WaveGenBlock::_process_piece (StereoBuffer& buffer, int n) noexcept
{
    if (n <= 0)
        return;
    _begin_piece (buffer, n);
    _gen.render_with (_kernels, _gen_left, _gen_right, n);
    _mix_piece (buffer, n);
}

void WaveGenBlock::_begin_piece (StereoBuffer& buffer, int n) noexcept
{
    const float pm_value = AT_get_modulated_value (pm);
    const float detune_value = AT_get_modulated_value (detune);
    const float spread_value = AT_get_modulated_value (spread);
    const float mix_value = AT_get_modulated_value (mix);
    const int wave = AT_get_int_value (waveform);
    const int u = AT_get_int_value (unison);
    const bool octaves = AT_get_int_value (uni_oct) > 0;
    const int o = AT_get_int_value (oct);

    if (wave != _gen.current_waveform || ! _waveform_applied)
    {
        _gen.set_waveform (wave);
        _waveform_applied = true;
    }

    if (o != _octave_choice)
    {
        _octave_choice = o;
        // Choices 0 to 4 give 0.25, 0.5, 1, 2 and 4, so choice 1 turns a pitch of 440 into 220.
        // The initial choice of -1000 makes the first piece compute the factor.
        _octave_factor = std::exp2 ((float) (o - 2));
    }
    _gen.base_frequency = _octave_factor * _pitch;
    // The flag is needed because the stored bits start at 0, which is also the pattern of +0: a
    // first amount of 0 would otherwise look as if it had been given already.
    if (const auto shape_bits = std::bit_cast<std::uint32_t> (pm_value); ! _shape_given || shape_bits != _shape_bits)
    {
        for (auto& osc : _gen.oscs)
            osc.shape = pm_value;
        _shape_bits = shape_bits;
        _shape_given = true;
    }
    _gen.detune = detune_value;
    _gen.spread = std::clamp (spread_value, 0.0f, 1.0f);
    _gen.octave_voices = octaves;
    // The choice counts from 0, so 0 gives one voice and 4 gives five. The result stays within 0
    // to voice_limit even for a choice outside the list.
    _gen.active_voices = u < -1 ? 0 : std::min (UnisonWaveGen::voice_limit, u + 1);
    _mix_smoother.set_target (mix_value);

    // A mix settled at 1 over silence gives the generated samples themselves: the generator
    // adds them straight into the buffer, as into a cleared one of its own. (Its sums start
    // at +0, so none of them is -0, which the crossfade's +0 would have turned into +0.)
    _generates_in_place = _generate_in_place && ! _mix_smoother.is_ramping() && _mix_smoother.target == 1.0f
                          && wave_gen_block_detail::all_plus_zero (buffer.left(), buffer.right(), n);
    if (_generates_in_place)
    {
        ++_pieces_generated_in_place;
        _gen_left = buffer.left();
        _gen_right = buffer.right();
        return;
    }
    _gen_left = _gen_buffer.left();
    _gen_right = _gen_buffer.right();
    // The generator adds to what it finds, so samples left from the last piece would sound again
    // without this.
    short_chunks::clear_pair (_gen_left, _gen_right, n);
}

void WaveGenBlock::_mix_piece (StereoBuffer& buffer, int n) noexcept
{
    if (_generates_in_place)
        return;
    const float* gen_left = _gen_buffer.left();
    const float* gen_right = _gen_buffer.right();
    float* left = buffer.left();
    float* right = buffer.right();
    if (! _mix_smoother.is_ramping())
    {
        // A settled mix gives its target at every step.
        wave_gen_block_detail::mix_settled (gen_left, gen_right, left, right, _mix_smoother.target, n);
        return;
    }
    for (int s = 0; s < n; ++s)
    {
        // One step per sample serves both channels; a step per channel would run the ramp at twice
        // its speed and give the sides different mixes.
        const float g = _mix_smoother.next();
        left[s] = gen_left[s] * g + left[s] * (1.0f - g);
        right[s] = gen_right[s] * g + right[s] * (1.0f - g);
    }
}

namespace wave_gen_block_detail
{
namespace
{
/** What the deferred calls of wave blocks are known by. */
constexpr char deferred_kind = 0;
} // namespace
} // namespace wave_gen_block_detail

// The address identifies the kind, not the value. AT_run_deferred casts its blocks without a
// check, so it must be handed only blocks that return this address.
const void* WaveGenBlock::AT_deferred_kind() const noexcept { return &wave_gen_block_detail::deferred_kind; }

bool WaveGenBlock::AT_process_or_defer (StereoBuffer& buffer, int n)
{
    // Only one piece can be held back per block, so a call that needs cutting up is processed at
    // once, as are empty calls and those without a kernel.
    if (n <= 0 || n > max_chunk || _kernels == nullptr)
    {
        _process (buffer, n);
        return false;
    }
    _begin_piece (buffer, n);
    _gen.AT_set_frequencies_and_gains();
    _num_deferred_pairs = _gen.AT_lane_pairs (_gen_left, _gen_right, n, _deferred_pairs.data());
    if (_num_deferred_pairs == 0)
    {
        // The parameters are already taken, so only generation and mix remain. Null kernels skip a
        // second attempt at lane pairs.
        _gen.render_with (nullptr, _gen_left, _gen_right, n);
        _mix_piece (buffer, n);
        return false;
    }
    // Returning true means the buffer is not finished yet. It must stay alive and unchanged until
    // AT_run_deferred, which still reads the input from it for the crossfade.
    _deferred_buffer = &buffer;
    _deferred_n = n;
    return true;
}

void WaveGenBlock::AT_run_deferred (VoiceBlock* const* blocks, int count)
{
    // Runs of blocks with one length share a kernel call; the chain sends every voice's
    // sub-block at one length, so that is all of them.
    constexpr int most_blocks = 32;
    wave_lanes::SawPair pairs[most_blocks * UnisonWaveGen::voice_limit];
    for (int first = 0; first < count;)
    {
        auto* const lead = static_cast<WaveGenBlock*> (blocks[first]);
        const int n = lead->_deferred_n;
        int end = first;
        int num_pairs = 0;
        // The lead block matches its own length, so each pass takes at least one block and the
        // outer loop ends. Lengths 16, 16, 8 make two runs, and 40 blocks of one length make runs
        // of 32 and 8.
        for (; end < count && end - first < most_blocks; ++end)
        {
            auto* const block = static_cast<WaveGenBlock*> (blocks[end]);
            if (block->_deferred_n != n)
                break;
            std::copy_n (block->_deferred_pairs.begin(), block->_num_deferred_pairs, pairs + num_pairs);
            num_pairs += block->_num_deferred_pairs;
        }
        // The lead's kernel build plays the pairs of the whole run, including those of blocks set
        // to another build.
        lead->_kernels->run (pairs, num_pairs, n);
        for (int b = first; b < end; ++b)
        {
            auto* const block = static_cast<WaveGenBlock*> (blocks[b]);
            block->_gen.AT_after_lanes();
            // The mix has to wait for the kernel run, because until then the block's generated
            // samples are not there.
            block->_mix_piece (*block->_deferred_buffer, n);
            block->_deferred_buffer = nullptr;
        }
        first = end;
    }
}

} // namespace tlvn
