// Loads the freshly built bundle through JUCE's VST3 hosting, the path every real host takes, and
// checks what a host sees of the plug-in.

#include "host/host_fixture.h"

// The VST3 interfaces, to read the bundle's factory the way a host scans it.
#include <pluginterfaces/base/ipluginbase.h>

#include <dlfcn.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>

namespace vst3_host_test
{

// The tests take bundle, formats and types from the fixture. types[0] is the description that
// instances are made from, so it has to exist before a test body runs.
class Vst3Host : public tlvn::host::BundleHost
{
protected:
    juce::AudioPluginFormat& format() { return *formats.getFormat (0); }

    // The null check is an EXPECT because gtest's ASSERT macros can only stand in functions
    // returning void. A failure reports the host's error text and still returns the null pointer,
    // so a caller has to ASSERT on the result before using it.
    std::unique_ptr<juce::AudioPluginInstance> create_instance (double rate = 48000.0, int block = 512)
    {
        juce::String error;
        auto instance = formats.createPluginInstance (*types[0], rate, block, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }
};

TEST_F (Vst3Host, ScanDescribesTheInstrument)
{
    const auto& d = *types[0];
    EXPECT_EQ (d.pluginFormatName, "VST3");
    EXPECT_EQ (d.name, "Gravok");
    EXPECT_EQ (d.manufacturerName, "Tolvane");
    EXPECT_EQ (d.version, "1.05");
    EXPECT_EQ (d.category, "Instrument|Synth");
    EXPECT_TRUE (d.isInstrument);
    EXPECT_EQ (d.numInputChannels, 0);
    EXPECT_EQ (d.numOutputChannels, 2);
}

// Reads the binary's factory without JUCE's hosting. The order of calls is fixed: ModuleEntry
// before the factory is asked for, then the factory released, ModuleExit, and dlclose last,
// because the factory's code lives in the mapped module.
TEST_F (Vst3Host, FactoryNamesVendorAndClassIdsOfTheProduct)
{
    const auto so = bundle.getChildFile ("Contents/x86_64-linux/Gravok.so");
    ASSERT_TRUE (so.existsAsFile()) << so.getFullPathName();

    // RTLD_NOW resolves undefined symbols at once, so a missing function fails here with a dlerror
    // text and not at a later call. RTLD_LOCAL keeps the module's symbols out of the lookup for
    // libraries loaded afterwards.
    void* module = ::dlopen (so.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (module, nullptr) << ::dlerror();

    using EntryFn = bool (*) (void*);
    using FactoryFn = Steinberg::IPluginFactory* (*)();
    auto entry = reinterpret_cast<EntryFn> (::dlsym (module, "ModuleEntry"));
    auto exit_fn = reinterpret_cast<bool (*)()> (::dlsym (module, "ModuleExit"));
    auto get_factory = reinterpret_cast<FactoryFn> (::dlsym (module, "GetPluginFactory"));
    ASSERT_NE (entry, nullptr);
    ASSERT_NE (exit_fn, nullptr);
    ASSERT_NE (get_factory, nullptr);
    ASSERT_TRUE (entry (module));

    auto* factory = get_factory();
    ASSERT_NE (factory, nullptr);

    Steinberg::PFactoryInfo info;
    ASSERT_EQ (factory->getFactoryInfo (&info), Steinberg::kResultOk);
    EXPECT_STREQ (info.vendor, "Tolvane");
    EXPECT_TRUE ((info.flags & Steinberg::PFactoryInfo::kUnicode) != 0);

    bool found_component = false, found_controller = false;
    for (Steinberg::int32 i = 0; i < factory->countClasses(); ++i)
    {
        Steinberg::PClassInfo ci;
        ASSERT_EQ (factory->getClassInfo (i, &ci), Steinberg::kResultOk);
        EXPECT_STREQ (ci.name, "Gravok");

        // JUCE's class ids end in the manufacturer code and the plug-in code.
        EXPECT_EQ (std::string (ci.cid + 8, 8), "TlvnGrv1") << ci.category;

        // category is a char array, and == against a literal would compare addresses, hence the
        // std::string. The |= keeps an earlier hit when a later class has another category, so the
        // order of the classes does not matter.
        found_component |= std::string (ci.category) == "Audio Module Class";
        found_controller |= std::string (ci.category) == "Component Controller Class";
    }
    EXPECT_TRUE (found_component);
    EXPECT_TRUE (found_controller);

    factory->release();
    exit_fn();
    ::dlclose (module);
}

TEST_F (Vst3Host, InstanceHasOneStereoOutputNoInputAndTakesMidi)
{
    auto instance = create_instance();
    ASSERT_NE (instance, nullptr);

    EXPECT_EQ (instance->getName(), "Gravok");
    EXPECT_EQ (instance->getBusCount (true), 0);
    // Fatal, since getBus (false, 0) gives null when there is no output bus and the next line
    // dereferences it.
    ASSERT_EQ (instance->getBusCount (false), 1);
    EXPECT_EQ (instance->getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (instance->getTotalNumInputChannels(), 0);
    EXPECT_EQ (instance->getTotalNumOutputChannels(), 2);
    EXPECT_TRUE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());
    EXPECT_EQ (instance->getTailLengthSeconds(), 0.0);
}

// The sizes run from one sample to the prepared maximum of 512, with both neighbours of 32, and
// the rounds put the largest block straight before the smallest. One instance renders the 15
// blocks, so what it carries from block to block is exercised too.
TEST_F (Vst3Host, RendersBlocksOfAwkwardSizes)
{
    auto instance = create_instance (44100.0, 512);
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (44100.0, 512);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;

    int note = 48;
    for (int round = 0; round < 3; ++round)
    {
        for (int size : { 1, 31, 32, 33, 512 })
        {
            // Stays within the 512 samples allocated at the start, without reallocating. The old
            // content is not kept in any defined form, hence the clear before rendering.
            buffer.setSize (2, size, false, false, true);
            buffer.clear();
            midi.clear();
            midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.9f), 0);
            // Each block ends the note that the block before it began: the first starts 48 and
            // releases 47, which never sounded, the next starts 49 and releases 48. In a block of
            // one sample both events fall on sample 0.
            midi.addEvent (juce::MidiMessage::noteOff (1, note - 1), size - 1);
            ++note;

            instance->processBlock (buffer, midi);

            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                for (int i = 0; i < size; ++i)
                {
                    const float x = buffer.getSample (ch, i);
                    ASSERT_TRUE (std::isfinite (x) && std::abs (x) <= 1024.0f)
                        << "block of " << size << ", channel " << ch << ", sample " << i;
                }
        }
    }

