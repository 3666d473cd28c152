#pragma once

#include "core/realtime_ptr.h"
#include "core/signal.h"
#include "core/value_tree_signals.h"
#include "modulation/mod_src_mapper_chain.h"
#include "modulation/mseg.h"
#include "params/mod_src.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace tlvn
{

class Playhead;
class PluginParam;
class VoiceBlock;

/** The phases of an LFO: one slot per voice plus the global slot, each with its phase (0..1),
    its increment per sample (-1 until computed) and whether it runs. Phases and flags are
    atomics: the audio thread moves them, the editor reads them. */
struct LFOPhasor
{
    struct Slot
    {
        Atom<double> phase { 0.0 };
        Atom<double> increment { -1.0 };
        Atom<bool> running { false };
    };

    LFOPhasor (const SynthView* synth, std::shared_ptr<PluginParam> bpm, std::shared_ptr<PluginParam> rate,
               std::shared_ptr<PluginParam> sync, const Playhead* playhead, std::shared_ptr<PluginParam> poly,
               std::shared_ptr<PluginParam> retrig, std::shared_ptr<PluginParam> loops, int num_voices);

    /** A parameter is on above the middle of its travel. */
    static bool is_on (const PluginParam& param) noexcept;

    /** is_on on the audio thread, the setting kept while it stays (PluginParam's audio-thread
        reads). Audio thread only. */
    static bool AT_is_on (const PluginParam& param) noexcept;

    /** Per voice: poly is on and the synthesizer is not in mono mode. */
    bool works_per_voice() const noexcept;

    /** works_per_voice on the audio thread, reading as AT_is_on does. Audio thread only. */
    bool AT_works_per_voice() const noexcept;

    int get_global_slot() const noexcept { return (int) slots.size() - 1; }

    /** The voice's slot when the LFO works per voice, else the global one; -1 for a voice
        beyond the slots. */
    int slot_of (const Voice* voice) const noexcept;

    /** tempo / 240 × rate / sample rate: the rate in cycles per bar of four beats, at the host's
        tempo when synced (held within the tempo range: Playhead::get_bpm), else the tempo
        parameter's. The rate with the voice's modulation, or its global value for the global
        slot. 0 until the rate is known. Audio thread: the settings are read as a voice's render
        shares them (PluginParam's audio-thread reads). */
    double compute_increment (const Voice* voice) const noexcept;

    /** Restarts the slot when retrig is on, or when a one-shot cycle ended (loops off, phase 1);
        in mono mode only for the mono voice. Sets it running, with the voice's increment. */
    void on_note_started (Voice* voice) noexcept;

    /** phase + n × increment, then past 1: wrapped when looping, else held at 1 and stopped. */
    void advance (Slot& slot, int num_samples) noexcept;

    const SynthView* synth;
    std::shared_ptr<PluginParam> bpm, rate, sync;
    const Playhead* playhead;
    double sample_rate = -1.0;
    std::shared_ptr<PluginParam> poly, retrig, loops;
    std::vector<Slot> slots;
};

/** The LFO "CFO" (shown as LFO n, n = 1 .. 3): a drawn shape read at a phase running once per
    cycle, per voice or shared, retriggered or free, looping or one-shot, unipolar (0 .. 1) or
    bipolar (-0.5 .. +0.5), then through the model's LFO chain n, whose position block may shift
    the phase. Its host parameters are "cfo<n>_BPM", "_RATE", "_SYNC", "_POLY", "_RETRIG",
    "_LOOPS" and "_BIPOLAR". An LFO without them or without its chain (a fourth one from a stored
    state) logs one error when it is built and yields 0. */
class ModSrcCFO : public IModSrc, public Receiver
{
public:
    static constexpr const char* position_block_type = "PhiOffsetAmt";

    static IModSrc* factory (juce::ValueTree tree, juce::String object_id, const ModSrcEnvironment& environment);

    ModSrcCFO (juce::ValueTree tree, juce::String object_id, const ModSrcEnvironment& environment);
    ~ModSrcCFO() override;

    juce::String get_type() const override { return "CFO"; }

    /** Removes every block of the LFO's chain, and their modulations, inside the caller's undo
        transaction. Message thread. */
    void before_remove() override;

    juce::StringArray used_host_params() const override { return _used_params; }

    void on_note_started (Voice* voice) override;
    void on_note_retriggered (Voice* voice) override;
    void on_note_stopped (Voice* voice) override;
    void on_note_cleared (Voice* voice) override;
    void on_render_subblock_start (Voice* voice, int num_samples) override;
    void on_render_subblock_end (Voice* voice, int num_samples) override;
    void on_synth_render_subblock_start (int num_samples) override;
    /** The voice hooks have work while the LFO runs per voice, while its chain holds a block,
        and in the sub-block that hands a new bipolar switch to its mapper. */
    bool AT_has_voice_work (std::uint64_t subblock) noexcept override;
    void on_synth_render_subblock_end (int num_samples) override;
    void set_sample_rate (double sample_rate) override;
    float get_value (Voice* voice) const override;
    float get_agg_value() const override;
    bool is_bipolar() const override;

    /** The read position of the voice (or the global one): the phase, shifted by the position
        block's Offset when that block is in the chain's sequence and switched on, wrapped once
        (ROTATE) or held in 0 .. 1 (CLAMP). The running phase itself never moves. */
    float get_phase (Voice* voice) const;

    /** Rebuilds the run-time shape from the tree's "MSEG" (the default ramp without one);
        `immediately` makes it current at once (construction), else the audio thread adopts it.
        Message thread. */
    void update_mseg_from_vt (bool immediately);

    /** The position block hands over its Offset, Mode and on switch. */
    void set_phase_offset_params (std::shared_ptr<PluginParam> amount, std::shared_ptr<PluginParam> mode,
                                  std::shared_ptr<PluginParam> on);

    /** True when the LFO has its host parameters and its chain. */
    bool is_usable() const noexcept { return _usable; }

    /** The newest run-time shape (message thread). */
    std::shared_ptr<MSEG> get_newest_shape() const { return _mseg.get_next(); }

    std::shared_ptr<PluginParam> _phase_offset_amount, _phase_offset_mode, _phase_offset_on;
    juce::ValueTree _tree;
    std::shared_ptr<LFOPhasor> _phasor;
    std::shared_ptr<PluginParam> _bipolar;
    mutable RealTimePtr<MSEG> _mseg;
    juce::StringArray _used_params;
    mutable ModSrcMapperChain _mapper;
    ValueTreeSignals _signals;
    std::shared_ptr<VoiceBlock> _phase_offset_block;

private:
    /** The switches every voice's hook reads, as the sub-block's first voice found them:
        whether the LFO works per voice, and the bipolar switch. Audio thread. */
    struct ChunkSwitches
    {
        std::uint64_t subblock = 0;
        bool per_voice = false;
        bool bipolar = false;
    };

    /** The switches for the sub-block of that number: read once per sub-block (every time for
        0, outside a voice's render) and shared by its voices. */
    const ChunkSwitches& AT_switches (std::uint64_t subblock) noexcept;

    /** The phase, advanced and wrapped, of the voice's slot when the LFO works per voice. */
    void advance_voice (Voice* voice, int num_samples, bool per_voice) noexcept;

    bool _usable = false;
    ChunkSwitches _AT_switches;
};

} // namespace tlvn
