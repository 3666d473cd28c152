#pragma once

// The MIDI chain as the model builds it: its definition filled by the product's catalogue, one global
// chain at 44.1 kHz, a play-head snapshot of the tests' own, and helpers that run a block over
// events at absolute sample positions, chunk by chunk, as the model does.

#include "blocks/block_chain.h"
#include "blocks/block_chain_def.h"
#include "blocks/block_strip_state.h"
#include "blocks/midi/midi_arp_block.h"
#include "blocks/midi/midi_note_blocks.h"
#include "blocks/the_blocks.h"
#include "dsp/midi/midi_test_events.h"
#include "dsp/playhead.h"
#include "support/model_fixture.h"
#include "support/test_block_model.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tlvn::test
{

/** The MIDI chain's definition as the product's catalogue fills it, its parameters in the
    catalogue. */
inline std::shared_ptr<BlockChainDef> make_midi_chain_def()
{
    TheBlocks blocks;
    blocks.define_midi_bc();
    return blocks._midi_def;
}

struct MidiChainFixture
{
    static constexpr double sample_rate = 44100.0;
    static constexpr int chunk = 32;

    MidiChainFixture()
    {
        block_model.playhead = playhead;
        strip = std::make_shared<BlockStripState> ("midi", model.lock, &model.undo_manager, &block_model);
        model.state->attach_part (strip.get());
        chain = def->create_block_chain (*strip, nullptr, &block_model);
        chain->set_sample_rate (sample_rate);
    }

    template <typename T>
    T& block (const juce::String& iid) const
    {
        auto found = std::dynamic_pointer_cast<T> (chain->find_pooled_block (iid));
        jassert (found != nullptr);
        return *found;
    }

    MidiChordBlock& chord() const { return block<MidiChordBlock> ("MidiChords_1"); }
    MidiArpBlock& arp() const { return block<MidiArpBlock> ("MidiArp_1"); }
    MidiScaleBlock& scale() const { return block<MidiScaleBlock> ("MidiScale_1"); }
    MidiTransposeBlock& trans() const { return block<MidiTransposeBlock> ("MidiTransposer_1"); }

    std::shared_ptr<PluginParam> param (const juce::String& id) const
    {
        auto p = model.registry->get_param (id);
        jassert (p != nullptr);
        return p;
    }

    void set_01 (const juce::String& id, float value_01) const { param (id)->value->set_value_01_wo_um (value_01); }

    /** Sets a parameter to a value in its range. */
    void set (const juce::String& id, float ranged) const
    {
        auto p = param (id);
        p->value->set_value_01_wo_um (p->value->convert_to_01 (ranged));
    }

    std::shared_ptr<BlockChainDef> def = make_midi_chain_def();
    ModelFixture model;
    TestBlockModel block_model { model.registry.get(), &model.undo_manager };
    std::shared_ptr<Playhead> playhead = std::make_shared<Playhead>();
    std::shared_ptr<BlockStripState> strip;
    std::shared_ptr<BlockChain> chain;
};

/** Runs blocks chunk by chunk like the model: `events` at absolute positions go into the chunk
    holding them, every block processes the chunk in order, and what comes out is collected at
    absolute positions. `chain_on` may change between calls; `now` carries across them. */
struct MidiRunner
{
    explicit MidiRunner (std::vector<VoiceBlock*> chain_blocks)
        : blocks (std::move (chain_blocks))
    {
        buffer.ensureSize (65536);
    }

    /** Runs up to `until` (exclusive) in chunks of at most `chunk_size` samples, returns the
        output of these chunks. Events must not lie before `now`. */
    std::vector<Ev> run (std::vector<Ev> events, int64_t until, int chunk_size = MidiChainFixture::chunk)
    {
        std::stable_sort (events.begin(), events.end(), [] (const Ev& a, const Ev& b) { return a.pos < b.pos; });
        std::vector<Ev> got;
        size_t next = 0;
        while (now < until)
        {
            const int n = (int) std::min<int64_t> (chunk_size, until - now);
            buffer.clear();
            for (; next < events.size() && events[next].pos < now + n; ++next)
                buffer.addEvent (events[next].bytes.data(), (int) events[next].bytes.size(), (int) (events[next].pos - now));
            for (auto* b : blocks)
                b->process_midi (buffer, n, chain_on);
            for (const auto& e : events_of (buffer, now))
                got.push_back (e);
            now += n;
        }
        out.insert (out.end(), got.begin(), got.end());
        return got;
    }

    /** The (channel, note) keys still sounding after everything run so far: those whose last
        note event was a note-on. */
    std::vector<std::pair<int, int>> hanging() const
    {
        std::map<std::pair<int, int>, bool> sounding;
        for (const auto& e : out)
            if (e.is_note_on() || e.is_note_off())
                sounding[{ e.channel(), e.note() }] = e.is_note_on();
        std::vector<std::pair<int, int>> keys;
        for (const auto& [key, on] : sounding)
            if (on)
                keys.push_back (key);
        return keys;
    }

    /** Every (channel, note) whose events so far do not alternate note-on, note-off, …, ending
        with a note-off: a second note-on while it sounds leaves the synthesizer a voice that one
        note-off cannot end; a second note-off ends what another press started. Each entry tells
        the key and where its sequence went wrong. */
    std::vector<std::string> unbalanced() const
    {
        std::map<std::pair<int, int>, std::pair<bool, std::string>> keys; // sounding, fault
        for (const auto& e : out)
        {
            if (! e.is_note_on() && ! e.is_note_off())
                continue;
            auto& [sounding, fault] = keys[{ e.channel(), e.note() }];
            if (fault.empty() && e.is_note_on() == sounding)
                fault = (sounding ? "a second note-on at " : "a note-off of nothing sounding at ") + std::to_string (e.pos);
            sounding = e.is_note_on();
        }
        std::vector<std::string> faults;
        for (const auto& [key, state] : keys)
            if (! state.second.empty() || state.first)
                faults.push_back ("channel " + std::to_string (key.first) + " note " + std::to_string (key.second) + ": "
                                  + (state.second.empty() ? std::string ("left sounding") : state.second));
        return faults;
    }

    static std::vector<Ev> note_ons (const std::vector<Ev>& events)
    {
        std::vector<Ev> ons;
        std::copy_if (events.begin(), events.end(), std::back_inserter (ons), [] (const Ev& e) { return e.is_note_on(); });
        return ons;
    }

    std::vector<VoiceBlock*> blocks;
    bool chain_on = true;
    int64_t now = 0;
    juce::MidiBuffer buffer;
    std::vector<Ev> out;
};

} // namespace tlvn::test
