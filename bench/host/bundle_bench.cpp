// The built bundle as a host plays it: loaded through JUCE's VST3 host from a fresh home with the
// factory default patch installed, prepared at 48 kHz in 32-sample blocks, 1 or 8 notes held (one
// per block, on keys 36, 38, ...), half a second let sound, then rounds of the host tests' player
// and of the engine benchmark's reference voices in turn, each timed in the thread's CPU time
// (the bundle renders on the calling thread). ns_note_sample is the bundle's cost per held note
// and sample through the host, x_reference its ratio to the scalar reference voice and x_lanes to
// the same voices eight to a register; the engine benchmark (engine_notes_held) gives the same
// figures without the host, so the two ratios read side by side. JUCE's host walks a change
// flag of every parameter it keeps for the instance each block, 2,890 of them here (2,048 are
// its stand-ins for MIDI controllers), so the bench also counts the time spent inside the
// bundle's own process call: host_share is the rest of the thread's time, and plugin_ns_note_sample
// and plugin_x_reference are the bundle's figures without the host's own work.
// bundle_block_sizes plays the host's tiny blocks (1 to 16 samples, as hosts that split blocks
// at automation points or events hand over) beside 32-sample blocks of the same instance, at 48
// and 96 kHz, and counts the blocks that took longer than they last.

#include "host/host_fixture.h"
#include "own_home.h"
#include "the_plugin/side_by_side.h"

#include <benchmark/benchmark.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include <x86intrin.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace tlvn::bundle_bench
{

constexpr double rate = 48000.0;
constexpr int block = 32;

/** Counts the processor's time-stamp cycles spent inside the bundle's process call. The one
    instance's audio-processor object has its table of virtual functions swapped for a copy whose
    process slot times the original; nothing else changes, and the destructor puts the table back.
    `ok` is false (and nothing is swapped) when the instance has no such object. */
class InsideProcess
{
public:
    explicit InsideProcess (juce::AudioPluginInstance& instance)
    {
        struct FindComponent : juce::ExtensionsVisitor
        {
            void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
            Steinberg::Vst::IComponent* component = nullptr;
        } find;
        instance.getExtensions (find);
        auto* component = find.component;
        void* object = nullptr;
        if (component == nullptr || component->queryInterface (Steinberg::Vst::IAudioProcessor::iid, &object) != Steinberg::kResultOk || object == nullptr)
            return;
        auto* processor = static_cast<Steinberg::Vst::IAudioProcessor*> (object);
        processor->release(); // the host's own reference keeps it alive

        void** table = *reinterpret_cast<void***> (processor);
        const int process_slot = slot_of (&Steinberg::Vst::IAudioProcessor::process);
        const int slots = slot_of (&Steinberg::Vst::IAudioProcessor::getTailSamples) + 1;
        if (process_slot < 0 || slots > max_slots || process_slot >= slots)
            return;

        std::copy (table - header, table + slots, _table.begin());
        original = reinterpret_cast<Process> (table[process_slot]);
        _table[header + process_slot] = reinterpret_cast<void*> (&timed_process);
        _object = processor;
        _original_table = table;
        *reinterpret_cast<void***> (processor) = _table.data() + header;
        ok = true;
    }

    ~InsideProcess()
    {
        if (_object != nullptr)
            *reinterpret_cast<void***> (_object) = _original_table;
    }

    InsideProcess (const InsideProcess&) = delete;
    InsideProcess& operator= (const InsideProcess&) = delete;

    bool ok = false;
    static inline std::uint64_t cycles = 0;

private:
    using Process = Steinberg::tresult (*) (Steinberg::Vst::IAudioProcessor*, Steinberg::Vst::ProcessData&);
    static constexpr int header = 2; // offset to top and type information, before the slots
    static constexpr int max_slots = 16;

    /** A virtual function's slot in its table: the Itanium ABI keeps a pointer to a virtual
        member as one plus the slot's byte offset, in the pointer's first word. */
    template <typename Member>
    static int slot_of (Member member)
    {
        static_assert (sizeof (Member) == 2 * sizeof (std::uintptr_t));
        std::uintptr_t word = 0;
        std::memcpy (&word, &member, sizeof word);
        return (word & 1) != 0 ? int ((word - 1) / sizeof (void*)) : -1;
    }
    static inline Process original = nullptr;

    static Steinberg::tresult timed_process (Steinberg::Vst::IAudioProcessor* self, Steinberg::Vst::ProcessData& data)
    {
        const auto t0 = __rdtsc();
        const auto result = original (self, data);
        cycles += __rdtsc() - t0;
        return result;
    }

    std::array<void*, header + max_slots> _table {};
    void* _object = nullptr;
    void** _original_table = nullptr;
};

/** The bundle loaded as a host loads it, prepared at `at_rate` for blocks of up to `max_block`,
    its default patch settled in 32-sample blocks and `notes` held (one per 32 samples, on keys
    36, 38, ...) for half a second; `instance` stays null (with the state skipped) when it cannot
    be. `hz` gets the notes' frequencies. */
struct Sounding
{
    juce::AudioPluginFormatManager formats;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    std::unique_ptr<tlvn::host::Player> player;
    std::vector<float> hz;

    Sounding (benchmark::State& state, double at_rate, int max_block, int notes)
    {
        if (! tlvn::host::install_factory_default_patch().existsAsFile())
        {
            state.SkipWithError ("the factory default patch could not be installed");
            return;
        }
        formats.addFormat (new juce::VST3PluginFormat());
        juce::OwnedArray<juce::PluginDescription> types;
        formats.getFormat (0)->findAllTypesForFile (types, tlvn::host::built_bundle().getFullPathName());
        juce::String error;
        if (types.size() == 1)
            instance = formats.createPluginInstance (*types[0], at_rate, max_block, error);
        if (instance == nullptr)
        {
            state.SkipWithError (("no instance of the bundle: " + error).toRawUTF8());
            return;
        }
        instance->setRateAndBufferSizeDetails (at_rate, max_block);
        instance->prepareToPlay (at_rate, max_block);

        // The load of the default patch may finish on the plug-in's message thread after the
        // instance is made; a quarter second of silence lets it, as the host tests do.
        player = std::make_unique<tlvn::host::Player> (*instance, max_block);
        for (int i = 0; i < 25; ++i)
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
            player->play_blocks (int64_t (0.01 * at_rate), block);
        }

        std::vector<tlvn::host::TimedMidi> events;
        for (int i = 0; i < notes; ++i)
        {
            events.push_back ({ player->position + (int64_t) i * block + 3, juce::MidiMessage::noteOn (1, 36 + 2 * i, 0.8f) });
            hz.push_back ((float) juce::MidiMessage::getMidiNoteInHertz (36 + 2 * i));
        }
        player->play_blocks ((int64_t) notes * block + int64_t (0.5 * at_rate), block, events);
    }

    ~Sounding()
    {
        if (instance != nullptr)
            instance->releaseResources();
    }
};

