#pragma once

#include "blocks/block_chain.h"
#include "core/float_array.h"
#include "params/float_value.h"
#include "params/param_registry.h"
#include "params/plugin_param.h"
#include "the_plugin/the_model.h"
#include "the_plugin/the_processor.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <vector>

namespace tlvn::test
{

/** Whether the parameter `id` of the model is on (above half its range). */
inline bool param_on (TheModel& model, const juce::String& id)
{
    const auto param = model.get_param_registry()->get_param (id);
    return param != nullptr && param->value->get_value_01() > 0.5f;
}

inline double rms_of (const float* x, int n)
{
    double e = 0.0;
    for (int i = 0; i < n; ++i)
        e += (double) x[i] * x[i];
    return n > 0 ? std::sqrt (e / n) : 0.0;
}

inline double rms_of (const FloatArray::Floats& x) { return rms_of (x.begin(), x.size()); }

/** Keys held on a whole instance at 48 kHz, rendered chunk by chunk as the host's audio thread
    would, from the thread that calls it. Prepares the processor and lets its start-up panic run
    out. */
class HeldKey
{
public:
    static constexpr double rate = 48000.0;
    static constexpr int chunk = 32;

    explicit HeldKey (TheProcessor& processor)
        : _processor (processor)
        , _model (*processor._model)
    {
        processor.setRateAndBufferSizeDetails (rate, chunk);
        processor.prepareToPlay (rate, chunk);
        _midi.ensureSize (PluginProcessor::chunk_midi_reserve_bytes + PluginProcessor::panic_midi_bytes);
        for (int i = 0; i < BlockChain::panic_chunks; ++i)
            render_chunk();
    }

    ~HeldKey() { _processor.releaseResources(); }

    HeldKey (const HeldKey&) = delete;
    HeldKey& operator= (const HeldKey&) = delete;

    void render_chunk() { _model.AT_render_next_block (_midi, chunk); }

    /** The left output while the key is held for `seconds`, then released and run out. */
    std::vector<float> hold (int key, double seconds, float velocity = 0.8f)
    {
        _midi.addEvent (juce::MidiMessage::noteOn (1, key, velocity), 0);
        std::vector<float> out;
        const int chunks = (int) (seconds * rate / chunk);
        for (int c = 0; c < chunks; ++c)
        {
            render_chunk();
            out.insert (out.end(), _model._out_buffer.left(), _model._out_buffer.left() + chunk);
        }
        _midi.addEvent (juce::MidiMessage::noteOff (1, key), 0);
        for (int c = 0; c < (int) (2.0 * rate / chunk); ++c)
            render_chunk();
        return out;
    }

    /** The second half of `out`, where a held note has settled. */
    static FloatArray::Floats second_half (const std::vector<float>& out)
    {
        const int from = (int) out.size() / 2;
        FloatArray::Floats tail;
        tail.addArray (out.data() + from, (int) out.size() - from);
        return tail;
    }

private:
    TheProcessor& _processor;
    TheModel& _model;
    juce::MidiBuffer _midi;
};

} // namespace tlvn::test