    instance->releaseResources();
}

TEST_F (Vst3Host, StateComesBackAcceptedUnchanged)
{
    auto first = create_instance();
    ASSERT_NE (first, nullptr);

    juce::MemoryBlock saved;
    first->getStateInformation (saved);
    ASSERT_GT (saved.getSize(), 0u);

    // Taking a state back marks it as coming from no preset file, once; from then on the same
    // instance and a fresh one give the same bytes back, with every parameter value kept.
    first->setStateInformation (saved.getData(), int (saved.getSize()));
    juce::MemoryBlock again;
    first->getStateInformation (again);
    first->setStateInformation (again.getData(), int (again.getSize()));
    juce::MemoryBlock settled;
    first->getStateInformation (settled);
    EXPECT_EQ (settled, again);

    auto second = create_instance();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (again.getData(), int (again.getSize()));
    juce::MemoryBlock restored;
    second->getStateInformation (restored);

    // Each instance keeps its own object ids; everything else comes back.
    const auto without_ids = [] (const juce::MemoryBlock& blob) {
        auto tree = juce::ValueTree::readFromData (blob.getData(), blob.getSize());
        // A ValueTree is a handle to shared data, so passing it by value still strips the original
        // nodes. The std::function gives the lambda a name through which it can call itself.
        std::function<void (juce::ValueTree)> strip = [&strip] (juce::ValueTree t) {
            t.removeProperty ("object_id", nullptr);
            for (auto child : t)
                strip (child);
        };
        strip (tree);
        return tree;
    };
    const auto ours_tree = without_ids (again);
    // Two blobs that cannot be parsed would give two invalid trees, which count as equivalent, so
    // validity is checked as well.
    EXPECT_TRUE (ours_tree.isValid());
    EXPECT_TRUE (without_ids (restored).isEquivalentTo (ours_tree));

    const auto& ours = first->getParameters();
    const auto& theirs = second->getParameters();
    ASSERT_EQ (ours.size(), theirs.size());
    for (int i = 0; i < ours.size(); ++i)
        EXPECT_EQ (ours[i]->getValue(), theirs[i]->getValue()) << ours[i]->getName (64);
}

} // namespace