void bundle_notes_held (benchmark::State& state)
{
    const int notes = int (state.range (0));
    Sounding sounding (state, rate, block, notes);
    if (sounding.instance == nullptr)
        return;
    auto& instance = sounding.instance;
    auto& player = *sounding.player;
    const auto& hz = sounding.hz;

    for (auto _ : state)
        player.play_blocks (block, block);

    const InsideProcess inside (*instance);
    if (! inside.ok)
    {
        state.SkipWithError ("the bundle's process call could not be timed");
        return;
    }
    std::vector<double> host_shares;
    const auto measured = tlvn::bench::side_by_side (
        [&] (int blocks) {
            const auto inside0 = InsideProcess::cycles;
            const auto t0 = __rdtsc();
            player.play_blocks ((int64_t) blocks * block, block);
            const auto total = double (__rdtsc() - t0);
            host_shares.push_back (total > 0.0 ? 1.0 - double (InsideProcess::cycles - inside0) / total : 0.0);
        },
        notes, hz, rate, block);
    state.SetItemsProcessed (state.iterations() * block);
    state.counters["realtime_x"] = benchmark::Counter (double (state.iterations()) * block / rate, benchmark::Counter::kIsRate);
    measured.report (state);
    const double host_share = tlvn::bench::median (host_shares);
    state.counters["host_share"] = host_share;
    state.counters["plugin_ns_note_sample"] = measured.engine_ns * (1.0 - host_share);
    state.counters["plugin_x_reference"] = measured.reference_ns > 0.0 ? measured.engine_ns * (1.0 - host_share) / measured.reference_ns : 0.0;
    state.counters["peak"] = player.scan.peak;
    // What a host walks every block: the parameters it keeps for the instance.
    state.counters["parameters"] = (double) instance->getParameters().size();
}

BENCHMARK (bundle_notes_held)->Arg (1)->Arg (8)->ArgName ("notes")->Unit (benchmark::kMicrosecond);

