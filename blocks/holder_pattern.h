#pragma once

#include "blocks/voice_block.h"
#include "core/realtime_ptr.h"
#include "dsp/fx_holder.h"

#include <functional>
#include <initializer_list>
#include <memory>
#include <utility>

namespace tlvn
{

/** How the effect blocks run a stereo effect: the effect inside an FxHolder, the block's rows
    wired to it, the holder's tail detection, rate, reset and processing. */
namespace HolderPattern
{

/** The effect in a new holder, wired in this order: the wet row to the holder's mix, the
    instance's on switch to its on, then each (row, effect input) pair; the holder stops the
    effect after tail_s seconds of silence in and out and flushes wet samples below 1e-7. */
std::shared_ptr<FxHolder> make_holder (std::shared_ptr<IFx> fx, const VoiceBlock& block, int wet_row,
                                       std::initializer_list<std::pair<int, float*>> rows, double tail_s = 2.0);

/** A rate differing from the holder's: the effect and the holder's ramps and silence limit
    follow it. The rate the holder has changes nothing. */
inline void on_new_sample_rate (FxHolder& holder, double sr)
{
    holder.set_sample_rate (sr);
}

/** Audio thread: the holder resets the effect at the start of its next call. */
inline void reset_audio (FxHolder& holder) noexcept
{
    holder.request_reset();
}

} // namespace HolderPattern

/** A block whose whole processing is one effect in a holder made at `_init` and kept for the
    block's life: the hooks forward to the holder. The effect blocks derive from it and build
    their holder with `make_holder`. */
class HolderBlock : public VoiceBlock
{
public:
    using VoiceBlock::VoiceBlock;

    juce::NamedValueSet get_default_properties() const override { return {}; }
    void _reset_audio() override { HolderPattern::reset_audio (*_holder); }
    void _on_new_sample_rate (double sr) override { HolderPattern::on_new_sample_rate (*_holder, sr); }
    void _process (StereoBuffer& buffer, int n) override { _holder->process (buffer, n); }

    std::shared_ptr<FxHolder> _holder;
};

/** Memory a block holds only while it is inserted in a chain (a large effect with its holder):
    built and published on the message thread before the block enters the audio thread's
    sequence, withdrawn after it left. The audio thread takes its own share for each call
    (`AT_get`), so a withdrawal during that call cannot free what it uses, and a withdrawn object
    is released by the release pool's timer on the message thread, never by the audio thread. */
template <typename T>
class InsertedMemory
{
public:
    /** Message thread: the object the audio thread takes from its next call on. */
    void publish (std::shared_ptr<T> object) { _ptr.set_next (std::move (object)); }

    /** Message thread: the audio thread lets go at its next call; the release pool frees it. */
    void withdraw() { _ptr.set_next (nullptr); }

    /** Message thread: the object last published (null after a withdrawal). */
    std::shared_ptr<T> get() const { return _ptr.get_next(); }

    /** Audio thread: the newest object it could take, null while none is published. Never
        waits, allocates or frees. */
    std::shared_ptr<T> AT_get() { return _ptr.AT_get(); }

private:
    RealTimePtr<T> _ptr;
};

/** A holder published only while the block is inserted, with the block's rate remembered so a
    holder built at insertion starts at the chain's rate. */
class InsertedHolder
{
public:
    /** Message thread, at insertion: publishes the holder, at the last known rate. `ready`
        runs after the rate is applied and before the audio thread can reach the holder: what
        the effect must be told from this thread, it is told there, while nothing else uses it. */
    void insert (std::shared_ptr<FxHolder> holder, const std::function<void (FxHolder&)>& ready = {});

    /** Message thread, after removal. */
    void remove() { _memory.withdraw(); }

    /** The rate for a holder built later; the published one follows at once. */
    void on_new_sample_rate (double sr);

    /** Audio thread: a pending reset for the published holder, if any. */
    void reset_audio() noexcept;

    /** Audio thread: the holder's processing, or nothing while none is published. */
    void process (StereoBuffer& buffer, int n) noexcept;

    std::shared_ptr<FxHolder> get() const { return _memory.get(); }

    /** Audio thread: the published holder for this call, null while none is. */
    std::shared_ptr<FxHolder> AT_get() { return _memory.AT_get(); }

private:
    InsertedMemory<FxHolder> _memory;
    double _sample_rate = -1.0;
};

} // namespace tlvn
