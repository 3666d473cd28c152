// States with gaps, as foreign, older or hand-made files bring them: parameter values that are
// not numbers, and parts that are missing altogether.

#include "presets/preset_fixtures.h"
#include "state/checked_tree_reader.h"
#include "state/ids.h"
#include "support/instance_fixture.h"
#include "support/log_capture.h"
#include "support/test_environment.h"

#include <gtest/gtest.h>

namespace tlvn::test_partial_state
{

// Puts damaged preset files through a real load and checks what the instance holds afterwards.
// Both tests follow one path: a writer instance saves its state, the helpers read that file back
// as a tree, the test edits the tree and writes it out again, and a separate loader instance loads
// the result. Keeping writer and loader apart means that what the loader ends up with comes from
// the file or from its own defaults. The factory default patch has to be written before the first
// instance is made, as instances start from it.
juce::ValueTree read_tree (const juce::File& file)
{
    juce::MemoryBlock data;
    // EXPECT rather than ASSERT, as gtest's ASSERT macros return without a value and so need a
    // void function.
    EXPECT_TRUE (file.loadFileAsData (data));
    juce::String why;
    auto tree = CheckedTreeReader::read (data.getData(), data.getSize(), why);
    EXPECT_TRUE (tree.isValid()) << why;
    return tree;
}

// The instance's state as it saves it to a file, read back.
juce::ValueTree saved_state (TheModel& model, const juce::File& file)
{
    EXPECT_TRUE (model._state->save_state_as_file (file, false));
    return read_tree (file);
}

// Only ranged parameters carry the id compared here, hence the cast. Gives nullptr for an unknown
// id, so a caller checks the result once before relying on it.
juce::RangedAudioParameter* host_parameter (TheProcessor& processor, const juce::String& id)
{
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
            ranged != nullptr && ranged->getParameterID() == id)
            return ranged;
    return nullptr;
}

TEST (PartialState, ParameterValuesThatAreNotNumbersKeepTheirDefaults)
{
    test::write_factory_default_patch();
    test::TempFolder folder;
    test::Instance writer;
    auto tree = saved_state (writer.model(), folder.file ("full.gravok"));

    // Every stored value unreadable in one of several ways, but the first, a number as text.
    juce::Array<juce::var> list;
    list.add (1);
    list.add (2);
    const juce::var unreadable[] { "abc", list, "", "0.5 dB", juce::var() };

    test::Instance loader;
    juce::String first_id;
    float first_value = 0.0f;
    int k = 0;
    // A ValueTree is a handle to shared data, so edits through this by-value node change the tree
    // itself.
    for (auto node : tree)
    {
        if (! node.hasType (ID::APVTS_PARAM))
            continue;

        if (first_id.isEmpty())
        {
            first_id = node[ID::PARAM_ID].toString();
            auto* parameter = host_parameter (*loader.processor, first_id);
            ASSERT_NE (parameter, nullptr) << first_id;
            // Stored in the parameter's own units, not as 0 to 1: for a linear range of 0 to 10
            // the text would be "2.500000000".
            first_value = parameter->convertFrom0to1 (0.25f);
            node.setProperty (ID::VALUE, juce::String (first_value, 9), nullptr);
            continue;
        }

        // Cycles through the five kinds: k = 0 writes "abc", k = 3 writes "0.5 dB", k = 4 removes
        // the property, k = 5 starts over.
        const auto& value = unreadable[k++ % std::size (unreadable)];
        if (value.isVoid())
            node.removeProperty (ID::VALUE, nullptr);
        else
            node.setProperty (ID::VALUE, value, nullptr);
    }
    // k counts the spoiled parameters without the first one, so passing means each kind was used
    // at least twenty times.
    ASSERT_GT (k, 100);
    const auto file = test::write_tree (folder.file ("unreadable.gravok"), tree);

    // Moved off their defaults first: the load must bring the defaults back, not 0.
    for (auto* parameter : loader.processor->getParameters())
        parameter->setValueNotifyingHost (parameter->getDefaultValue() > 0.5f ? 0.0f : 1.0f);

    const test::LogCapture log;
    ASSERT_TRUE (loader.model().set_plugin_state_from_file (file, false));

    // Counted so that the loop cannot pass by skipping everything.
    int num_checked = 0;
    for (auto* parameter : loader.processor->getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr || ranged->getParameterID() == "byps" || ranged->getParameterID() == first_id)
            continue;
        EXPECT_NEAR (ranged->getValue(), ranged->getDefaultValue(), 1e-6f) << ranged->getParameterID();
        ++num_checked;
    }
    EXPECT_GT (num_checked, 100);
    // The tolerance is relative above 1 and absolute below it: 0.2 for a value of 200, 0.001 for
    // 0.3.
    EXPECT_NEAR (host_parameter (*loader.processor, first_id)
                     ->convertFrom0to1 (host_parameter (*loader.processor, first_id)->getValue()),
                 first_value, 1e-3f * std::max (1.0f, std::abs (first_value)));

    int lines = 0;
    for (const auto& line : log.new_lines())
        lines += line.contains ("not numbers") ? 1 : 0;
    // One line for the whole load, however many values were unreadable.
    EXPECT_EQ (lines, 1);
}

