// The factory default patch built by code: installed into the factory folder, a new instance
// starts from it and plays a saw through the lowpass without any sample, at a level a player
// expects; the file reloads to the state it was saved from. The bundle carries the same patch
// inside, which a new instance plays when no factory file does; a broken embedded copy leaves
// an instance that works without sound.

#include "blocks/block_strip_state.h"
#include "core/binary_image.h"
#include "core/the_vst.h"
#include "params/float_value.h"
#include "params/param_registry.h"
#include "params/plugin_param.h"
#include "presets/preset_metadata.h"
#include "state/ids.h"
#include "state/the_state.h"
#include "the_plugin/factory_patch.h"
#include "the_plugin/the_model.h"
#include "the_plugin/the_processor.h"
#include "the_plugin/the_synth.h"
#include "the_plugin/the_voice.h"
#include "support/instance_fixture.h"
#include "support/log_capture.h"
#include "support/signal_measures.h"
#include "support/test_environment.h"

#include <gtest/gtest.h>

namespace tlvn
{
namespace factory_patch_test
{

using FactoryPatchTest = test::FreshInstanceFolders;

/** The block types a strip holds, in chain order. */
juce::StringArray block_ids (const BlockStripState& strip)
{
    juce::StringArray ids;
    for (const auto& child : strip.get_value_tree())
        ids.add (child.getProperty (ID::BLOCK_IID).toString());
    return ids;
}

juce::ValueTree read_tree (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return juce::ValueTree::readFromData (data.getData(), data.getSize());
}

/** Renders `seconds` of a note (48 kHz, host blocks of 256) through the instance's processor;
    the left channel. */
std::vector<float> play_note (TheProcessor& processor, int note, double seconds)
{
    constexpr double rate = 48000.0;
    constexpr int block = 256;
    processor.setRateAndBufferSizeDetails (rate, block);
    processor.prepareToPlay (rate, block);

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    std::vector<float> left;
    const int blocks = int (seconds * rate) / block;
    for (int i = 0; i < blocks; ++i)
    {
        midi.clear();
        if (i == 2)
            midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 5);
        buffer.clear();
        processor.processBlock (buffer, midi);
        left.insert (left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + block);
    }
    processor.releaseResources();
    return left;
}

TEST_F (FactoryPatchTest, ANewInstanceWithThePatchInstalledPlaysASawThroughTheLowpass)
{
    ASSERT_TRUE (FactoryPatch::write_default_patch (TheVST::get_plugin_factory_dir()));
    const auto file = TheModel::get_factory_default_patch();
    ASSERT_TRUE (file.existsAsFile());

    test::Instance instance;
    auto& model = instance.model();
    EXPECT_EQ (model._state->get_patch_name(), "THE GRAVOK");
    EXPECT_FALSE (model._undo_manager->canUndo());
    const auto value = [&] (const char* id) { return model.get_param_registry()->get_param (id)->value->get_ranged_value(); };
    EXPECT_FLOAT_EQ (value ("osc1_WaveGenBlock_1_Mix"), 1.0f);
    EXPECT_NEAR (value ("fil_AnalogFil_1_Cutoff"), FactoryPatch::cutoff_hz, 1.0f);

    const auto left = play_note (*instance.processor, 57, 1.0);
    const size_t note_at = 2 * 256;
    const double level = test::db (test::rms (left, note_at + 4800, left.size())); // from 100 ms on
    std::printf ("default patch, A3: RMS %.1f dBFS, peak %.1f dBFS\n", level, test::db (test::peak (left)));
    EXPECT_TRUE (test::all_finite (left));
    EXPECT_LT (test::peak (std::vector<float> (left.begin(), left.begin() + (long) note_at)), 1e-6f) << "sound before the note";
    // One note sits near -26 dBFS RMS, peaks near -16 dBFS: room for 24 of them.
    EXPECT_GT (level, -32.0) << "the default patch barely sounds";
    EXPECT_LT (level, -18.0) << "one note of the default patch leaves no room for a chord";
    EXPECT_LT (test::peak (left), 0.35f);
}

TEST_F (FactoryPatchTest, ThePatchReloadsToTheStateItWasSavedFrom)
{
    ASSERT_TRUE (FactoryPatch::write_default_patch (TheVST::get_plugin_factory_dir()));
    const auto file = TheModel::get_factory_default_patch();

    // An instance that started from the file saves it again: the same bytes.
    test::Instance instance;
    const auto again = file.getParentDirectory().getSiblingFile ("again").getChildFile (file.getFileName());
    ASSERT_TRUE (instance.model()._state->save_state_as_file (again, false));
    // Only the instance's own id of its parts differs, and the author: the patch names none, so
    // a new instance makes it the user's.
    const auto first = read_tree (file), second = read_tree (again);
    ASSERT_TRUE (first.isValid());
    for (auto tree : { first, second })
    {
        auto parts = tree.getChildWithName (ID::PARTS);
        parts.removeProperty (ID::OBJECT_ID, nullptr);
        tree.removeProperty (ID::Q_AUTHOR, nullptr);
        for (auto part : parts)
            part.removeProperty (ID::AUTHOR_NAME, nullptr);
    }
    EXPECT_TRUE (first.isEquivalentTo (second)) << first.toXmlString() << "\n---\n" << second.toXmlString();

    // Loaded over an edited instance, the file gives the same state back.
    auto& model = instance.model();
    model.get_param_registry()->get_param ("fil_AnalogFil_1_Cutoff")->value->set_value_01_wo_um (0.1f);
    model._fil_strip->user_action_remove_all();
    ASSERT_TRUE (model.set_plugin_state_from_file (file, false));
    EXPECT_EQ (block_ids (*model._fil_strip), block_ids (*test::Instance().model()._fil_strip));
    EXPECT_NEAR (model.get_param_registry()->get_param ("fil_AnalogFil_1_Cutoff")->value->get_ranged_value(),
                 FactoryPatch::cutoff_hz, 1.0f);
}

// The synthesizer keeps at most eight voices sounding: each sub-block with more tails the
// oldest out quickly, so 24 held notes leave eight, which then hold on their own.
TEST_F (FactoryPatchTest, TwentyFourHeldNotesLeaveEightSoundingForGood)
{
    ASSERT_TRUE (FactoryPatch::write_default_patch (TheVST::get_plugin_factory_dir()));
    test::Instance instance;
    auto& processor = *instance.processor;
    processor.setRateAndBufferSizeDetails (48000.0, 32);
    processor.prepareToPlay (48000.0, 32);
    juce::AudioBuffer<float> buffer (2, 32);
    juce::MidiBuffer midi;
    const auto play = [&] (int blocks, int first_key)
    {
        for (int i = 0; i < blocks; ++i)
        {
            midi.clear();
            if (first_key >= 0)
                midi.addEvent (juce::MidiMessage::noteOn (2 + i % 15, first_key + 2 * i, 0.8f), 3);
            processor.processBlock (buffer, midi);
        }
    };
    const auto sounding = [&]
    {
        int count = 0;
        for (auto* voice : instance.model()._synth->_the_voices)
            count += voice->_note_state.load() == Voice::note_playing ? 1 : 0;
        return count;
    };

    play (16, -1); // the all-notes-off chunks that end the load of the patch
    play (24, 36);
    EXPECT_GT (sounding(), 8) << "right after the notes started, the surplus is still tailing out";
    play (48000 / 32 / 10, -1);
    EXPECT_EQ (sounding(), 8) << "after 0.1 s";
    play (48000 / 32, -1);
    EXPECT_EQ (sounding(), 8) << "after another second";
    processor.releaseResources();
}

/** The tree without the ids every instance makes anew. */
juce::ValueTree without_object_ids (juce::ValueTree tree)
{
    tree.removeProperty (ID::OBJECT_ID, nullptr);
    for (auto child : tree)
        without_object_ids (child);
    return tree;
}

juce::ValueTree embedded_tree()
{
    int size = 0;
    const char* bytes = BinaryResources::get_named_resource (TheModel::embedded_default_patch, size);
    return bytes != nullptr ? juce::ValueTree::readFromData (bytes, size_t (size)) : juce::ValueTree();
}

TEST_F (FactoryPatchTest, TheEmbeddedCopyIsWhatTheGeneratorWrites)
{
    // Written into a folder of its own: the generator's instance starts bare, not from the copy.
    const test::TempFolder folder;
    ASSERT_TRUE (FactoryPatch::write_default_patch (folder.get()));

    const auto written = without_object_ids (read_tree (FactoryPatch::default_patch_in (folder.get())));
    const auto embedded = without_object_ids (embedded_tree());
    ASSERT_TRUE (written.isValid());
    ASSERT_TRUE (embedded.isValid()) << "no embedded default patch";
    EXPECT_TRUE (written.isEquivalentTo (embedded))
        << "the embedded default patch is out of date; renew it with\n"
           "    build/gravok_make_factory_patch /tmp/factory && cp \"/tmp/factory/FACTORY/THE GRAVOK.gravok\" "
           "the_plugin/resources/factory_default_patch.gravok";
}

TEST_F (FactoryPatchTest, WithoutAUsableFactoryFileANewInstancePlaysTheEmbeddedPatch)
{
    const auto file = TheModel::get_factory_default_patch();
    const struct
    {
        const char* what;
        std::function<void()> arrange;
    } rows[] = {
        { "no factory folder at all", [] { UserFolders::data_home().getChildFile ("Tolvane").deleteRecursively(); } },
        { "a factory file that is no patch", [&] { file.getParentDirectory().createDirectory(), file.replaceWithText ("not a patch"); } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        row.arrange();

        test::Instance instance;
        auto& model = instance.model();
        EXPECT_EQ (model._state->get_patch_name(), "THE GRAVOK");
        EXPECT_EQ (model.get_current_patch_filename(), juce::File()) << "the embedded patch has no file";
        EXPECT_EQ (block_ids (*model._osc1_strip), juce::StringArray ("WaveGenBlock_1"));
        EXPECT_EQ (block_ids (*model._fil_strip), juce::StringArray ("AnalogFil_1"));
        EXPECT_FALSE (model._undo_manager->canUndo());
        EXPECT_FALSE (model.is_loading_patch.load());

        const auto left = play_note (*instance.processor, 57, 0.5);
        const double level = test::db (test::rms (left, 2 * 256 + 4800, left.size()));
        EXPECT_GT (level, -32.0) << "the embedded patch barely sounds";
        EXPECT_LT (level, -18.0);
    }
}

/** A stand-in for the embedded resources whose default patch is `patch_bytes` (none when
    null); every other resource is the product's. */
struct SwappedDefaultPatch
{
    explicit SwappedDefaultPatch (const juce::MemoryBlock* bytes)
    {
        product() = BinaryResources::get_lookup();
        patch() = bytes;
        BinaryResources::set_lookup (&lookup);
    }
    ~SwappedDefaultPatch() { BinaryResources::set_lookup (product()); }

    static BinaryResources::Lookup& product()
    {
        static BinaryResources::Lookup held = nullptr;
        return held;
    }
    static const juce::MemoryBlock*& patch()
    {
        static const juce::MemoryBlock* held = nullptr;
        return held;
    }
    static const char* lookup (const char* name, int& size)
    {
        if (juce::String (name) != TheModel::embedded_default_patch)
            return product() (name, size);
        size = patch() != nullptr ? (int) patch()->getSize() : 0;
        return patch() != nullptr ? static_cast<const char*> (patch()->getData()) : nullptr;
    }
};

TEST_F (FactoryPatchTest, ABrokenEmbeddedPatchIsOneLogLineAndASilentWorkingInstance)
{
    juce::MemoryBlock junk (4096);
    juce::Random (11).fillBitsRandomly (junk.getData(), junk.getSize());
    juce::MemoryOutputStream no_parts;
    juce::ValueTree ("Kelb_Plugin").writeToStream (no_parts);

    const struct
    {
        const char* what;
        juce::MemoryBlock bytes;
        bool present;
    } rows[] = {
        { "random bytes", junk, true },
        { "a tree without parts", no_parts.getMemoryBlock(), true },
        { "missing", {}, false },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        UserFolders::data_home().getChildFile ("Tolvane").deleteRecursively();
        const SwappedDefaultPatch swapped (row.present ? &row.bytes : nullptr);
        const test::LogCapture log;

        test::Instance instance;
        auto& model = instance.model();

        // One line says what went wrong; no load starts, so no load complains after it.
        const auto texts = log.texts();
        juce::StringArray about_it;
        for (const auto& text : texts)
            if (text.contains ("embedded default patch") || text.containsIgnoreCase ("load plugin state"))
                about_it.add (text);
        ASSERT_EQ (about_it.size(), 1) << texts.joinIntoString ("\n");
        EXPECT_TRUE (about_it[0].startsWith ("ERROR - The embedded default patch can't be loaded (")) << about_it[0];

        EXPECT_FALSE (model.is_loading_patch.load());
        EXPECT_FALSE (model._undo_manager->canUndo());
        EXPECT_TRUE (block_ids (*model._osc1_strip).isEmpty());

        // Silent, and still an instance: it renders, saves its state and takes a patch.
        const auto left = play_note (*instance.processor, 57, 0.3);
        EXPECT_TRUE (test::all_finite (left));
        EXPECT_LT (test::peak (left), 1e-6f);
        juce::MemoryBlock state;
        instance.processor->getStateInformation (state);
        EXPECT_GT (state.getSize(), 0u);
        ASSERT_TRUE (FactoryPatch::write_default_patch (TheVST::get_plugin_factory_dir()));
        EXPECT_TRUE (model.set_plugin_state_from_file (TheModel::get_factory_default_patch(), false));
        EXPECT_EQ (block_ids (*model._osc1_strip), juce::StringArray ("WaveGenBlock_1"));
    }
}

} // namespace
} // namespace tlvn
