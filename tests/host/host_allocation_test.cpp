// No heap traffic on the audio thread. The proof holds only if the test's counting allocator
// serves the bundle too: the bundle must import malloc and operator new from the process rather
// than bring its own, and the counter must see an allocation made inside the bundle.

#include "host/host_fixture.h"

#include "support/allocation_counter.h"

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include <dlfcn.h>
#include <elf.h>

#include <random>
#include <set>
#include <thread>

namespace tlvn::host
{
namespace host_allocation_test
{

juce::File bundle_library (const juce::File& bundle)
{
    return bundle.getChildFile ("Contents/x86_64-linux/Gravok.so");
}

/** The dynamic symbols of a 64-bit ELF file: name and whether the file defines it. */
std::map<std::string, bool> dynamic_symbols (const juce::File& file)
{
    juce::MemoryBlock image;
    std::map<std::string, bool> symbols;
    if (! file.loadFileAsData (image) || image.getSize() < sizeof (Elf64_Ehdr))
        return symbols;

    const auto* bytes = static_cast<const char*> (image.getData());
    const auto* header = reinterpret_cast<const Elf64_Ehdr*> (bytes);
    if (std::memcmp (header->e_ident, ELFMAG, SELFMAG) != 0 || header->e_ident[EI_CLASS] != ELFCLASS64
        || header->e_shoff + size_t (header->e_shnum) * sizeof (Elf64_Shdr) > image.getSize())
        return symbols;

    const auto* sections = reinterpret_cast<const Elf64_Shdr*> (bytes + header->e_shoff);
    for (int s = 0; s < header->e_shnum; ++s)
    {
        if (sections[s].sh_type != SHT_DYNSYM || sections[s].sh_link >= header->e_shnum)
            continue;
        const auto& names = sections[sections[s].sh_link];
        const auto count = sections[s].sh_size / sizeof (Elf64_Sym);
        const auto* table = reinterpret_cast<const Elf64_Sym*> (bytes + sections[s].sh_offset);
        for (size_t i = 0; i < count; ++i)
            if (table[i].st_name < names.sh_size)
                symbols[bytes + names.sh_offset + table[i].st_name] = table[i].st_shndx != SHN_UNDEF;
    }
    return symbols;
}

TEST_F (BundleHost, BundleTakesItsHeapFromTheProcessSoTheCounterSeesIt)
{
    const auto library = bundle_library (bundle);
    const auto symbols = dynamic_symbols (library);
    ASSERT_FALSE (symbols.empty()) << "no dynamic symbols read from " << library.getFullPathName();

    // malloc, free, operator new and delete are imported (delete in its sized form where the
    // compiler uses that, as GCC does, else the plain one)...
    for (const char* name : { "malloc", "calloc", "realloc", "free", "_Znwm" })
        EXPECT_TRUE (symbols.count (name) != 0) << library.getFullPathName() << " does not import " << name
                                                << ": the allocation counter would not see its heap use";
    EXPECT_TRUE (symbols.count ("_ZdlPvm") != 0 || symbols.count ("_ZdlPv") != 0)
        << library.getFullPathName() << " imports no operator delete: the allocation counter would not see its heap use";

    // ... and no allocator function is defined by the bundle itself.
    for (const auto& [name, defined] : symbols)
    {
        const bool allocator = name == "malloc" || name == "calloc" || name == "realloc" || name == "free"
                               || name == "memalign" || name == "posix_memalign" || name == "aligned_alloc"
                               || name.rfind ("_Znw", 0) == 0 || name.rfind ("_Zna", 0) == 0
                               || name.rfind ("_Zdl", 0) == 0 || name.rfind ("_Zda", 0) == 0;
        EXPECT_FALSE (allocator && defined)
            << library.getFullPathName() << " defines its own " << name
            << ": it links an allocator of its own, which the test's counter cannot see;"
               " the proof that the audio thread allocates nothing would be empty";
    }

    // And the counter does see an allocation made inside the bundle: creating a component there.
    // (The sanitizer build keeps its own allocator and counts nothing.)
    if (! test::AllocationCounter::is_active())
        GTEST_SKIP() << "this build counts no allocations (the sanitizers bring their own allocator)";

    void* module = ::dlopen (library.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (module, nullptr) << ::dlerror();
    using FactoryFn = Steinberg::IPluginFactory* (*)();
    auto get_factory = reinterpret_cast<FactoryFn> (::dlsym (module, "GetPluginFactory"));
    ASSERT_NE (get_factory, nullptr);
    auto* factory = get_factory();
    ASSERT_NE (factory, nullptr);

    int64_t seen = 0;
    for (Steinberg::int32 i = 0; i < factory->countClasses(); ++i)
    {
        Steinberg::PClassInfo info;
        if (factory->getClassInfo (i, &info) != Steinberg::kResultOk || std::string (info.category) != "Audio Module Class")
            continue;

        void* object = nullptr;
        const test::AllocationCounter counter;
        if (factory->createInstance (info.cid, Steinberg::Vst::IComponent::iid, &object) == Steinberg::kResultOk)
        {
            seen = counter.allocations();
            static_cast<Steinberg::Vst::IComponent*> (object)->release();
        }
    }
    factory->release();
    ::dlclose (module);
    EXPECT_GT (seen, 0) << "creating a component inside the bundle showed no allocation to the counter";
}

TEST_F (BundleHost, AudioThreadAllocatesNothingWithNotesAndAutomation)
{
    if (! test::AllocationCounter::is_active())
        GTEST_SKIP() << "this build counts no allocations (the sanitizers bring their own allocator)";

    for (const auto& habit_row : { std::pair { 48000.0, 32 }, { 44100.0, 512 }, { 96000.0, 17 } })
    {
        const auto rate = habit_row.first;
        const auto block = habit_row.second;
        const auto what = "the audio thread, " + habit (rate, block) + ", with notes, MPE expression and automation";
        auto instance = open (rate, block);
        ASSERT_NE (instance, nullptr);
        const auto parameters = product_parameters (*instance);

        // Notes on member channels with bends, pressure and CC 74, a chord building and
        // releasing; the same phrase over again.
        std::vector<TimedMidi> phrase;
        const auto second = int64_t (rate);
        for (int i = 0; i < 12; ++i)
        {
            const int channel = 2 + i % 15;
            const auto at = second * i / 12 + 5;
            phrase.push_back ({ at, juce::MidiMessage::noteOn (channel, 48 + 3 * i, 0.7f) });
            phrase.push_back ({ at + 100, juce::MidiMessage::pitchWheel (channel, 8192 + 300 * i) });
            phrase.push_back ({ at + 200, juce::MidiMessage::channelPressureChange (channel, 40 + i) });
            phrase.push_back ({ at + 300, juce::MidiMessage::controllerEvent (channel, 74, 20 + 5 * i) });
            phrase.push_back ({ at + second / 2, juce::MidiMessage::noteOff (channel, 48 + 3 * i) });
        }

        int64_t allocations = 0, frees = 0;
        std::thread audio (
            [&]
            {
                Player player (*instance, block);
                std::mt19937 generator (3);
                std::uniform_real_distribution<float> value (0.0f, 1.0f);
                size_t next = 0;
                // Made before counting: a std::function of this size lives on the heap.
                const std::function<void (int64_t)> automate = [&] (int64_t)
                {
                    parameters[next]->setValue (value (generator));
                    next = (next + 1) % parameters.size();
                };

                // A new instance starts with the all-notes-off of its default patch's load, which
                // would swallow the warm-up's first note: the warm-up starts after it.
                player.play_blocks (second / 10, block);
                auto warm_up = phrase;
                for (auto& event : warm_up)
                    event.position += player.position;

                // Warm-up: the first phrase lets every lazily made thing exist.
                player.play_blocks (second * 3 / 2, block, warm_up, automate);

                for (auto& event : phrase)
                    event.position += player.position;
                const test::AllocationCounter counter;
                player.play_blocks (second * 3 / 2, block, phrase, automate);
                allocations = counter.allocations();
                frees = counter.frees();
            });
        audio.join();

        EXPECT_EQ (allocations, 0) << what;
        EXPECT_EQ (frees, 0) << what;
    }
}

} // namespace
} // namespace tlvn::host
