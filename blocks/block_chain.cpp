#include "blocks/block_chain.h"

#include "blocks/block_strip_state.h"
#include "core/cpu_features.h"
#include "core/the_log.h"
#include "dsp/short_chunks.h"
#include "params/plugin_param.h"

#include <algorithm>
#include <cmath>

namespace tlvn
{

namespace block_chain_detail
{
namespace
{
/** A running minimum below every sort order a block can have. */
constexpr int lowest_sort_order = -10000000;

bool is_over (float left, float right) noexcept
{
    return std::abs (left) > 1.0f || std::abs (right) > 1.0f;
}

/** Whether any of the n samples of either channel lies beyond full scale. Counted in integers,
    so that the loop runs on vector compares, which, as the scalar one, find no NaN over. */
TLVN_AVX_CLONES bool any_over (const float* left, const float* right, int n) noexcept
{
    unsigned over = 0;
    for (int i = 0; i < n; ++i)
        over |= (std::abs (left[i]) > 1.0f ? 1u : 0u) | (std::abs (right[i]) > 1.0f ? 1u : 0u);
    return over != 0;
}

/** A chunk's settled mix of the dry signal and the blocks' output at v, in place, sample by
    sample the same products in the same order as a ramp resting at v; gives whether any
    sample of the output lay beyond full scale before the mix, counted as in any_over. Its own
    function so that the compiler knows the dry buffer apart from the chunk's. */
TLVN_AVX_CLONES unsigned mix_settled_over (float* __restrict left, float* __restrict right,
                                           const float* __restrict dry_left, const float* __restrict dry_right,
                                           float v, int n) noexcept
{
    unsigned over = 0;
    for (int i = 0; i < n; ++i)
    {
        const float l = left[i];
        const float r = right[i];
        over |= (std::abs (l) > 1.0f ? 1u : 0u) | (std::abs (r) > 1.0f ? 1u : 0u);
        left[i] = dry_left[i] * (1.0f - v) + l * v;
        right[i] = dry_right[i] * (1.0f - v) + r * v;
    }
    return over;
}
} // namespace
} // namespace block_chain_detail

// ---------------------------------------------------------------------------------------------
// FxSequence

std::shared_ptr<FxSequence> FxSequence::get_copy_as_next() const
{
    auto copy = std::make_shared<FxSequence>();
    copy->_blocks = _blocks;
    copy->_version = _version + 1;
    return copy;
}

std::shared_ptr<FxSequence> FxSequence::with_block_inserted (int pos, VoiceBlock* block) const
{
    auto next = get_copy_as_next();

    if (pos > size() || pos < 0 || block == nullptr)
    {
        TheLog::log_static_msg ("block_chain: invalid insert ignored with chain_pos=" + juce::String (pos));
        return next;
    }

    next->_blocks.insert (next->_blocks.begin() + pos, block);

    int running = block_chain_detail::lowest_sort_order;
    for (auto* b : next->_blocks)
    {
        if (b->_sort_order < running)
        {
            TheLog::log_static_msg ("block_chain: invalid insert ignored - lead to invalid sort order" + block->_iid);
            return get_copy_as_next();
        }
        running = b->_sort_order;
    }

    // The fade from 0 and the reset of its audio wait for the audio thread, which may still be
    // running the block from a sequence it adopted before the block last left.
    block->_in_use.store (true);
    block->_insert_pending.store (true);
    return next;
}

// ---------------------------------------------------------------------------------------------
// BlockChain

BlockChain::BlockChain (BlockStripState& strip, std::shared_ptr<PluginParam> on_param, bool audio_chain)
    : _on_param (std::move (on_param))
    , _audio_chain (audio_chain)
    , _bss (&strip)
{
    _sequence.init_with (std::make_shared<FxSequence>());

    strip._on_order_changed.connect (this, [this] (int from, int to) { _on_order_changed (from, to); });
    strip._on_fx_removed.connect (this, [this] (juce::ValueTree& node, int pos) { _on_fx_removed (node, pos); });
    strip._on_fx_inserted.connect (this, [this] (juce::ValueTree& node, int pos) { _on_fx_inserted (node, pos); });
}

BlockChain::~BlockChain()
{
    unlink_from_all();
}

std::vector<std::shared_ptr<VoiceBlock>> BlockChain::get_fx_of_type (const juce::String& type_id) const
{
    std::vector<std::shared_ptr<VoiceBlock>> found;
    for (const auto& block : _pool)
        if (block->_tid == type_id)
            found.push_back (block);
    return found;
}

std::shared_ptr<VoiceBlock> BlockChain::get_fx_from_set (const juce::ValueTree& block_node) const
{
    return find_pooled_block (BlockBase (block_node)._iid);
}

std::shared_ptr<VoiceBlock> BlockChain::find_pooled_block (const juce::String& iid) const
{
    for (const auto& block : _pool)
        if (block->_iid == iid)
            return block;
    return nullptr;
}

void BlockChain::list_pitch_hearers()
{
    int count = 0;
    for (const auto& block : _pool)
        if (block->_has_update_pitch)
        {
            if (count == most_pitch_hearers)
            {
                _num_pitch_hearers = -1;
                return;
            }
            _pitch_pool[(size_t) count++] = block.get();
        }
    _num_pitch_hearers = count;
}

void BlockChain::set_sample_rate (double sample_rate)
{
    if (sample_rate == _sample_rate)
        return;

    for (const auto& block : _pool)
    {
        block->_sample_rate = sample_rate;
        for (auto& ramp : block->_param_ramps)
            ramp.set_sample_rate (sample_rate);
        block->_on_off_ramp.set_sample_rate (sample_rate);
        block->_on_new_sample_rate (sample_rate);
    }

    _sample_rate = sample_rate;
    _pitch_told_version = -1; // a block may have set its own pitch for the rate
    for (auto* ramp : { &_on_ramp, &_wet_ramp })
    {
        ramp->set_sample_rate (sample_rate);
        ramp->set_value (1.0f);
        ramp->jump_next = false;
    }
}

bool BlockChain::is_switched_on() const noexcept
{
    return _on_param == nullptr || _on_param->value->get_value_01() > 0.5f;
}

bool BlockChain::AT_is_switched_on() const noexcept
{
    return _on_param == nullptr || _on_param->AT_get_value_01() > 0.5f;
}

void BlockChain::process (StereoBuffer& buffer, int n, float wet) noexcept
{
    n = std::min (n, buffer.length);

    // Callers never pass more than a chunk; a longer call is cut into chunks, so the chain's
    // own buffers (sized for one chunk) are never overrun.
    if (n <= max_chunk)
    {
        _process_chunk (buffer, n, wet);
        return;
    }

    for (int start = 0; start < n; start += max_chunk)
    {
        auto view = StereoBuffer::view_of (buffer, start, std::min (max_chunk, n - start));
        _process_chunk (view, view.length, wet);
    }
}

bool BlockChain::AT_replaces_input (float wet) noexcept
{
    // Only where every ramp has settled at 1 does the dry signal enter with a factor of exactly
    // 0: then leaving it silent changes no bit of what comes out.
    const auto settled_at_one = [] (const LinearRamp& r) { return ! r.is_ramping() && r.target == 1.0f; };
    if (! AT_is_switched_on())
        return false;
    _on_ramp.set_target (1.0f);
    _wet_ramp.set_target (wet);
    if (! settled_at_one (_on_ramp) || ! settled_at_one (_wet_ramp))
        return false;

    const auto& adopted = AT_adopt_sequence();
    for (size_t b = 0; b < adopted.size; ++b)
    {
        auto* block = adopted.blocks[b];
        block->AT_apply_pending_insert();
        auto& ramp = block->_on_off_ramp;
        ramp.set_target (block->AT_is_switched_on() ? 1.0f : 0.0f);
        if (ramp.is_ramping())
            return false;
        if (ramp.current <= 0.0f)
            continue; // off and faded out: it hears nothing
        return ramp.current >= 1.0f && block->AT_replaces_input();
    }
    return false;
}

void BlockChain::_process_chunk (StereoBuffer& buffer, int n, float wet) noexcept
{
    if (! _start_chunk (buffer, n, wet))
        return;
    _run_blocks (0, false);
    _end_chunk();
}

VoiceBlock* BlockChain::AT_process_until_deferred (StereoBuffer& buffer, int n, float wet) noexcept
{
    n = std::min (n, buffer.length);
    if (n > max_chunk)
    {
        process (buffer, n, wet);
        return nullptr;
    }
    if (! _start_chunk (buffer, n, wet))
        return nullptr;
    if (auto* deferred = _run_blocks (0, true))
        return deferred;
    _end_chunk();
    return nullptr;
}

void BlockChain::AT_resume() noexcept
{
    auto& c = _chunk;
    if (c.sequence == nullptr || c.stopped_at >= c.size)
        return;
    auto* block = c.blocks[c.stopped_at];
    if (c.stopped_at + 1 == c.size)
    {
        // The block's output is what the mix reads: its clip check rides in the mix's pass.
        _end_chunk (block);
        return;
    }
    if (block_chain_detail::any_over (c.buffer->left(), c.buffer->right(), c.n))
        block->_samples_since_over.store (0);
    _run_blocks (c.stopped_at + 1, false);
    _end_chunk();
}

bool BlockChain::_start_chunk (StereoBuffer& buffer, int n, float wet) noexcept
{
    _chunk = {};
    if (n <= 0)
        return false;

    const bool chain_on = AT_is_switched_on();
    _on_ramp.set_target (chain_on ? 1.0f : 0.0f);

    if (! (_on_ramp.current > 0.0f) && ! (_on_ramp.countdown > 0))
    {
        if (! _is_reset)
        {
            panic();
            _is_reset = true;
        }
        return false;
    }

    _chunk.buffer = &buffer;
    _chunk.n = n;
    _chunk.chain_on = chain_on;
    // The dry signal is kept only once a block is about to change the buffer: until then the
    // buffer is still the chain's input.
    _chunk.touched = ! _pass_untouched;
    if (_chunk.touched)
    {
        short_chunks::copy_pair (buffer.left(), buffer.right(), _dry.left(), _dry.right(), n);
    }

    _wet_ramp.set_target (wet);
    const auto& adopted = AT_adopt_sequence();
    _chunk.sequence = adopted.sequence;
    _chunk.blocks = adopted.blocks;
    _chunk.size = adopted.size;
    return true;
}

void BlockChain::_keep_dry() noexcept
{
    auto& c = _chunk;
    if (c.touched)
        return;
    // Every chunk of a voice whose chain changes its sound comes here: vector moves, as a call
    // of memmove costs more to start than a chunk's samples take.
    short_chunks::copy_pair (c.buffer->left(), c.buffer->right(), _dry.left(), _dry.right(), c.n);
    c.touched = true;
}

VoiceBlock* BlockChain::_run_blocks (size_t from, bool may_defer) noexcept
{
    auto& c = _chunk;
    StereoBuffer& buffer = *c.buffer;
    const int n = c.n;
    float* left = buffer.left();
    float* right = buffer.right();
    for (size_t b = from; b < c.size; ++b)
    {
        auto* block = c.blocks[b];
        block->AT_apply_pending_insert();
        auto& ramp = block->_on_off_ramp;
        ramp.set_target (c.chain_on && block->AT_is_switched_on() ? 1.0f : 0.0f);
        block->_samples_since_over.add_as_sole_writer (n);

        if (ramp.countdown > 0 || (ramp.current > 0.0f && ramp.current < 1.0f))
        {
            _keep_dry();
            block->_is_reset = false;
            auto& dry = *block->_scratch;
            short_chunks::copy_pair (left, right, dry.left(), dry.right(), n);

            block->_process (buffer, n);

            bool over = false;
            for (int i = 0; i < n; ++i)
            {
                const float g = ramp.next();
                left[i] = g * left[i] + (1.0f - g) * dry.left()[i];
                right[i] = g * right[i] + (1.0f - g) * dry.right()[i];
                over = over || block_chain_detail::is_over (left[i], right[i]);
            }
            if (over)
                block->_samples_since_over.store (0);
        }
        else if (ramp.current <= 0.0f)
        {
            if (! block->_is_reset)
            {
                block->_reset_audio();
                block->_is_reset = true;
            }
        }
        else
        {
            _keep_dry();
            block->_is_reset = false;
            if (may_defer && block->AT_process_or_defer (buffer, n))
            {
                c.stopped_at = b;
                return block;
            }
            if (! may_defer)
                block->_process (buffer, n);
            if (block_chain_detail::any_over (left, right, n))
                block->_samples_since_over.store (0);
        }
    }
    return nullptr;
}

void BlockChain::_end_chunk (VoiceBlock* clip_block) noexcept
{
    StereoBuffer& buffer = *_chunk.buffer;
    const int n = _chunk.n;
    float* left = buffer.left();
    float* right = buffer.right();
    _chunk.sequence = nullptr;

    _is_reset = false;

    if (! _chunk.touched)
    {
        if (clip_block != nullptr && block_chain_detail::any_over (left, right, n))
            clip_block->_samples_since_over.store (0);
        // Every block is off and faded out: the buffer is the input. A mix settled at all or
        // nothing gives each finite sample back as it is, so the chain leaves it; a mix on its
        // way mixes the input with itself, as the dry and wet signals are one.
        if (! _wet_ramp.is_ramping() && ! _on_ramp.is_ramping())
        {
            const float v = _on_ramp.target * _wet_ramp.target;
            if (v == 1.0f || v == 0.0f)
            {
                ++_chunks_passed_through;
                return;
            }
        }
        for (int i = 0; i < n; ++i)
        {
            const float w = _wet_ramp.next();
            const float c = _on_ramp.next();
            const float v = c * w;
            left[i] = left[i] * (1.0f - v) + left[i] * v;
            right[i] = right[i] * (1.0f - v) + right[i] * v;
        }
        return;
    }

    // The clip check of the block named reads each sample before the mix, counted in integers
    // as in any_over, so the loops stay on vector compares.
    unsigned over = 0;
    if (! _wet_ramp.is_ramping() && ! _on_ramp.is_ramping())
    {
        // Settled ramps give their targets at every step.
        over = block_chain_detail::mix_settled_over (left, right, _dry.left(), _dry.right(),
                                                     _on_ramp.target * _wet_ramp.target, n);
    }
    else
        for (int i = 0; i < n; ++i)
        {
            const float w = _wet_ramp.next();
            const float c = _on_ramp.next();
            const float v = c * w;
            const float l = left[i];
            const float r = right[i];
            over |= (std::abs (l) > 1.0f ? 1u : 0u) | (std::abs (r) > 1.0f ? 1u : 0u);
            left[i] = _dry.left()[i] * (1.0f - v) + l * v;
            right[i] = _dry.right()[i] * (1.0f - v) + r * v;
        }
    if (clip_block != nullptr && over != 0)
        clip_block->_samples_since_over.store (0);
}

void BlockChain::panic() noexcept
{
    _panic_countdown.store (panic_chunks);
    const auto& adopted = AT_adopt_sequence();
    for (size_t b = 0; b < adopted.size; ++b)
    {
        auto* block = adopted.blocks[b];
        block->AT_apply_pending_insert();
        block->_reset_audio();
    }
}

void BlockChain::on_note_on (float pitch) noexcept
{
    _pitch_told_version = -1;
    _on_ramp.jump_next = true;
    _wet_ramp.jump_next = true;

    const auto& adopted = AT_adopt_sequence();
    for (size_t b = 0; b < adopted.size; ++b)
    {
        auto* block = adopted.blocks[b];
        block->AT_apply_pending_insert();
        block->_on_off_ramp.jump_next = true;
        block->_on_note_on (pitch);
    }
}

void BlockChain::AT_update_pitch (float hz) noexcept
{
    // Blocks out of the strip hear it too, so one the user adds mid-note starts at the pitch;
    // they hear it again only when it moves. The blocks of the sequence hear it once more after
    // a note-on, which set their pitch to its own, or in a new sequence; a block that hears
    // every pitch hears every call.
    if (! (hz == _pitch_told))
    {
        _pitch_told = hz;
        _pitch_told_version = -1;
        if (_num_pitch_hearers >= 0)
            for (int b = 0; b < _num_pitch_hearers; ++b)
                _pitch_pool[(size_t) b]->_update_pitch (hz);
        else
            for (const auto& block : _pool)
                if (block->_has_update_pitch)
                    block->_update_pitch (hz);
        return;
    }
    const auto& adopted = AT_adopt_sequence();
    if (adopted.version == _pitch_told_version)
    {
        if (_pitch_told_to_every)
            for (size_t b = 0; b < adopted.size; ++b)
                if (auto* block = adopted.blocks[b]; block->_hears_every_pitch)
                    block->_update_pitch (hz);
        return;
    }
    bool every = false;
    for (size_t b = 0; b < adopted.size; ++b)
    {
        auto* block = adopted.blocks[b];
        if (block->_has_update_pitch)
            block->_update_pitch (hz);
        every = every || block->_hears_every_pitch;
    }
    _pitch_told_version = adopted.version;
    _pitch_told_to_every = every;
}

float BlockChain::map (Voice* voice, float value) noexcept
{
    const auto through = [voice, &value] (const FxSequence& sequence, const auto& is_on) {
        for (auto* block : sequence._blocks)
            if (is_on (*block))
                value = block->map (voice, value);
        return value;
    };

    // Only the audio thread adopts sequences and takes the switches' kept reads; a display on
    // the message thread reads the newest sequence and the switches as they are.
    if (juce::MessageManager::existsAndIsCurrentThread())
        return through (*_sequence.get_next(), [] (const VoiceBlock& b) { return b.is_switched_on(); });
    return through (*AT_adopt_sequence().sequence, [] (const VoiceBlock& b) { return b.AT_is_switched_on(); });
}

void BlockChain::_take_facts (FxSequence* sequence) noexcept
{
    auto& a = _adopted;
    a.sequence = sequence;
    a.blocks = sequence->_blocks.data();
    a.size = sequence->_blocks.size();
    a.version = sequence->_version;
    a.any_subblock_start = false;
    a.any_subblock_end = false;
    for (auto* block : sequence->_blocks)
    {
        a.any_subblock_start = a.any_subblock_start || block->_has_subblock_start;
        a.any_subblock_end = a.any_subblock_end || block->_has_subblock_end;
    }
}

void BlockChain::_subblock_start (const AdoptedSequence& adopted, Voice* voice, int n) noexcept
{
    for (size_t b = 0; b < adopted.size; ++b)
        if (auto* block = adopted.blocks[b]; block->_has_subblock_start)
            block->on_render_subblock_start (voice, n);
}

void BlockChain::_subblock_end (const AdoptedSequence& adopted, Voice* voice, int n) noexcept
{
    for (size_t b = 0; b < adopted.size; ++b)
        if (auto* block = adopted.blocks[b]; block->_has_subblock_end)
            block->on_render_subblock_end (voice, n);
}

void BlockChain::on_note_started (Voice* voice) noexcept
{
    const auto& adopted = AT_adopt_sequence();
    for (size_t b = 0; b < adopted.size; ++b)
        adopted.blocks[b]->on_note_started (voice);
}

void BlockChain::on_note_stopped (Voice* voice) noexcept
{
    const auto& adopted = AT_adopt_sequence();
    for (size_t b = 0; b < adopted.size; ++b)
        adopted.blocks[b]->on_note_stopped (voice);
}

void BlockChain::set_bipolar (bool bipolar) noexcept
{
    for (const auto& block : _pool)
        block->set_bipolar (bipolar);
}

void BlockChain::_publish (const std::shared_ptr<FxSequence>& sequence)
{
    _sequence.set_next (sequence);
}

void BlockChain::_on_fx_inserted (juce::ValueTree& block_node, int pos)
{
    const auto iid = BlockBase (block_node)._iid;
    const auto block = find_pooled_block (iid);
    if (block == nullptr)
    {
        TheLog::log_static_error ("Can't add block " + iid + " as it is unknown.");
        return;
    }

    if (block->_in_use.load())
    {
        TheLog::log_static_msg ("block_chain: insert block " + iid + " is already set to be used!");
        return;
    }

    const auto latest = _sequence.get_next();
    if (pos < 0 || pos > latest->size())
    {
        TheLog::log_static_error ("Can't insert block " + iid + " at invalid pos " + juce::String (pos));
        return;
    }

    block->_before_insert();
    auto next = latest->with_block_inserted (pos, block.get());
    _panic_countdown.store (panic_chunks);
    _publish (next);
}

void BlockChain::_on_fx_removed (juce::ValueTree& block_node, int pos)
{
    const auto latest = _sequence.get_next();

    // The strip's index names the block, unless the strip lists a block the sequence does not
    // hold: then the block of the removed node is looked up, so no other block goes instead.
    const auto iid = BlockBase (block_node)._iid;
    if (juce::isPositiveAndBelow (pos, latest->size()) && latest->_blocks[(size_t) pos]->_iid != iid)
    {
        const auto& blocks = latest->_blocks;
        const auto found = std::find_if (blocks.begin(), blocks.end(), [&] (auto* b) { return b->_iid == iid; });
        if (found != blocks.end())
            pos = (int) std::distance (blocks.begin(), found);
    }

    if (! juce::isPositiveAndBelow (pos, latest->size()))
    {
        TheLog::log_static_msg ("block_chain: invalid remove ignored with chain_pos=" + juce::String (pos));
        return;
    }

    auto* block = latest->_blocks[(size_t) pos];
    block->_on_remove();
    const bool was_on = block->is_switched_on();

    auto next = latest->get_copy_as_next();
    next->_blocks.erase (next->_blocks.begin() + pos);
    block->_in_use.store (false);

    if (was_on)
        _panic_countdown.store (panic_chunks);

    _publish (next);
    block->_after_remove();
}

void BlockChain::_on_order_changed (int from, int to)
{
    if (from == to)
        return;

    const auto latest = _sequence.get_next();
    const int n = latest->size();

    if (! juce::isPositiveAndBelow (from, n) || ! juce::isPositiveAndBelow (to, n))
    {
        TheLog::log_static_msg ("block_chain: invalid swap ignored with chain_pos " + juce::String (from) + " <-> "
                                + juce::String (to));
        return;
    }

    auto next = latest->get_copy_as_next();
    auto& blocks = next->_blocks;
    auto* moved = blocks[(size_t) from];
    const bool was_on = moved->is_switched_on();
    blocks.erase (blocks.begin() + from);
    blocks.insert (blocks.begin() + to, moved);

    if (was_on)
        _panic_countdown.store (panic_chunks);
    _publish (next);
}

} // namespace tlvn
