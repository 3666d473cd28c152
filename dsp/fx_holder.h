#pragma once

#include "dsp/chunking.h"
#include "dsp/ifx.h"
#include "dsp/linear_ramp.h"
#include "params/connection_group.h"

#include <atomic>
#include <limits>
#include <memory>

namespace tlvn
{

/** Runs one stereo effect for its block: copies the block's parameters into the effect once per
    call, mixes the wet output with the dry signal, applies an output gain, fades the effect in
    and out over a second when it is switched, resets it on request, and stops running it once
    its input and output have both been silent for the tail time. A new or reset effect counts
    as past its tail: it runs from the first sound that comes in, never on silence. */
class FxHolder
{
public:
    /** Owner-written settings and the holder's running state. */
    struct HolderParams
    {
        float gain_db = 0.0f;          // output gain; -100 or below is silence
        float mix = 0.0f;              // wet proportion 0..1
        float on = 1.0f;               // on at 0.5 and above
        bool detect_tail = false;      // count silence and stop the effect after its tail
        double tail_s = 2.0;           // tail time in seconds
        // Samples of exactly-zero input and wet output so far. A new or reset effect holds no
        // sound, so both start beyond any tail: silence finds it idle at every rate, and the
        // first sound that comes in starts it.
        int silent_in = std::numeric_limits<int>::max();
        int silent_out = std::numeric_limits<int>::max();
        int tail_samples = 100000;     // tail_s in samples: the silence limit
        bool clean_wet = false;        // flush tiny wet samples to zero
        float clean_threshold = 1e-7f; // magnitude below which a wet sample is flushed
        LinearRamp on_ramp;            // on/off fade 0..1
        // Linear output gain. Its first target is taken at once: a holder inserted while audio
        // plays must not fade the dry signal in from silence; only the wet path fades in,
        // through the mix ramp, which starts at 0.
        LinearRamp gain_ramp { 0.01f, true };
        LinearRamp mix_ramp;           // wet proportion
    };

    explicit FxHolder (std::shared_ptr<IFx> fx);

    FxHolder (const FxHolder&) = delete;
    FxHolder& operator= (const FxHolder&) = delete;

    /** Processes n samples of `io` in place, dry in, mixed and gain-scaled out, in pieces of at
        most dsp_chunk samples (the parameters are copied once per call). A piece whose wet
        signal is broken (not a number, infinite, absurdly large) gets a silent wet signal and
        an effect reset; a broken mixed piece is silenced. */
    void process (StereoBuffer& io, int n);

    /** Prepares the effect and the ramps for a rate; the rate already stored changes nothing. */
    void set_sample_rate (double sr);

    /** Asks for an effect reset; any thread. The reset itself runs at the start of the next
        `process`, on the audio thread. */
    void request_reset() noexcept { reset_requested.store (true); }

    std::shared_ptr<IFx> fx;
    std::shared_ptr<ConnectionGroup> connections;
    double sample_rate = -1.0;
    std::shared_ptr<StereoBuffer> wet;
    std::atomic<bool> reset_requested { false };
    bool is_reset = true;
    std::shared_ptr<HolderParams> params;

private:
    void process_chunk (StereoBuffer& io, int n);

    /** Adds n to a silence counter without ever wrapping past the int range. */
    static void count_silence (int& counter, bool silent, int n) noexcept;
};

} // namespace tlvn
