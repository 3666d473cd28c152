/*
 * Numeric steps between a loaded sample and its layers, with no state kept from one call to the
 * next. split_spectrum yields the magnitudes to factorise and the phases that resynthesise_layer
 * puts back, so both have to come from the same spectrum. Layer spectra are thinned by
 * clear_below_threshold, keep_peaks, deraspify and keep_harmonic_rows in that order, each working
 * in place on what the one before left. The starts from frame_positions go through
 * make_position_table to envelope_from_activations, which turns activations per frame into a curve
 * over time. find_pitch_marks compares runs of marks_for_cycle, and both return an empty list when
 * stopped.
 */
#include "resynth/decomposition_steps.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace tlvn
{

// Doubles or halves f until it lies in 182 … 364 Hz. The upper bound is exactly twice the lower,
// so neither loop can undo the other: 110 and 440 both become 220.
double DecompositionSteps::fold_into_octave (double f)
{
    // Zero or a negative value would double for ever and infinity would halve for ever, so these
    // and NaN come back unchanged.
    if (! (f > 0.0 && std::isfinite (f)))
        return f;

    while (f < 182.0)
        f *= 2.0;
    while (f > 364.0)
        f *= 0.5;
    return f;
}

// Rows close enough to a harmonic are added to it, the others between harmonics are zeroed, and
// row 0 stays. The result counts the non-zero cells dropped, not those moved.
int DecompositionSteps::keep_harmonic_rows (FloatMatrix& W, int spacing)
{
    // The caller passes 0 when it has no whole spacing; with 1 every row is a harmonic and nothing
    // lies between.
    if (spacing < 2)
        return 0;

    // A row nearer than half the spacing has one harmonic within reach; with a spacing of 2
    // every odd row lies between two and none moves.
    const int reach = std::min (harmonic_reach_rows, (spacing - 1) / 2);
    int cleared = 0;
    for (Eigen::Index b = 1; b < W.rows(); ++b)
    {
        if (b % spacing == 0)
            continue;
        // The nearest multiple, ties going up: with spacing 8, row 11 gives 8 and row 12 gives 16.
        // The reach there is at most 3, so row 12 can't move.
        const Eigen::Index harmonic = ((b + spacing / 2) / spacing) * spacing;
        // Rows nearest to harmonic 0 are dropped, which also keeps the logarithm off a division by
        // zero. The cents limit bites on low rows, where one row is a wide interval: 8 to 9 is
        // about 204 cents, 800 to 801 about 2.
        const bool moves = harmonic > 0 && harmonic < W.rows() && std::abs (harmonic - b) <= reach
                           && std::abs (1200.0 * std::log2 ((double)b / (double)harmonic)) <= harmonic_reach_cents;
        for (Eigen::Index k = 0; k < W.cols(); ++k)
        {
            if (moves)
                W (harmonic, k) += W (b, k);
            else
                cleared += W (b, k) != 0.0f ? 1 : 0;
            W (b, k) = 0.0f;
        }
    }
    return cleared;
}

// Both limits are relative to the sample's own peak, so a quiet recording is trimmed like a loud
// one.
void DecompositionSteps::trim_silence (FloatArray::Floats& x)
{
    float peak = 0.0f;
    for (const float v : x)
        peak = std::max (peak, std::abs (v));
    // Silence has no peak to measure against and keeps its full length.
    if (! (peak > 0.0f))
        return;

    const float lead = peak * juce::Decibels::decibelsToGain (lead_in_db);
    const float tail = peak * juce::Decibels::decibelsToGain (tail_db);
    int first = 0;
    while (first < x.size() && std::abs (x.getUnchecked (first)) <= lead)
        ++first;
    int end = x.size();
    while (end > first + 1 && std::abs (x.getUnchecked (end - 1)) <= tail)
        --end;

    // A few samples either side stay: a sound that starts on a zero crossing keeps it.
    end = std::min (x.size(), end + silence_margin);
    first = std::max (0, first - silence_margin);
    // The tail goes first: removing the front would shift the samples and make `end` wrong.
    x.removeRange (end, x.size() - end);
    x.removeRange (0, first);
}

// Octaves are taken out by rounding to the nearest multiple of 1200 cents. That matters near the
// ends of the folded range: 185 and 360 Hz are 1153 cents apart, which leaves 47 and counts as
// agreement.
bool DecompositionSteps::agrees_within_a_semitone (double a, double b)
{
    if (! (a > 0.0 && b > 0.0 && std::isfinite (a) && std::isfinite (b)))
        return false;

    const double cents = 1200.0 * std::log2 (a / b);
    return std::abs (cents - 1200.0 * std::round (cents / 1200.0)) <= 100.0;
}

// True for an empty list too, so a caller that needs samples has to test for them separately.
bool DecompositionSteps::all_finite (const FloatArray::Floats& x)
{
    return std::all_of (x.begin(), x.end(), [] (float v) { return std::isfinite (v); });
}

//==============================================================================
void DecompositionSteps::split_spectrum (const Spec& spectrum, FloatMatrix& V, Array2D<float>& phases)
{
    const int bins = spectrum.rows;
    const int frames = spectrum.cols;
    V.resize (bins, frames);
    phases = Array2D<float> (bins, frames);

    for (int b = 0; b < bins; ++b)
    {
        for (int t = 0; t < frames; ++t)
        {
            const auto value = spectrum.at (b, t);
            // hypot avoids the overflow that squaring large parts could cause.
            V (b, t) = std::hypot (value.real(), value.imag());
            phases.at (b, t) = std::atan2 (value.imag(), value.real());
        }
    }
}

// The layers' shares of W·H add up to nearly 1 in each cell, so the layers together give back
// about the whole sample. `offset` skips the zeros padded on before the transform.
FloatArray::Floats DecompositionSteps::resynthesise_layer (STFTComputer& stft, const FloatMatrix& V,
                                                           const Array2D<float>& phases, const FloatMatrix& W,
                                                           const FloatMatrix& H, const FloatMatrix& WH, int k,
                                                           int offset, int length, Array2D<float>& masked)
{
    const int bins = int (V.rows());
    const int frames = int (V.cols());
    // The caller hands in the same matrix for each layer; it is allocated once and then
    // overwritten in every cell.
    if (masked.rows != bins || masked.cols != frames)
        masked = Array2D<float> (bins, frames);

    // With V = 2, this layer's W·H = 0.3 and a total of 0.4, the cell gets about 1.5. The small
    // constant prevents 0 / 0 where no layer has energy.
    for (int b = 0; b < bins; ++b)
        for (int t = 0; t < frames; ++t)
            masked.at (b, t) = V (b, t) * W (b, k) * H (k, t) / (WH (b, t) + 0.00001f);

    const auto resynthesised = stft.perform_inverse_stft (Spec (masked, phases));
    FloatArray::Floats layer;
    layer.addArray (resynthesised, offset, length);
    return layer;
}

namespace decomposition_steps_detail
{
namespace
{
/** Σ |a[d] − b[d]| for d < count in double, in four running sums, giving up (and returning
    infinity) once the sum so far times `weight` reaches `limit`: all terms are non-negative, so
    the full sum could not come out below the limit either. The sums combine the same way every
    time, so a finished sum does not depend on the limit. */
double bounded_distance (const float* a, const float* b, int count, double weight, double limit)
{
    // Testing the limit once per 64 terms keeps the test cheap beside the sums.
    constexpr int chunk = 64;
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;

    int d = 0;
    while (d < count)
    {
        const int chunk_end = std::min (count, d + chunk);
        for (; d + 4 <= chunk_end; d += 4)
        {
            s0 += std::abs (double (a[d]) - double (b[d]));
            s1 += std::abs (double (a[d + 1]) - double (b[d + 1]));
            s2 += std::abs (double (a[d + 2]) - double (b[d + 2]));
            s3 += std::abs (double (a[d + 3]) - double (b[d + 3]));
        }
        for (; d < chunk_end; ++d)
            s0 += std::abs (double (a[d]) - double (b[d]));

        // After an exact match the limit is 0, so every later lag gives up here at its first
        // chunk.
        if (((s0 + s1) + (s2 + s3)) * weight >= limit)
            return std::numeric_limits<double>::infinity();
    }

    return (s0 + s1) + (s2 + s3);
}
} // namespace
} // namespace decomposition_steps_detail

// Walks through x from mark to mark. At each one it compares the next `lag` samples with the `lag`
// samples after them, for lags c … 2c, and steps on by the lag chosen. Input no longer than 2c
// gives just mark 0 at cost 0; an empty list means stopped.
FloatArray::Ints DecompositionSteps::marks_for_cycle (const FloatArray::Floats& x, int c, double& total_cost,
                                                      const std::function<bool()>& should_stop)
{
    FloatArray::Ints marks;
    marks.add (0);
    total_cost = 0.0;

    const int length = x.size();
    if (c <= 0 || length <= 2 * c)
        return marks;

    // Reads reach up to 4c past the last start; zeros there stand for the samples outside.
    FloatArray::Floats padded (x);
    padded.insertMultiple (-1, 0.0f, 4 * c + 1);
    const float* s = padded.getRawDataPointer();

    std::vector<double> costs (size_t (c) + 1);
    const double within = 1.0 + cycle_cost_margin;
    int p = 0;
    int prev_lag = 0;

    for (int step = 0;; ++step)
    {
        // Each step measures up to c + 1 lags of up to 2c samples.
        if (step % 16 == 0 && should_stop && should_stop())
            return {};

        double best_cost = std::numeric_limits<double>::infinity();

        for (int lag = c; lag <= 2 * c; ++lag)
        {
            double weight = 1.0;
            if (prev_lag > 0)
            {
                // Changing the cycle length costs the fourth power of the ratio: going from 100 to
                // 110 samples multiplies the distance by 1.1⁴, about 1.46. This holds the marks to
                // a steady period unless the signal clearly changes.
                const double ratio = double (std::max (lag, prev_lag)) / double (std::min (lag, prev_lag));
                weight = (ratio * ratio) * (ratio * ratio);
            }

            // A lag that cannot come within the margin of the best so far is given up early.
            const double limit = best_cost * within;
            // The distance is not divided by the lag, so a longer lag has to match better per
            // sample to win.
            const double cost = decomposition_steps_detail::bounded_distance (s + p, s + p + lag, lag, weight, limit) * weight;
            costs[size_t (lag - c)] = cost;
            best_cost = std::min (best_cost, cost);
        }

        // The shortest lag within the margin of the best: a whole number of samples rarely
        // holds the period exactly, and a multiple of it that happens to fit better would
        // otherwise win.
        int best_lag = c;
        while (! (costs[size_t (best_lag - c)] <= best_cost * within))
            ++best_lag;
        const double chosen_cost = costs[size_t (best_lag - c)];

        p += best_lag;
        marks.add (p);
        total_cost += chosen_cost;
        prev_lag = best_lag;

        // Each step starts with p + 2c inside the audio, so p itself stays inside. The closing
        // mark repeats the last lag and can lie past the end.
        if (p + 2 * c >= length)
        {
            marks.add (p + best_lag);
            break;
        }
    }

    return marks;
}

// Runs the search for each candidate and compares total costs. These are comparable because each
// step measures as many samples as it advances, so a run covers roughly the whole length once,
// whatever its c.
FloatArray::Ints DecompositionSteps::find_pitch_marks (const FloatArray::Floats& x,
                                                       const std::function<bool()>& should_stop)
{
    std::vector<std::pair<FloatArray::Ints, double>> found; // longest candidate first
    double best_cost = std::numeric_limits<double>::infinity();

    for (const int c : cycle_candidates)
    {
        double cost = 0.0;
        auto marks = marks_for_cycle (x, c, cost, should_stop);
        if (marks.isEmpty())
            return {}; // stopped: even the shortest search marks sample 0
        best_cost = std::min (best_cost, cost);
        found.emplace_back (std::move (marks), cost);
    }

    // The shortest candidate within the margin of the lowest cost: a longer one that fits as
    // well steps over several cycles at once.
    for (auto it = found.rbegin(); it != found.rend(); ++it)
        if (it->second <= best_cost * (1.0 + cycle_cost_margin))
            return std::move (it->first);

    return {};
}

// The loudest absolute sample in each of `points` equal blocks.
FloatArray::Floats DecompositionSteps::peak_envelope (const FloatArray::Floats& x, int points)
{
    FloatArray::Floats envelope;
    if (points <= 0)
        return envelope;

    envelope.insertMultiple (0, 0.0f, points);
    // Rounded down, so a remainder at the end is not looked at: 1000 samples in 300 points make
    // blocks of 3 and leave out the last 100. With fewer samples than points the envelope stays
    // zero.
    const int block = x.size() / points;
    const float* s = x.getRawDataPointer();

    for (int i = 0; i < points && block > 0; ++i)
    {
        float peak = 0.0f;
        for (int j = i * block; j < (i + 1) * block; ++j)
            peak = std::max (peak, std::abs (s[j]));
        envelope.set (i, peak);
    }

    return envelope;
}

//==============================================================================
FloatArray::Floats DecompositionSteps::lagrange_resample (const FloatArray::Floats& x, double r, int length)
{
    FloatArray::Floats out;
    if (length <= 0 || ! (r > 0.0))
        return out;

    out.insertMultiple (0, 0.0f, length);
    float* dest = out.getRawDataPointer();

    const int input_length = x.size();
    // Input samples per output sample: r is the new rate over the old, so r = 2 advances by half a
    // sample.
    const double step = 1.0 / r;
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0, s4 = 0.0; // oldest to newest
    // Starting at 1 makes the first pass load x[0]. It enters as the newest of five points while
    // the output is read around the middle one, so the result lags by two input samples.
    double position = 1.0;
    int next = 0;

    for (int j = 0; j < length; ++j)
    {
        while (position >= 1.0)
        {
            s0 = s1;
            s1 = s2;
            s2 = s3;
            s3 = s4;
            // Zeros follow the input's end, so the requested length is filled whatever the input
            // holds.
            s4 = next < input_length ? double (x.getUnchecked (next)) : 0.0;
            ++next;
            position -= 1.0;
        }

        // The Lagrange polynomial through the points −2 … 2, evaluated at t.
        const double t = position;
        // At t = 0 every term but s2 vanishes, so with r = 1 samples pass through unchanged. The
        // weights sum to 1, which keeps a constant level constant.
        const double t2 = t * t;
        const double value = s2 * (t2 - 1.0) * (t2 - 4.0) / 4.0 + s3 * t * (t + 2.0) * (t + 1.0) * (2.0 - t) / 6.0
                             + s1 * t * (t + 2.0) * (t - 1.0) * (2.0 - t) / 6.0
                             + s4 * t * (t + 2.0) * (t + 1.0) * (t - 1.0) / 24.0
                             + s0 * t * (t + 1.0) * (t - 1.0) * (t - 2.0) / 24.0;
        dest[j] = float (value);
        position += step;
    }

    return out;
}

// The fade ends on the last sample above the threshold; the quieter ones after it are left as they
// are.
void DecompositionSteps::fade_out_last_loud (FloatArray::Floats& x, float threshold, int fade_length)
{
    int last_loud = -1;
    for (int i = x.size(); --i >= 0;)
    {
        if (std::abs (x.getUnchecked (i)) > threshold)
        {
            last_loud = i;
            break;
        }
    }

    if (last_loud < 0 || fade_length <= 0)
        return;

    // The quarter turn's constant stops a hair short of π/2: the loud sample keeps a trace.
    for (int y = 0; y <= fade_length; ++y)
    {
        const int i = last_loud - fade_length + y;
        // When the loud sample lies nearer the start than the fade's length, the part before
        // sample 0 is skipped and x begins partway down the curve.
        if (i >= 0)
            x.getReference (i) *= float (std::cos (double (y) * 1.5707597 / double (fade_length)));
    }
}

// Strictly rising positions from `start`, closed by `end` when that lies later. An `end` at or
// before `start` gives one position, which the caller logs as too few frames.
FloatArray::Ints DecompositionSteps::frame_positions (int start, int end, int frame_hop, int min_frames, float warp)
{
    const int span = end - start;
    const int n = std::max (min_frames, int (std::ceil (float (span) / float (std::max (1, frame_hop)))));
    // At least 1, so that a span shorter than the frame count neither divides by zero nor
    // makes the curve below infinite.
    const int step = std::max (1, span / std::max (1, n));
    // With warp 1 the curve reaches `end` after `step` frames: span 40000 and hop 100 give n = 400
    // (if min_frames is no larger) and step = 100, hence positions 400 samples apart.
    const float q = 1.0f / float (step);
    // min_frames also serves as the smallest gap in samples. Being at least 1, it makes p grow
    // each time round, so the loop ends even where the curve is flat.
    const int min_step = std::max (1, min_frames);

    FloatArray::Ints positions;
    int p = start;
    for (int i = 0;; ++i)
    {
        positions.add (p);
        const int candidate = start + int (float (span) * std::pow (float (i) * q, warp));
        const int next = std::max (p + min_step, candidate);
        if (next >= end)
            break;
        p = next;
    }

    if (positions.getLast() < end)
        positions.add (end);

    return positions;
}

int DecompositionSteps::clear_below_threshold (FloatMatrix& W, float fraction)
{
    int cleared = 0;
    for (Eigen::Index k = 0; k < W.cols(); ++k)
    {
        // Each layer is measured against its own maximum, so a weak layer keeps its shape. A
        // column of zeros has limit 0 and nothing in it is cleared.
        const float limit = fraction * std::max (0.0f, W.rows() > 0 ? W.col (k).maxCoeff() : 0.0f);
        for (Eigen::Index b = 0; b < W.rows(); ++b)
        {
            if (W (b, k) < limit)
            {
                W (b, k) = 0.0f;
                // Cells that were already zero count as well if the layer has a peak.
                ++cleared;
            }
        }
    }
    return cleared;
}

// A row survives if no row within two of it is larger: 0 5 4 3 6 0 becomes 0 5 0 0 6 0. Equal
// neighbours all stay, and the first and last rows are not judged.
void DecompositionSteps::keep_peaks (FloatMatrix& W)
{
    const int rows = int (W.rows());
    if (rows <= 2)
        return;

    std::vector<bool> keep (size_t (rows), true);
    for (Eigen::Index k = 0; k < W.cols(); ++k)
    {
        const auto at = [&W, k] (int b) { return W (b, k); };
        for (int b = 1; b <= rows - 2; ++b)
        {
            const float v = at (b);
            keep[size_t (b)] = v >= at (b - 1) && v >= at (std::max (b - 2, 0)) && v >= at (std::min (b + 1, rows - 1))
                               && v >= at (std::min (b + 2, rows - 1));
        }
        // Cleared only once the whole column has been judged on its original values.
        for (int b = 1; b <= rows - 2; ++b)
            if (! keep[size_t (b)])
                W (b, k) = 0.0f;
    }
}

// Brings layers whose peaks sit one row apart onto the same row, keeping each layer's sum. With
// 0.5 in row 10 of one layer and 0.3 in row 11 of another, the 0.3 moves to row 10.
int DecompositionSteps::deraspify (FloatMatrix& W)
{
    const int rows = int (W.rows());
    const int cols = int (W.cols());
    int moves = 0;

    // Pairs overlap and run upwards, so energy that moved to b + 1 competes again with b + 2 and
    // can travel on.
    for (int b = 0; b + 1 < rows; ++b)
    {
        float best = -1.0f;
        int winner = b;
        for (int k = 0; k < cols; ++k)
        {
            for (const int row : { b, b + 1 })
            {
                // Strictly greater, so the first of equal cells decides the row.
                if (W (row, k) > best)
                {
                    best = W (row, k);
                    winner = row;
                }
            }
        }

        if (! (best > 0.0f))
            continue;

        const int other = winner == b ? b + 1 : b;
        for (int k = 0; k < cols; ++k)
        {
            if (W (other, k) != 0.0f)
            {
                W (winner, k) += W (other, k);
                W (other, k) = 0.0f;
                ++moves;
            }
        }
    }

    return moves;
}

// Lists sample positions with the frame heard at each, in the form envelope_from_activations
// interpolates over. Entries marked `none` stand for stretches without a frame.
DecompositionSteps::PositionTable DecompositionSteps::make_position_table (const FloatArray::Ints& frame_starts,
                                                                           int first, int last)
{
    PositionTable table;
    // Two entries hold the lead-in flat up to the sample before the sound, so the curve rises
    // within one sample instead of sloping up from 0. A silent input arrives with `first` equal to
    // its length, which puts nearly all of it in this stretch.
    if (first >= 1)
    {
        table.add (0, PositionTable::none);
        table.add (first - 1, PositionTable::none);
    }

    for (int g = 0; g < frame_starts.size(); ++g)
        table.add (frame_starts[g], g);

    const bool empty = table.positions.isEmpty();
    if ((empty && last > 0) || (! empty && table.positions.getLast() < last))
    {
        // The last frame starts well before the last audible sample; repeating it here holds its
        // value to that point, and the next entry ends it one sample later.
        table.add (last, empty ? 0 : table.frames.getLast());
        table.add (last + 1, PositionTable::none);
    }

    // Closes the table far out, so that positions after the sound still fall between two entries.
    table.add (536870912, PositionTable::none);
    return table;
}

FloatArray::Floats DecompositionSteps::envelope_from_activations (const PositionTable& table, const FloatMatrix& H,
                                                                  int row, int length, int points)
{
    FloatArray::Floats envelope;
    if (points <= 0)
        return envelope;

    const auto value_of = [&] (int entry)
    {
        // A frame number outside H reads as 0, so an entry need not refer to a real frame.
        const int frame = table.frames[entry];
        return frame >= 0 && frame < H.cols() && row >= 0 && row < H.rows() ? H (row, frame) : 0.0f;
    };

    envelope.ensureStorageAllocated (points);
    const int entries = table.positions.size();

    for (int i = 0; i < points; ++i)
    {
        // The first point lies at 0 and the last at `length`, one past the final sample. A single
        // point takes 0, since points − 1 would divide by zero.
        const float x = points > 1 ? float (i) * float (length) / float (points - 1) : 0.0f;
        float value = 0.0f;

        // The first pair of entries around x; a table out of order still finds one or none.
        for (int e = 0; e + 1 < entries; ++e)
        {
            const float from = float (table.positions[e]);
            const float to = float (table.positions[e + 1]);
            // This test holds only if `to` is greater than `from`, so duplicate positions are
            // passed over and the division below is never by zero.
            if (from <= x && x < to)
            {
                const float a = value_of (e);
                const float b = value_of (e + 1);
                // With 0.2 at position 100 and 0.6 at 300, x = 150 gives 0.2 + 0.4 · 50 / 200 =
                // 0.3.
                value = a + (b - a) * (x - from) / (to - from);
                break;
            }
        }

        envelope.add (value);
    }

    return envelope;
}

} // namespace tlvn
