// What instances of the bundle hold and how long they take to load, as a host meets them: ten
// instances of the built bundle made one after the other through JUCE's VST3 host from the
// host bench's fresh home with the factory default patch installed, each prepared at 48 kHz in
// 32-sample blocks and settled as the host tests settle one (a quarter second of silence while
// the message loop runs), then the first one's editor opened in a window and closed again.
//
// Counters, in MiB and seconds: first_MiB is what the first instance added to the process's
// resident memory (the module's own load and the host's scan of the bundle included), further_MiB the mean of what each further
// one added, ten_MiB all ten; heap_first_MiB and heap_further_MiB the same in bytes the heap
// hands out (malloc's own figures, free of pages the allocator keeps); load_first_s and
// load_ten_s the wall time of scanning the bundle and making and settling them. editor_MiB is what the open editor
// added to the heap and editor_kept_MiB what of it the heap still holds once the editor is
// gone, editor_close_ms how long deleting it took, editor_resident_MiB and editor_resident_kept_MiB the same in resident memory,
// editor_anonymous_kept_MiB what stays of it but the library pages its code ran in. Runs once per benchmark: the figures are of one process, never of a warm second go.
//
// By object family: run the same benchmark under heaptrack and read what was still allocated
// at the peak, grouped by the allocating function:
//   heaptrack build/bench/host/tlvn_host_bench_artefacts/Release/tlvn_host_bench --benchmark_filter=bundle_ten_instances
//   heaptrack_print -f heaptrack.tlvn_host_bench.*.zst --print-peaks 1 --peak-limit 40

#include "host/host_fixture.h"
#include "support/virtual_display.h"

#include <benchmark/benchmark.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <malloc.h>
#include <unistd.h>

#include <memory>
#include <vector>

namespace tlvn::bundle_memory_bench
{

constexpr double rate = 48000.0;
constexpr int block = 32;
constexpr int nbr_instances = 10;
constexpr double mib = 1024.0 * 1024.0;

/** The process's resident bytes. */
double resident_bytes()
{
    long pages_total = 0, pages_resident = 0;
    if (auto* statm = std::fopen ("/proc/self/statm", "r"))
    {
        if (std::fscanf (statm, "%ld %ld", &pages_total, &pages_resident) != 2)
            pages_resident = 0;
        std::fclose (statm);
    }
    return double (pages_resident) * double (::sysconf (_SC_PAGESIZE));
}

/** The process's resident bytes of no file: without the code and data pages of the libraries
    it ran, which stay mapped and are shared with every other process that maps them. */
double anonymous_resident_bytes()
{
    double kib = 0.0;
    juce::StringArray lines;
    lines.addLines (juce::File ("/proc/self/status").loadFileAsString());
    for (const auto& line : lines)
        if (line.startsWith ("RssAnon:"))
            kib = line.fromFirstOccurrenceOf (":", false, false).trim().getDoubleValue();
    return kib * 1024.0;
}

/** The bytes the heap has handed out and not got back, mapped blocks included. */
double heap_bytes()
{
    const auto info = ::mallinfo2();
    return double (info.uordblks) + double (info.hblkhd);
}

/** Runs the message loop and renders silence for `seconds`, as a host does before the song. */
void settle (juce::AudioPluginInstance& instance, double seconds)
{
    tlvn::host::Player player (instance, block);
    for (int i = 0; i < int (seconds * 100.0); ++i)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        player.play_blocks (int64_t (0.01 * rate), block);
    }
}

struct Bundle
{
    Bundle()
    {
        formats.addFormat (new juce::VST3PluginFormat());
        formats.getFormat (0)->findAllTypesForFile (types, tlvn::host::built_bundle().getFullPathName());
    }

