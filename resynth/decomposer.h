#pragma once

#include "resynth/eigen_helper.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace juce
{
class ThreadWithProgressWindow;
}

namespace tlvn
{

class Logging;
class NMFSet;

/** The analysis engine of one resynthesis run: its settings, where its log lines go and the two
    hooks through which it reports progress and learns that the user cancelled. A run creates
    one and drops it when done. */
class Decomposer
{
public:
    /** The editor's logging part; its number tags the run's log lines. Not owned. */
    Logging* log_target = nullptr;

    // Settings, fixed for the run.
    int min_length = 4096;         // classic analysis: shorter samples are padded to this
    int max_length = 5760000;      // classic analysis: longer samples are cut to this
    int frame_hop = 512;           // classic analysis: the sound's span over this gives the frame figure
    int frame_size = 2048;         // classic analysis: frame length and transform size
    int env_points = 512;          // values per layer envelope
    float frame_warp = 1.0f;       // classic analysis: exponent of the frame-position curve
    int min_frames = 2;            // classic analysis: fewest frames and smallest frame step
    int fade_length = 128;         // classic analysis: samples of the fade ending at the last loud one
    float fade_threshold = 1e-4f;  // classic analysis: level above which a sample is loud
    int max_iterations = 2000;     // factorisation: iteration limit, also part of every progress fraction
    float tolerance = 1e-8f;       // factorisation: relative change at which it has converged
    float slot_threshold = 0.0f;   // classic analysis: fraction of a spectrum's maximum below which it is cleared
    int stft_order = 11;           // current analysis: 2048-point frames
    int stft_overlap = 2;          // current analysis: hop of half a frame

    /** Asked now and then whether to stop; empty means never. */
    std::function<bool()> should_abort;

    /** Receives the progress as a fraction; empty means no reports. */
    std::function<void (double)> on_progress;

    /** Reports progress to the window's bar and stops when its thread is asked to exit. The
        hooks hold only the window pointer: the window must outlive the run. */
    void attach_to_progress_window (juce::ThreadWithProgressWindow* window);

    /** Asks `should_abort`, false when there is none. */
    bool is_aborted() const { return should_abort && should_abort(); }

    /** Passes the fraction to `on_progress` when there is one. */
    void report_progress (double fraction) const
    {
        if (on_progress)
            on_progress (fraction);
    }

    /** One line of this run in the log, tagged with the number of `log_target`. */
    void log (const juce::String& text) const;

    //==============================================================================
    // The two analysis pipelines. Each returns a set, never null; a set that `NMFSet::is_valid`
    // rejects stands for every failure (unreadable audio, cancel), with the reason in the log.
    // The same file and settings always give the same set.

    /** Resamples to 44100 Hz, factorises the short-time spectrum into four layers, resynthesises
        each layer as audio through a soft mask and finds the pitch marks: a set with a grain
        set. `osc_number` 1 reads a stereo file's first channel, any other its second. */
    std::shared_ptr<NMFSet> create_decomposition_v2 (juce::File file, int osc_number) const;

    /** The classic analysis: resamples so one period of the sample's estimated pitch spans a
        power of two of samples, factorises periodic frames and keeps the peaks of the layer
        spectra. Makes no grain set. */
    std::shared_ptr<NMFSet> create_decomposition_v1 (juce::File file, int osc_number) const;

    //==============================================================================
    // The factorisation V ≈ W·H into layers: W holds one spectrum per column, H one activation
    // per row.

    /** Lee–Seung multiplicative updates for the Euclidean distance, from a constant W and a
        fixed-seed H, until the error's relative change falls below `tolerance` (checked from
        iteration 11 on) or `max_iterations` have run. W and H must be sized to fit V; both are
        overwritten. False when `should_abort` stopped it. */
    bool simple_nmf (FloatMatrix& W, FloatMatrix& H, const FloatMatrix& V) const;

    /** Rescales so every W column with a sum above 1e-5 sums to the same value and H peaks at
        1, keeping W·H. */
    static void normalize_WH (FloatMatrix& W, FloatMatrix& H);

    /** Orders the layers by the bin of their spectral peak, lowest first; layers peaking in one
        bin keep their order, and layers with nothing above 0 come first. */
    static void sort_WH (FloatMatrix& W, FloatMatrix& H);

    /** Makes the set's four layer spectra from the first four columns of W and gives each its
        timbre colour. */
    static void compute_clrs (const std::shared_ptr<NMFSet>& set, const FloatMatrix& W, double sample_rate);
};

} // namespace tlvn