// A state without its source strip or its MIDI chain plays as a whole one does, and saving it
// twice gives one state.
TEST (PartialState, AnAbsentPartLoadsAsTheInstanceMakesIt)
{
    // Instances start from the factory patch, as the product's do.
    test::write_factory_default_patch();
    test::TempFolder folder;
    test::Instance writer;
    const auto full = saved_state (writer.model(), folder.file ("full.gravok"));
    const auto full_parts = full.getChildWithName (ID::PARTS);

    const struct
    {
        const char* name;
        juce::StringArray absent;
    } cases[] {
        { "no mod_strip", { "mod_strip" } },
        { "no midi", { "midi" } },
        { "neither, nor the modulations", { "mod_strip", "midi", "MODS" } },
    };

    for (const auto& c : cases)
    {
        // A deep copy, so removing parts leaves full_parts intact as the reference for every case.
        auto partial = full.createCopy();
        auto parts = partial.getChildWithName (ID::PARTS);
        for (const auto& id : c.absent)
        {
            // Without this check a misspelt id would remove nothing and the case would pass on a
            // whole state.
            ASSERT_TRUE (parts.getChildWithName (id).isValid()) << id;
            parts.removeChild (parts.getChildWithName (id), nullptr);
        }
        const auto file = test::write_tree (folder.file ("partial.gravok"), partial);

        test::Instance loader;
        ASSERT_TRUE (loader.model().set_plugin_state_from_file (file, false)) << c.name;

        // Looked at before anything is saved, so the parts must already be there in the running
        // instance.
        const auto live = loader.model()._state->get_parts_tree();
        EXPECT_TRUE (live.getChildWithName ("mod_strip").getChildWithName (ID::MAIN_ADSR_TYPE_ID).isValid()) << c.name;
        EXPECT_EQ (live.getChildWithName ("mod_strip").getNumChildren(),
                   full_parts.getChildWithName ("mod_strip").getNumChildren())
            << c.name;
        EXPECT_EQ (live.getChildWithName ("midi").getNumChildren(),
                   full_parts.getChildWithName ("midi").getNumChildren())
            << c.name;

        // The first save and the save after loading it hold the same parts.
        const auto first = saved_state (loader.model(), folder.file ("first.gravok")).getChildWithName (ID::PARTS);
        // Loaded into the same instance, so children added to a part instead of replacing the old
        // ones would show up as a difference in the second save.
        ASSERT_TRUE (loader.model().set_plugin_state_from_file (folder.file ("first.gravok"), false)) << c.name;
        const auto second = saved_state (loader.model(), folder.file ("second.gravok")).getChildWithName (ID::PARTS);
        for (const auto* id : { "mod_strip", "midi", "MODS" })
            EXPECT_TRUE (first.getChildWithName (id).isEquivalentTo (second.getChildWithName (id)))
                << c.name << ": " << id << "\n"
                << first.getChildWithName (id).toXmlString() << "\n"
                << second.getChildWithName (id).toXmlString();
    }
}

} // namespace tlvn::test_partial_state
