#pragma once

#include <functional>

namespace juce
{
class ThreadWithProgressWindow;
}

namespace tlvn
{

class Logging;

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
};

} // namespace tlvn