    std::unique_ptr<juce::AudioPluginInstance> open()
    {
        juce::String error;
        std::unique_ptr<juce::AudioPluginInstance> instance;
        if (types.size() == 1)
            instance = formats.createPluginInstance (*types[0], rate, block, error);
        if (instance != nullptr)
        {
            instance->setRateAndBufferSizeDetails (rate, block);
            instance->prepareToPlay (rate, block);
            settle (*instance, 0.25);
        }
        return instance;
    }

    juce::AudioPluginFormatManager formats;
    juce::OwnedArray<juce::PluginDescription> types;
};

void bundle_ten_instances (benchmark::State& state)
{
    // As a host does: X errors are ignored, the atoms JUCE needs stay interned on the server.
    tlvn::test::prepare_virtual_display();
    if (! tlvn::host::install_factory_default_patch().existsAsFile())
    {
        state.SkipWithError ("the factory default patch could not be installed");
        return;
    }

    for (auto _ : state)
    {
        // From before the host scans the bundle (which makes an instance of its own and lets it go).
        std::vector<double> resident { resident_bytes() }, heap { heap_bytes() };
        const auto start = juce::Time::getMillisecondCounterHiRes();
        Bundle bundle;
        std::vector<std::unique_ptr<juce::AudioPluginInstance>> instances;
        double first_loaded = 0.0;
        for (int i = 0; i < nbr_instances; ++i)
        {
            instances.push_back (bundle.open());
            if (instances.back() == nullptr)
            {
                state.SkipWithError ("no instance of the bundle");
                return;
            }
            if (i == 0)
                first_loaded = juce::Time::getMillisecondCounterHiRes();
            resident.push_back (resident_bytes());
            heap.push_back (heap_bytes());
        }
        const auto all_loaded = juce::Time::getMillisecondCounterHiRes();

        state.counters["first_MiB"] = (resident[1] - resident[0]) / mib;
        state.counters["further_MiB"] = (resident[nbr_instances] - resident[1]) / (nbr_instances - 1) / mib;
        state.counters["ten_MiB"] = (resident[nbr_instances] - resident[0]) / mib;
        state.counters["heap_first_MiB"] = (heap[1] - heap[0]) / mib;
        state.counters["heap_further_MiB"] = (heap[nbr_instances] - heap[1]) / (nbr_instances - 1) / mib;
        state.counters["load_first_s"] = (first_loaded - start) / 1000.0;
        state.counters["load_ten_s"] = (all_loaded - start) / 1000.0;

        // The editor in a window of its own, painted, then closed as a host closes it.
        auto& first = *instances.front();
        const auto heap_before_editor = heap_bytes();
        const auto resident_before_editor = resident_bytes();
        const auto anonymous_before_editor = anonymous_resident_bytes();
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor (first.createEditorIfNeeded());
            if (editor == nullptr)
            {
                state.SkipWithError ("the bundle made no editor");
                return;
            }
            editor->addToDesktop (0);
            editor->setVisible (true);
            settle (first, 0.5);
            state.counters["editor_MiB"] = (heap_bytes() - heap_before_editor) / mib;
            state.counters["editor_resident_MiB"] = (resident_bytes() - resident_before_editor) / mib;
            editor->removeFromDesktop();
            const auto closing = juce::Time::getMillisecondCounterHiRes();
            editor.reset();
            state.counters["editor_close_ms"] = juce::Time::getMillisecondCounterHiRes() - closing;
        }
        settle (first, 0.5);
        state.counters["editor_kept_MiB"] = (heap_bytes() - heap_before_editor) / mib;
        state.counters["editor_resident_kept_MiB"] = (resident_bytes() - resident_before_editor) / mib;
        state.counters["editor_anonymous_kept_MiB"] = (anonymous_resident_bytes() - anonymous_before_editor) / mib;

        for (auto& instance : instances)
            instance->releaseResources();
    }
}

BENCHMARK (bundle_ten_instances)->Iterations (1)->Unit (benchmark::kMillisecond);

} // namespace tlvn::bundle_memory_bench
