#pragma once

#include "core/float_array.h"
#include "resynth/eigen_helper.h"
#include "resynth/spectral_analysis.h"

#include <array>
#include <functional>

namespace tlvn
{

/** The steps of the two decomposition pipelines that stand on their own. */
struct DecompositionSteps
{
    //==============================================================================
    // Shared

    /** Doubles the pitch while it is below 182 Hz and halves it while above 364 Hz. A pitch
        that is not positive and finite comes back unchanged. */
    static double fold_into_octave (double f);

    /** Whether two pitches lie within a semitone of each other, octaves aside (both above 0). */
    static bool agrees_within_a_semitone (double a, double b);

    /** Keeps W on the rows that are multiples of `spacing` (row 0, the constant term, stays):
        the classic pipeline's frames hold `spacing`-row harmonics of whole periods, and a peak
        between them (noise, a leaking neighbour) would make its wavetable repeat only every few
        periods, a subharmonic of the set's pitch. A peak within `harmonic_reach_rows` and
        `harmonic_reach_cents` of a harmonic row is that harmonic, slightly sharp or flat (a
        bell's third partial, a stretched string's high ones, or only the peak's whole row), and
        adds onto it; every other entry off the harmonics is cleared. Nothing changes for a
        spacing below 2. Returns the number of entries cleared. */
    static int keep_harmonic_rows (FloatMatrix& W, int spacing);

    /** How near a harmonic row a peak of W moves onto it: a tubular bell's partials at 2, 2.93
        and 4 times its strike tone sound that tone only with the middle one kept, and peaks sit
        on whole rows, so 2.93 lands a row and 74 cents below the third harmonic of an 8-row
        spacing. */
    static constexpr int harmonic_reach_rows = 1;
    static constexpr double harmonic_reach_cents = 100.0;

    /** Whether every sample is a finite number. */
    static bool all_finite (const FloatArray::Floats& x);

    /** How far below the sample's peak a lead-in counts as silence, and a tail after the sound. */
    static constexpr float lead_in_db = -50.0f;
    static constexpr float tail_db = -70.0f;
    static constexpr int silence_margin = 32; // samples kept before and after the sound

    /** Cuts the digital silence and the very quiet lead-in before the sound (samples below
        `lead_in_db` of the peak) and the near silence after it (below `tail_db`). Frames,
        cycles and levels are then chosen from the sound itself: a recording that starts with
        zeros would otherwise be analysed, and played at its first position, as silence. A
        sample without any sound stays as it is. */
    static void trim_silence (FloatArray::Floats& x);

    //==============================================================================
    // The current pipeline

    /** The magnitudes of a spectrogram into V and its phases into `phases`, both sized here. */
    static void split_spectrum (const Spec& spectrum, FloatMatrix& V, Array2D<float>& phases);

    /** Layer k's audio: the spectrogram V through the soft mask W(·, k)·H(k, ·) / (W·H + 1e-5)
        with the given phases, transformed back, `length` samples from `offset` on. `masked` is
        work space of V's shape. */
    static FloatArray::Floats resynthesise_layer (STFTComputer& stft, const FloatMatrix& V,
                                                  const Array2D<float>& phases, const FloatMatrix& W,
                                                  const FloatMatrix& H, const FloatMatrix& WH, int k, int offset,
                                                  int length, Array2D<float>& masked);

    /** Cycle lengths tried for the pitch marks, longest first. */
    static constexpr std::array<int, 9> cycle_candidates { 1024, 768, 512, 384, 256, 192, 128, 96, 64 };

    /** How far above the lowest cost a shorter cycle still wins (a fraction of it). */
    static constexpr double cycle_cost_margin = 0.1;

    /** Marks one cycle after another from sample 0 for cycle lengths from c to 2c: each next
        step is the shortest lag whose cost (how much its stretch of samples differs from the
        stretch after it, a lag far from the previous step weighing more: (ratio)⁴) lies within
        `cycle_cost_margin` of the lowest. The last mark lies one step past the last full window
        and may lie beyond the sample. `total_cost` receives the sum of the chosen costs. */
    static FloatArray::Ints marks_for_cycle (const FloatArray::Floats& x, int c, double& total_cost,
                                             const std::function<bool()>& should_stop = {});

    /** The marks of the shortest candidate cycle length whose total cost lies within
        `cycle_cost_margin` of the lowest. Both searches end early, with no marks, when
        `should_stop` (asked every few steps) says so. */
    static FloatArray::Ints find_pitch_marks (const FloatArray::Floats& x, const std::function<bool()>& should_stop = {});

    /** `points` values: the peak magnitude of each of `points` equal blocks of the signal (a
        remainder at the end is left out; all 0 when the signal is shorter than `points`). */
    static FloatArray::Floats peak_envelope (const FloatArray::Floats& x, int points);

    //==============================================================================
    // The classic pipeline

    /** 5-point Lagrange interpolation at the rate ratio r: output sample j is the input at
        position j / r − 2 (inputs before the start and after the end are 0). */
    static FloatArray::Floats lagrange_resample (const FloatArray::Floats& x, double r, int length);

    /** Fades the `fade_length` + 1 samples that end at the last sample louder than `threshold`
        along a quarter cosine; nothing after it changes. */
    static void fade_out_last_loud (FloatArray::Floats& x, float threshold, int fade_length);

    /** Frame starts from `start` to `end`: start, then steps of at least `min_frames` samples
        along a warped curve that gives roughly `frame_hop` frames, and `end` itself last. A
        span of 0 or less gives the single frame at `start`. */
    static FloatArray::Ints frame_positions (int start, int end, int frame_hop, int min_frames, float warp);

    /** Sets the entries of each column below `fraction` of the column's maximum to 0; returns
        how many there were. */
    static int clear_below_threshold (FloatMatrix& W, float fraction);

    /** Keeps in each column only the entries at least as large as their two neighbours on each
        side; the first and last row always stay. */
    static void keep_peaks (FloatMatrix& W);

    /** Merges each pair of neighbouring rows into the one holding the pair's largest value,
        across all four columns; returns the number of entries moved. */
    static int deraspify (FloatMatrix& W);

    /** `points` values of one activation row, read at evenly spaced positions of a sample of
        `length` samples through a table of (position, frame) pairs, linearly between entries. */
    struct PositionTable
    {
        static constexpr int none = -1;
        FloatArray::Ints positions;
        FloatArray::Ints frames;

        void add (int position, int frame)
        {
            positions.add (position);
            frames.add (frame);
        }
    };

    /** The table of frame positions: a silent lead-in before `first`, the frames, and a fade to
        silence after `last`, closed by an end mark far beyond any sample. */
    static PositionTable make_position_table (const FloatArray::Ints& frame_starts, int first, int last);

    static FloatArray::Floats envelope_from_activations (const PositionTable& table, const FloatMatrix& H, int row,
                                                         int length, int points);
};

} // namespace tlvn