/** 24 notes held (of which the plug-in sounds its cap of 8, so figures per note count 8), played in blocks of `block` samples at 48 or 96 kHz, beside 32-sample blocks of
    the same instance and the reference voices in the same rounds: x_other_block is this block
    size's cost per sample over a 32-sample block's, and plugin_x_other_block the same ratio of
    the time inside the bundle's process call alone (without the host's own work per block). Then half a second in blocks of `block`,
    each block timed on its own: overrun_share is the share of blocks whose thread time passed
    the block's length in real time (block / rate), worst_block_us the longest one. */
void bundle_block_sizes (benchmark::State& state)
{
    const int this_block = int (state.range (0));
    const double this_rate = double (state.range (1));
    constexpr int notes = 24;
    constexpr int sounding_cap = 8;
    constexpr int max_block = 512;
    constexpr int other_block = 32;
    Sounding sounding (state, this_rate, max_block, notes);
    if (sounding.instance == nullptr)
        return;
    auto& player = *sounding.player;

    for (auto _ : state)
        player.play_blocks (this_block, this_block);

    const InsideProcess inside (*sounding.instance);
    if (! inside.ok)
    {
        state.SkipWithError ("the bundle's process call could not be timed");
        return;
    }
    // The share of each round's time spent inside the bundle's process call, so the ratio of
    // block sizes reads with and without the host's own work per block.
    std::vector<double> inside_shares, other_inside_shares;
    const auto play_timed = [&] (std::vector<double>& shares, int blocks, int size) {
        const auto inside0 = InsideProcess::cycles;
        const auto t0 = __rdtsc();
        player.play_blocks ((int64_t) blocks * size, size);
        const auto total = double (__rdtsc() - t0);
        shares.push_back (total > 0.0 ? double (InsideProcess::cycles - inside0) / total : 0.0);
    };
    const auto measured = tlvn::bench::side_by_side (
        [&] (int blocks) { play_timed (inside_shares, blocks, this_block); },
        sounding_cap, sounding.hz, this_rate, this_block,
        [&] (int blocks) { play_timed (other_inside_shares, blocks, other_block); },
        other_block);
    state.SetItemsProcessed (state.iterations() * this_block);
    measured.report (state);
    const double plugin_ns = measured.engine_ns * tlvn::bench::median (inside_shares);
    const double other_plugin_ns = measured.other_block_ns * tlvn::bench::median (other_inside_shares);
    state.counters["plugin_ns_note_sample"] = plugin_ns;
    state.counters["plugin_x_other_block"] = other_plugin_ns > 0.0 ? plugin_ns / other_plugin_ns : 0.0;

    // Each block's start stamped before it; the stamps are kept in place, so timing them adds
    // only the clock's own reads to each block.
    const auto timed_blocks = std::max<int64_t> (1, int64_t (0.5 * this_rate) / this_block);
    std::vector<double> stamps;
    stamps.reserve ((size_t) timed_blocks + 1);
    player.play_blocks (timed_blocks * this_block, this_block, {}, [&] (int64_t) { stamps.push_back (tlvn::bench::thread_ns()); });
    stamps.push_back (tlvn::bench::thread_ns());
    const double budget_ns = 1e9 * this_block / this_rate;
    int64_t overruns = 0;
    double worst_ns = 0.0;
    for (size_t i = 1; i < stamps.size(); ++i)
    {
        const double took = stamps[i] - stamps[i - 1];
        overruns += took > budget_ns ? 1 : 0;
        worst_ns = std::max (worst_ns, took);
    }
    state.counters["overrun_share"] = stamps.size() > 1 ? double (overruns) / double (stamps.size() - 1) : 0.0;
    state.counters["worst_block_us"] = worst_ns / 1000.0;
    state.counters["budget_us"] = budget_ns / 1000.0;
    state.counters["peak"] = player.scan.peak;
}

BENCHMARK (bundle_block_sizes)
    ->ArgsProduct ({ { 1, 4, 16, 32, 512 }, { 48000, 96000 } })
    ->ArgNames ({ "block", "rate" })
    ->Unit (benchmark::kMicrosecond);

} // namespace tlvn::bundle_bench

int main (int argc, char** argv)
{
    ::benchmark::Initialize (&argc, argv);
    if (::benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    const tlvn::bench::OwnHome home ("tlvn_host_bench_home");
    {
        // A host's message thread: the bundle's message manager runs on it.
        juce::ScopedJuceInitialiser_GUI juce_runtime;
        ::benchmark::RunSpecifiedBenchmarks();
    }
    ::benchmark::Shutdown();
    return 0;
}
