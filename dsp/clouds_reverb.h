#pragma once

#include "dsp/ifx.h"
#include "dsp/reverb_network.h"

#include <array>
#include <memory>
#include <vector>

namespace tlvn
{
namespace CloudsFX
{

/** The settings of one reverb channel. Four follow the controls (line count, delay and decay,
    early level); the rest are fixed values applied at every sample rate. */
enum Parameter
{
    TAP_COUNT = 0,
    TAP_LENGTH,
    TAP_GAIN,
    TAP_DECAY,
    EARLY_STAGES,
    EARLY_DELAY,
    EARLY_FEEDBACK,
    LINE_COUNT,
    LINE_DELAY,
    LINE_DECAY,
    LATE_STAGES,
    LATE_DELAY,
    LATE_FEEDBACK,
    EARLY_MOD_AMOUNT,
    EARLY_MOD_RATE,
    LINE_MOD_AMOUNT,
    LINE_MOD_RATE,
    LATE_MOD_AMOUNT,
    LATE_MOD_RATE,
    TAP_SEED,
    EARLY_SEED,
    DELAY_SEED,
    LATE_SEED,
    CROSS_SEED,
    RESERVED_24,
    RESERVED_25,
    EARLY_OUT,
    MAIN_OUT,
    LATE_DIFFUSER_FIRST,
    parameter_count
};

enum CHANNEL_LR
{
    LEFT = 0,
    RIGHT = 1
};

/** One channel's network: input gate, multitap early reflections, early diffuser, and 1 to 12
    parallel late lines summed and normalised. Double precision throughout. */
class RevCh
{
public:
    static constexpr int max_lines = 12;

    RevCh (int block_size, int initial_rate, CHANNEL_LR channel, PhaseSource& phases);

    void set_sample_rate (int sr);

    /** Stores v and applies members 0-7, 10-14 and 19-28 at once. */
    void init_param (Parameter p, double v);

    /** Stores v and applies members 1-7 and 10-14; 8 and 9 rebuild the lines. */
    void SetParameter (Parameter p, double v);

    /** Every line's delay, modulation, feedback and late-diffuser modulation from the stored
        values. Allocates nothing. */
    void update_lines() noexcept;

    /** n samples (at most ModulatedAllpass::output_len); the result is in `out`. */
    void process (const double* in, int n) noexcept;

    void clear_buffers() noexcept;

    std::array<double, parameter_count> params {};
    int sample_rate = 44100;
    int max_block = 8192;
    MultitapDiffuser multitap;
    AllpassDiffuser early_diffuser;
    std::vector<std::unique_ptr<DelayLine>> lines;
    std::vector<double> work, late_out, out;
    int delay_seed = 0;
    int late_seed = 0;
    int line_count = max_lines;
    double reserved_24 = 0.0, reserved_25 = 0.0;
    double early_level = 0.0;
    double main_level = 0.0;
    double line_cross_seed = 0.0;
    CHANNEL_LR channel;
    std::vector<double> line_randoms;

private:
    void apply (Parameter p, double v);
    void regenerate_taps();
};

/** Both channels and their conversion between float stereo and double blocks. */
class RevCtrler
{
public:
    explicit RevCtrler (PhaseSource& phases);

    /** n samples; more than 8192 are run in slices, and the first such call of the process is
        noted for `MT_report_block_size`. A call of no samples writes nothing. */
    void process (const float* in_l, const float* in_r, float* out_l, float* out_r, int n) noexcept;

    /** Message thread (the model's timer): writes the log line of an oversized call, once per
        process. */
    static void MT_report_block_size();

    int sample_rate = 44100;
    RevCh left;
    RevCh right;
    std::vector<double> in_left, in_right;

private:
    void process_slice (const float* in_l, const float* in_r, float* out_l, float* out_r, int n) noexcept;
};

} // namespace CloudsFX

/** The algorithmic reverb: per channel an independent network of early reflections and up to 12
    modulated late lines. Four controls in 0..1 (out-of-range values are clamped, a NaN leaves
    the control as it was) are applied only when they change. Builds about 67 MB of delay memory
    at construction; `process` allocates nothing once `set_sample_rate` has run. */
class CloudsReverb : public IFx
{
public:
    CloudsReverb();

    void process (const StereoBuffer& in, StereoBuffer& out, int n) override;
    void set_sample_rate (double sr) override;
    void reset() override;

    float early = 0.5f;
    float lush = 0.5f;
    float space = 0.5f;
    float size = 0.5f;
    float last_early = -1.0f, last_lush = -1.0f, last_space = -1.0f, last_size = -1.0f;
    double sample_rate = -1.0;
    CloudsFX::PhaseSource phases;
    std::shared_ptr<CloudsFX::RevCtrler> ctrl;

    /** The settings a control value gives (0..1). */
    static double early_level_for (float early) noexcept;
    static int line_count_for (float lush) noexcept;
    static double line_delay_ms_for (float space) noexcept;
    static double decay_s_for (float size) noexcept;

private:
    void apply_early (float v);
    void apply_lush (float v);
    void apply_space (float v);
    void apply_size (float v);
};

} // namespace tlvn
