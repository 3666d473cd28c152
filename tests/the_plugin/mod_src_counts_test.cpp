/*
 * Checks the two counters of EXP and MAC sources that follow children being added to and removed
 * from a strip's value tree. A small receiver holds the counters and is connected to a fixture's
 * state; the tests then edit the strip or load a state and compare the counters with the logged
 * errors. Errors come in two kinds, lines marked with the instance number and process-wide static
 * ones, and are checked apart. The receiver has to be connected before the strip changes, and a
 * log capture is opened after the setup so that it sees just the step under test.
 */
#include "core/signal.h"
#include "state/checked_tree_reader.h"
#include "state/ids.h"
#include "support/log_capture.h"
#include "support/state_fixture.h"
#include "support/test_environment.h"
#include "the_plugin/the_model_state_hooks.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace tlvn
{
namespace mod_src_counts_test
{

constexpr int instance = 11;

// The counts as the model keeps them, connected to a state owner whose source strip is a part.
struct Counts : Receiver, Logging
{
    explicit Counts (TheState& state)
        : Logging (instance)
    {
        TheModelStateHooks::connect_source_counts (*this, state, *this, num_exp, num_mac);
    }
    // Unlinks while the two counters still exist, as the connection made in the constructor writes
    // to them.
    ~Counts() override { unlink_from_all(); }

    int num_exp = 0;
    int num_mac = 0;
};

// Index 0 leaves the property unset, so a source with an explicit index of 0 can't be made here.
juce::ValueTree source (const char* type, int index = 0)
{
    juce::ValueTree tree (type);
    if (index != 0)
        tree.setProperty (ID::MOD_SRC_INDEX, index, nullptr);
    return tree;
}

// The error lines of the test's instance.
juce::StringArray instance_errors (const test::LogCapture& log)
{
    // With instance 11 the marker is "(11) ERROR - "; a line is cut to what stands between it and
    // the error tail, so the tests compare bare messages.
    const juce::String marker = "(" + juce::String (instance) + ") ERROR - ";
    juce::StringArray texts;
    for (const auto& line : log.new_lines())
        if (line.contains (marker))
            texts.add (line.fromFirstOccurrenceOf (marker, false, false).upToLastOccurrenceOf (TheLog::error_tail, false, false));
    return texts;
}

TEST (ModSrcCounts, AddedAndRemovedSourcesAreCountedAndBadOnesLogged)
{
    struct Case
    {
        const char* name;
        // The strip comes by value, but a juce::ValueTree is a handle to shared data, so the edits
        // reach the fixture's strip.
        std::function<void (juce::ValueTree strip, Counts&)> act;
        int num_exp, num_mac;
        juce::StringArray errors;
        juce::StringArray static_errors;
    };

    const auto add = [] (std::initializer_list<juce::ValueTree> list)
    {
        // The trees are built once and a tree can have one parent only, so such an action suits a
        // single run.
        return [trees = std::vector<juce::ValueTree> (list)] (juce::ValueTree strip, Counts&)
        {
            for (const auto& t : trees)
                strip.appendChild (t, nullptr);
        };
    };

    const Case cases[] = {
        { "three expression sources pass silently",
          add ({ source ("EXP", 1), source ("EXP", 2), source ("EXP", 3) }), 3, 0, {}, {} },
        { "a fourth is refused in the log and not counted",
          add ({ source ("EXP", 1), source ("EXP", 2), source ("EXP", 3), source ("EXP", 1) }), 3, 0,
          { "Mod src EXP gets added ... but there are already 3" }, {} },
        { "a macro without an index takes the new count as its index",
          [] (juce::ValueTree strip, Counts& c)
          {
              // Starts the count at 1 without a tree: the added macro makes it 2, and index 2 is
              // in range, so nothing is logged.
              c.num_mac = 1;
              strip.appendChild (source ("MAC"), nullptr);
          },
          0, 2, {}, {} },
        { "four macros without an index pass, a fifth is over the limit",
          add ({ source ("MAC"), source ("MAC"), source ("MAC"), source ("MAC"), source ("MAC") }), 0, 4,
          { "Mod src MAC gets added ... but there are already 4" }, {} },
        { "an index outside the range is logged but counted",
          add ({ source ("EXP", 5), source ("MAC", -2) }), 1, 1,
          { "EXP tree added with invalid Mod_Src_Idx=5", "MAC tree added with invalid Mod_Src_Idx=-2" }, {} },
        { "other trees count nothing",
          add ({ juce::ValueTree ("LFO"), juce::ValueTree ("EXPX") }), 0, 0, {}, {} },
        { "sources removed and added again count down and up",
          [] (juce::ValueTree strip, Counts&)
          {
              strip.appendChild (source ("EXP", 1), nullptr);
              strip.appendChild (source ("MAC", 1), nullptr);
              // The counts go 1, 0, 1 for both kinds; without the count down they would end at 2.
              strip.removeAllChildren (nullptr);
              strip.appendChild (source ("EXP", 1), nullptr);
              strip.appendChild (source ("MAC", 1), nullptr);
          },
          1, 1, {}, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        test::StateFixture fixture;
        // Declared after the fixture, so it is destroyed first and unlinks while the state is
        // still alive.
        Counts counts (fixture.state());
        auto strip = fixture.strip.tree;
        strip.removeAllChildren (nullptr); // the part's own default child counts as nothing

        test::LogCapture log;
        c.act (strip, counts);

        EXPECT_EQ (counts.num_exp, c.num_exp);
        EXPECT_EQ (counts.num_mac, c.num_mac);
        EXPECT_EQ (instance_errors (log), c.errors);
        EXPECT_EQ (log.static_errors(), c.static_errors);
    }
}

TEST (ModSrcCounts, RemovalsPastZeroAreLoggedProcessWideAndTheTreeStaysAsItIs)
{
    test::StateFixture fixture;
    Counts counts (fixture.state());
    auto strip = fixture.strip.tree;
    strip.removeAllChildren (nullptr);
    strip.appendChild (source ("EXP", 9), nullptr);
    strip.appendChild (source ("MAC", 1), nullptr);
    ASSERT_EQ (strip.getNumChildren(), 2);
    EXPECT_EQ (int (strip.getChild (0)[ID::MOD_SRC_INDEX]), 9) << "a bad index is only logged, the tree stays";

    // The strip still holds both sources, so removing them takes the zeroed counts to -1; they are
    // not held at 0.
    counts.num_exp = 0;
    counts.num_mac = 0;
    test::LogCapture log;
    strip.removeAllChildren (nullptr);

    EXPECT_EQ (counts.num_exp, -1);
    EXPECT_EQ (counts.num_mac, -1);
    // The macro's line comes first because removeAllChildren takes children off from the end.
    EXPECT_EQ (log.static_errors(), juce::StringArray ({ "ModSrc Mac gets removed, but there is no more Macs!?",
                                                         "ModSrc Exp gets removed, but there is no more Exp!?" }));

    // A later add counts from there: back to 0, which is no valid index.
    test::LogCapture later;
    strip.appendChild (source ("EXP"), nullptr);
    EXPECT_EQ (counts.num_exp, 0);
    EXPECT_EQ (instance_errors (later), juce::StringArray ("EXP tree added with invalid Mod_Src_Idx=0"));
}

TEST (ModSrcCounts, LoadingAPresetWithTwoExpressionSourcesOverOneEndsAtTwo)
{
    test::StateFixture fixture;
    Counts counts (fixture.state());
    auto strip = fixture.strip.tree;
    strip.removeAllChildren (nullptr);
    strip.appendChild (source ("EXP", 1), nullptr);
    ASSERT_EQ (counts.num_exp, 1);

    juce::MemoryBlock blob;
    fixture.state().get_plugin_state (blob, false);
    juce::String why;
    // Reading the blob back gives a tree separate from the live one, so the edits below leave the
    // counts alone until the load.
    auto stored = CheckedTreeReader::read (blob.getData(), blob.getSize(), why);
    auto stored_strip = stored.getChildWithName (ID::PARTS).getChildWithName (ID::MOD_SRC_TREE);
    stored_strip.removeAllChildren (nullptr);
    stored_strip.appendChild (source ("EXP", 1), nullptr);
    stored_strip.appendChild (source ("EXP", 2), nullptr);

    test::LogCapture log;
    fixture.state().set_plugin_state (stored, "switch sound", {}, false);
    // The live strip held one source before; counting the two loaded ones without taking that one
    // off would give 3.
    EXPECT_EQ (counts.num_exp, 2);
    EXPECT_EQ (counts.num_mac, 0);
    EXPECT_TRUE (instance_errors (log).isEmpty());
    EXPECT_TRUE (log.static_errors().isEmpty());
    // Keeps the message loop going past the settling time while the fixture and the counts still
    // exist.
    test::run_message_loop_for (TheState::load_settling_ms + 50);
}

} // namespace
} // namespace tlvn
