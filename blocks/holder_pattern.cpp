/*
 * Builds holders that connect a block's parameters to an effect, and manages a holder that lives
 * only while its block is inserted. The remembered sample rate links the two phases, reaching a
 * holder before it is published.
 */
#include "blocks/holder_pattern.h"

#include "params/plugin_param.h"

namespace tlvn
{
namespace HolderPattern
{

std::shared_ptr<FxHolder> make_holder (std::shared_ptr<IFx> fx, const VoiceBlock& block, int wet_row,
                                       std::initializer_list<std::pair<int, float*>> rows, double tail_s)
{
    auto holder = std::make_shared<FxHolder> (std::move (fx));
    const auto param = [&block] (int row) {
        // A row outside the block's parameters yields null instead of reading past the end.
        return juce::isPositiveAndBelow (row, (int) block._params.size()) ? block._params[(size_t) row] : nullptr;
    };

    auto& group = *holder->connections;
    group.add_connection (&holder->params->mix, param (wet_row));
    group.add_connection (&holder->params->on, block._on_param);
    for (const auto& [row, target] : rows)
        group.add_connection (target, param (row));

    auto& p = *holder->params;
    p.tail_s = tail_s;
    p.detect_tail = true;
    // This uses the holder's present rate: 2 s at 48000 Hz is 96000 samples.
    p.tail_samples = (int) (tail_s * holder->sample_rate);
    p.clean_wet = true;
    p.clean_threshold = 1e-7f;
    return holder;
}

} // namespace HolderPattern

void InsertedHolder::insert (std::shared_ptr<FxHolder> holder, const std::function<void (FxHolder&)>& ready)
{
    // The rate stays at -1 until the first one arrives; until then the holder keeps its own.
    if (holder != nullptr && _sample_rate > 0.0)
        holder->set_sample_rate (_sample_rate);
    if (holder != nullptr && ready)
        ready (*holder);
    // Publishing comes last because the audio thread may take the holder from here on.
    _memory.publish (std::move (holder));
}

void InsertedHolder::on_new_sample_rate (double sr)
{
    // Stored even when no holder is published, so the next insertion can use it.
    _sample_rate = sr;
    if (auto holder = _memory.get())
        holder->set_sample_rate (sr);
}

void InsertedHolder::reset_audio() noexcept
{
    if (auto holder = _memory.AT_get())
        holder->request_reset();
}

void InsertedHolder::process (StereoBuffer& buffer, int n) noexcept
{
    if (auto holder = _memory.AT_get())
        holder->process (buffer, n);
}

} // namespace tlvn
