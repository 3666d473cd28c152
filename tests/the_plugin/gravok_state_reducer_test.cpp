/*
 * Feeds small hand-built state trees to GravokStateReducer and checks both things it yields: the
 * reduced tree and the report lines it adds on the way. Free functions build the nodes, and
 * state_with joins them into a root. The fixture's reduce runs the reducer against a fake block
 * registry, the model's parameter registry and a set of source templates. The results are then
 * read back as lists of types, ids and report lines, so order counts in most comparisons. The last
 * two tests leave that path: one goes through the hook installed on the state owner, the other
 * asks the part id filter directly.
 */
#include "modulation/mod_src_registry.h"
#include "state/ids.h"
#include "support/fake_block_registry.h"
#include "support/log_capture.h"
#include "support/model_fixture.h"
#include "the_plugin/empty_sample.h"
#include "the_plugin/gravok_state_reducer.h"
#include "the_plugin/the_model_state_hooks.h"

#include <gtest/gtest.h>

#include <functional>

namespace tlvn
{
namespace gravok_state_reducer_test
{

using Props = std::initializer_list<std::pair<const char*, juce::var>>;

// A juce::ValueTree is a handle to a shared node, and a node has one parent at a time. The
// children passed in are attached themselves, not copied, so a tree given to one parent must not
// be handed to a second.
juce::ValueTree node (const juce::String& type, Props props = {}, std::initializer_list<juce::ValueTree> children = {})
{
    // The braces matter: with parentheses this line would declare a function that takes an
    // Identifier.
    juce::ValueTree tree { juce::Identifier (type) };
    for (const auto& [key, value] : props)
        tree.setProperty (key, value, nullptr);
    for (const auto& child : children)
        tree.appendChild (child, nullptr);
    return tree;
}

// The type id is the text before the first underscore: "Gain_1" gives BLOCK_IID "Gain_1" and
// BLOCK_TID "Gain". An iid without an underscore becomes its own type id.
juce::ValueTree block (const juce::String& iid)
{
    return node ("BLOCK_VT", { { "BLOCK_IID", iid }, { "BLOCK_TID", iid.upToFirstOccurrenceOf ("_", false, false) } });
}

// Leaving out the index gives a source with no MOD_SRC_INDEX property at all, which differs from a
// stored 0. The main envelope and the "noindex" case rely on this.
juce::ValueTree source (const juce::String& kind, const juce::String& object_id, juce::var index = {},
                        std::initializer_list<juce::ValueTree> children = {})
{
    auto tree = node (kind, { { "object_id", object_id } }, children);
    if (! index.isVoid())
        tree.setProperty ("MOD_SRC_INDEX", index, nullptr);
    return tree;
}

// The two ids are what the reducer's choice turns on in these tests; type_id and value are fixed
// filler.
juce::ValueTree mod (const juce::String& from, const juce::String& to)
{
    return node ("MOD", { { "mod_src_uuid", from }, { "mod_dest_uuid", to }, { "type_id", "amt" }, { "value", 0.5 } });
}

// The object_id is the name by which a modulation can target this parameter.
juce::ValueTree dyn_param (const juce::String& object_id)
{
    return node ("DYN_PARAM", { { "object_id", object_id }, { "type_id", "cfo_rate" } });
}

// The ten sources this product holds, as a complete stored strip has them.
juce::ValueTree complete_strip (std::initializer_list<juce::ValueTree> more = {})
{
    // The order is the one the reducer gives its result, and tests count on it: position 3 is
    // "CFO_1", which the dynamic parameter test takes out and replaces. Extra sources go after
    // these ten.
    auto strip = node ("mod_strip", {},
                       { source ("MAIN_ADSR", "5f0c"), source ("ADSR", "a1a1", 1), source ("ADSR", "a2a2", 2),
                         source ("CFO", "CFO_1", 1), source ("CFO", "CFO_2", 2), source ("CFO", "CFO_3", 3),
                         source ("KEYTRACK", "k1k1", 1), source ("EXP", "EXP_1", 1), source ("EXP", "EXP_2", 2),
                         source ("EXP", "EXP_3", 3) });
    for (const auto& extra : more)
        strip.appendChild (extra, nullptr);
    return strip;
}

juce::ValueTree state_with (std::initializer_list<juce::ValueTree> parts)
{
    // The PARAM node and the version lie outside PARTS, so a test can see that they pass through
    // unchanged.
    return node (
        "Kelb_Plugin", { { "version", 3 } },
        { node ("PARAM", { { "id", "vol" }, { "value", -6.0 } }), node ("PARTS", { { "dirty", false } }, parts) });
}

juce::StringArray types_of (const juce::ValueTree& tree)
{
    juce::StringArray types;
    for (const auto& child : tree)
        types.add (child.getType().toString());
    return types;
}

// A child without the property adds an empty text, so the list keeps one entry per child and
// positions in it match child positions.
juce::StringArray texts_of (const juce::ValueTree& tree, const juce::Identifier& property)
{
    juce::StringArray texts;
    for (const auto& child : tree)
        texts.add (child[property].toString());
    return texts;
}

class GravokStateReducerTest : public ::testing::Test
{
protected:
    GravokStateReducerTest()
    {
        // The provider is set through a static call and outlives this object, which is why the
        // destructor puts an empty one back. The marker text lets a test recognise a slot that was
        // reset.
        EmptySample::set_provider ([] { return juce::var ("EMPTY SLOT"); });

        // Templates with a node below, to show that fresh sources get fresh ids throughout.
        for (const auto* kind : { "MAIN_ADSR", "EXP", "CFO", "KEYTRACK", "ADSR" })
            mod_srcs.register_kind (kind, { source (kind, "template", 1, { dyn_param ("template param") }), kind });
    }

    ~GravokStateReducerTest() override { EmptySample::set_provider ({}); }

    // Clears the report first, so after two calls it holds the lines of the second one alone. Code
    // that calls _reduce_state directly has to clear it itself.
    juce::ValueTree reduce (const juce::ValueTree& state)
    {
        report.clear();
        return GravokStateReducer::_reduce_state (state, blocks, *model.registry, mod_srcs, report);
    }

    // Finds the first part of that type. A dropped part comes back as an invalid tree, which
    // callers test with isValid or read as having no children.
    static juce::ValueTree part (const juce::ValueTree& result, const juce::String& type)
    {
        return result.getChildWithName (ID::PARTS).getChildWithName (type);
    }

    test::ModelFixture model;
    // The blocks that count as available. "Ghost_1" and "Nope_1" are left out on purpose, so the
    // tests can use them as blocks the product lacks.
    test::FakeBlockRegistry blocks { { "Gain_1", "Gain_2", "Gain_3", "Gain_4", "Gain_5", "Lowpass_1", "Arp_7" } };
    ModSrcRegistry mod_srcs;
    juce::StringArray report;
    // The initialiser reads model, so this member must stay declared after it. It serves as a
    // modulation target that exists.
    const juce::String host_param = model.registry->get_all_host_param_ids()[0];
};

TEST_F (GravokStateReducerTest, ReducesEachKindOfPart)
{
    struct Case
    {
        const char* name;
        juce::ValueTree input_part;
        // Gets the part after reduction, invalid if it was dropped, and the whole report of that
        // run.
        std::function<void (const juce::ValueTree& reduced, const juce::StringArray& report)> check;
    };

    const std::vector<Case> cases {
        { "a second oscillator chain is dropped", node ("osc2", {}, { block ("Gain_1") }),
          [] (const auto& reduced, const auto& r)
          {
              EXPECT_FALSE (reduced.isValid());
              EXPECT_TRUE (r.contains ("Ignored partosc2"));
          } },
        { "five effect blocks become three",
          node ("fx1", { { "on", true } },
                { block ("Gain_1"), block ("Ghost_1"), block ("Gain_2"), block ("Gain_3"), block ("Gain_4"),
                  block ("Gain_5"), block ("Gain_5") }),
          [] (const auto& reduced, const auto& r)
          {
              // Seven blocks go in. Gain_1, Gain_2 and Gain_3 fill the three places; Ghost_1,
              // though second in the chain, is refused before it is counted.
              EXPECT_EQ (texts_of (reduced, "BLOCK_IID"), juce::StringArray ({ "Gain_1", "Gain_2", "Gain_3" }))
                  << "a block the product lacks takes no place";
              EXPECT_TRUE (reduced["on"]);
              // Gain_5 is in the chain twice but reported once, unlike a refused part, which is
              // named each time.
              EXPECT_EQ (r, juce::StringArray ({ "Ignored non-available block: Ghost_1",
                                                 "Ignored block as there are too many:Gain_4",
                                                 "Ignored block as there are too many:Gain_5" }));
          } },
        { "an envelope strip loses its blocks",
          node ("adsr1", { { "colour", 3 } }, { block ("Gain_1"), block ("Gain_2") }),
          [] (const auto& reduced, const auto& r)
          {
              // An envelope strip has room for no blocks, so even available ones go, while the
              // strip's own properties stay.
              EXPECT_EQ (reduced.getNumChildren(), 0);
              EXPECT_EQ (reduced["colour"], juce::var (3));
              EXPECT_EQ (r, juce::StringArray ({ "Ignored block as there are too many:Gain_1",
                                                 "Ignored block as there are too many:Gain_2" }));
          } },
        { "the MIDI chain is rebuilt", node ("midi", { { "on", 1 } }, { block ("Arp_7"), block ("Gain_1") }),
          [] (const auto& reduced, const auto& r)
          {
              const juce::StringArray ids { "MidiChords_1", "MidiArp_1", "MidiScale_1", "MidiTransposer_1" };
              const juce::StringArray names { "CHORD", "ARP", "SCALE", "TRANS" };
              const juce::StringArray short_names { "Chord", "ARP", "Scale", "Trans" };
              // The count is asserted before the loop reads children by position. Arp_7 is an
              // available block, yet it gives way to the fixed four as well.
              ASSERT_EQ (reduced.getNumChildren(), 4);
              for (int i = 0; i < 4; ++i)
              {
                  const auto b = reduced.getChild (i);
                  EXPECT_EQ (b.getType().toString(), "BLOCK_VT");
                  // The order of the properties is checked too: INSTANCE has to be written first.
                  EXPECT_EQ (b.getPropertyName (0).toString(), "INSTANCE");
                  // Compares type as well as value, so the text "1" or a 1.0 would fail.
                  EXPECT_TRUE (b["INSTANCE"].equalsWithSameType (1));
                  EXPECT_EQ (b["BLOCK_IID"].toString(), ids[i]);
                  // For these four the type id is the whole instance id, suffix included, unlike
                  // what block() builds.
                  EXPECT_EQ (b["BLOCK_TID"].toString(), ids[i]);
                  EXPECT_EQ (b["BLOCK_NAME"].toString(), names[i]);
                  EXPECT_EQ (b["SHORT_NAME"].toString(), short_names[i]);
              }
              EXPECT_EQ (reduced["on"], juce::var (1));
              // One line stands for the whole rebuild; the two blocks it displaced are not named.
              EXPECT_EQ (r, juce::StringArray ("Ensure MidiChords, Arp, Scale and Transposer are in place"));
          } },
        { "the second sample slot is reset",
          node ("KELB_SPECIFIC_STATE",
                { { "NMFSET_1", "my sample" }, { "NMFSET_2", "other sample" }, { "AUTHOR_NAME", "Ada" } }),
          [] (const auto& reduced, const auto& r)
          {
              EXPECT_EQ (reduced["NMFSET_2"], juce::var ("EMPTY SLOT"));
              EXPECT_EQ (reduced["NMFSET_1"], juce::var ("my sample"));
              EXPECT_EQ (reduced["AUTHOR_NAME"], juce::var ("Ada"));
              // The reset of the second slot leaves no line in the report.
              EXPECT_TRUE (r.isEmpty());
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The osc1 chain is a bystander in each case: it has to come through whole whatever
        // happens to the part under test.
        const auto input = state_with ({ node ("osc1", {}, { block ("Lowpass_1") }), c.input_part });
        // A deep copy is needed here. A plain copy of the handle would share the input's nodes and
        // change along with them, so the comparison below could never fail.
        const auto kept_input = input.createCopy();

        const auto result = reduce (input);

        EXPECT_TRUE (input.isEquivalentTo (kept_input)) << "the input is not changed";
        EXPECT_EQ (types_of (result), juce::StringArray ({ "PARAM", "PARTS" }));
        EXPECT_EQ (result["version"], juce::var (3));
        EXPECT_EQ (result.getChild (0)["id"], juce::var ("vol"));
        EXPECT_EQ (texts_of (part (result, "osc1"), "BLOCK_IID"), juce::StringArray ("Lowpass_1"));
        c.check (part (result, c.input_part.getType().toString()), report);
    }
}

TEST_F (GravokStateReducerTest, KeepsTheTenSourcesAndTheModulationsWhoseSourceAndTargetSurvive)
{
    struct Case
    {
        const char* name;
        juce::ValueTree strip;
        std::vector<std::pair<juce::String, juce::String>> modulations; // source, target
        juce::StringArray kept;                                         // "source>target"
        juce::StringArray reported;                                     // besides the sources' own lines
    };

    const juce::String p = host_param;
    // The stored strip of this case holds one ADSR with this id and index 2. It has to be matched
    // by its index and keep its id, so that a modulation from it still finds it.
    const juce::String uuid = "0a1b2c3d4e5f60718293a4b5c6d7e8f9";
    const auto strip_with_lfo_params = []
    {
        // CFO_5 lies beyond the three kept CFO sources, so "lfo5 rate" vanishes with it, while
        // "lfo1 rate" stays a valid target under CFO_1.
        auto strip = complete_strip ({ source ("CFO", "CFO_5", 5, { dyn_param ("lfo5 rate") }) });
        // The lookup returns a handle to the node inside strip, so the append changes strip
        // itself.
        strip.getChildWithProperty ("object_id", "CFO_1").appendChild (dyn_param ("lfo1 rate"), nullptr);
        return strip;
    };

    // A modulation needs both ends. A lost source is reported as "Ignored modulation from" plus
    // its id, a lost target as "Ignored modulation of param" plus its id. The texts are joined
    // without a space, and an empty source id leaves the bare prefix.
    const std::vector<Case> cases {
        { "a fourth LFO goes with its modulations",
          complete_strip ({ source ("CFO", "CFO_4", 4) }),
          { { "CFO_4", p }, { "CFO_2", p } },
          { "CFO_2>" + p },
          { "Ignored modulation fromCFO_4" } },
        { "an envelope by its index",
          node ("mod_strip", {}, { source ("ADSR", uuid, 2) }),
          { { uuid, p }, { uuid, "gone" } },
          { uuid + ">" + p },
          { "Ignored modulation of paramgone" } },
        { "an envelope without an index goes with its modulations",
          complete_strip ({ source ("ADSR", "noindex") }),
          { { "noindex", p }, { "a1a1", p } },
          { "a1a1>" + p },
          { "Ignored modulation fromnoindex" } },
        { "a fourth expression source goes with its modulations",
          complete_strip ({ source ("EXP", "EXP_4", 4) }),
          { { "EXP_4", p }, { "EXP_3", p }, { "EXP_9", p } },
          { "EXP_3>" + p },
          { "Ignored modulation fromEXP_4", "Ignored modulation fromEXP_9" } },
        { "sources the product does not have",
          complete_strip ({ source ("MATH", "MATH_1", 1) }),
          { { "MATH_1", p }, { "5f0c", p }, { "k1k1", p }, { "", p } },
          { "5f0c>" + p, "k1k1>" + p },
          { "Ignored modulation fromMATH_1", "Ignored modulation from" } },
        { "into the dynamic parameters of the stored sources",
          strip_with_lfo_params(),
          { { "EXP_1", "lfo1 rate" }, { "EXP_1", "lfo5 rate" } },
          { "EXP_1>lfo1 rate" },
          { "Ignored modulation of paramlfo5 rate" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto modulations = node ("MODS");
        for (const auto& [from, to] : c.modulations)
            modulations.appendChild (mod (from, to), nullptr);

        // MODS stands before mod_strip here and after it in the dynamic parameter test. The
        // outcome must not depend on that order, although the modulations can be judged only
        // against the sources that remain.
        const auto result = reduce (state_with ({ modulations, c.strip }));

        juce::StringArray kept;
        for (const auto& m : part (result, "MODS"))
            kept.add (m["mod_src_uuid"].toString() + ">" + m["mod_dest_uuid"].toString());
        EXPECT_EQ (kept, c.kept);
        // Looks for single lines rather than comparing the whole report, which also holds a line
        // for each source copied or created.
        for (const auto& text : c.reported)
            EXPECT_TRUE (report.contains (text)) << text << " in " << report.joinIntoString (", ");

        // The strip ends up with the same ten kinds in the same order whether sources were
        // surplus, unknown or absent.
        EXPECT_EQ (
            types_of (part (result, "mod_strip")),
            juce::StringArray ({ "MAIN_ADSR", "ADSR", "ADSR", "CFO", "CFO", "CFO", "KEYTRACK", "EXP", "EXP", "EXP" }));
    }
}

TEST_F (GravokStateReducerTest, CopiesWhatTheStripHasAndCreatesWhatItLacks)
{
    // Stored out of order and with gaps: the keytrack comes first and carries index 2, ADSR has
    // only its second, CFO only its first, EXP none, and there are two main envelopes.
    const auto strip = node ("mod_strip", { { "selected", 2 } },
                             { source ("KEYTRACK", "kt", 2), source ("ADSR", "second", 2), source ("CFO", "CFO_1", 1),
                               source ("MAIN_ADSR", "main"), source ("MAIN_ADSR", "another main") });

    const auto result = reduce (state_with ({ strip }));
    const auto sources = part (result, "mod_strip");

    EXPECT_EQ (sources["selected"], juce::var (2));
    // Of the two main envelopes the first stored one wins. Positions in the result are 0 main, 1
    // and 2 ADSR, 3 to 5 CFO, 6 keytrack, 7 to 9 EXP.
    EXPECT_EQ (texts_of (sources, "object_id")[0], "main");
    EXPECT_EQ (texts_of (sources, "object_id")[2], "second");
    EXPECT_EQ (texts_of (sources, "object_id")[3], "CFO_1");
    EXPECT_EQ (texts_of (sources, "object_id")[6], "kt") << "the keytrack, whatever its index";
    // The lines follow the order of the result, not of the stored strip, and the surplus main
    // envelope gets none.
    EXPECT_EQ (report, juce::StringArray ({ "Copy from preset:MAIN_ADSR", "Create missing:ADSR_1",
                                            "Copy from preset:ADSR_2", "Copy from preset:CFO_1", "Create missing:CFO_2",
                                            "Create missing:CFO_3", "Copy keytrack from preset.",
                                            "Create missing:EXP_1", "Create missing:EXP_2", "Create missing:EXP_3" }));

    // A created source is a copy of its kind's template with new ids throughout.
    const auto fresh_lfo = sources.getChild (4);
    EXPECT_EQ (fresh_lfo.getType().toString(), "CFO");
    EXPECT_EQ (fresh_lfo.getNumChildren(), 1);
    EXPECT_NE (fresh_lfo["object_id"].toString(), "template");
    EXPECT_NE (fresh_lfo.getChild (0)["object_id"].toString(), "template param");
    // Positions 4 and 5 are both made from the one CFO template, so equal ids would make them
    // indistinguishable to a modulation.
    EXPECT_NE (fresh_lfo["object_id"], sources.getChild (5)["object_id"]);

    // A strip without any keytrack gets a fresh one; a kind without a template gets nothing.
    ModSrcRegistry no_kinds;
    // This call bypasses reduce, because it needs an empty template registry, so the old lines are
    // cleared by hand.
    report.clear();
    const auto bare = GravokStateReducer::_reduce_state (state_with ({ node ("mod_strip") }), blocks, *model.registry,
                                                         no_kinds, report);
    // The report still says "Create missing" for a source that could not be made, so that line
    // does not prove a source exists.
    EXPECT_EQ (part (bare, "mod_strip").getNumChildren(), 0);
    EXPECT_TRUE (report.contains ("Create missing:KEYTRACK_1"));
}

TEST_F (GravokStateReducerTest, CreatedSourcesTakeTheirKindsNextFreeIndexAndFixedId)
{
    // The strip lacks "CFO_2" and "ADSR_1"; a kept modulation names "CFO_2".
    const auto strip = node ("mod_strip", {},
                             { source ("MAIN_ADSR", "main"), source ("ADSR", "second", 2), source ("CFO", "CFO_1", 1),
                               source ("CFO", "CFO_3", 3), source ("KEYTRACK", "kt", 1), source ("EXP", "EXP_1", 1),
                               source ("EXP", "EXP_2", 2), source ("EXP", "EXP_3", 3) });
    // The source named here is not in the stored strip. The modulation survives only if the
    // created CFO gets the id "CFO_2" and the filter takes created sources into account.
    const auto mods = node ("MODS", {}, { mod ("CFO_2", host_param) });

    const auto result = reduce (state_with ({ mods, strip }));
    const auto sources = part (result, "mod_strip");

    struct Expected
    {
        const char* kind;
        const char* object_id; // empty: any id but the template's
        // The 0 given for the main envelope is a filler; the loop skips the index check for
        // position 0.
        int index;
    };
    const Expected expected[] = {
        { "MAIN_ADSR", "main", 0 }, { "ADSR", "", 1 },      { "ADSR", "second", 2 }, { "CFO", "CFO_1", 1 },
        { "CFO", "CFO_2", 2 },      { "CFO", "CFO_3", 3 },  { "KEYTRACK", "kt", 1 },  { "EXP", "EXP_1", 1 },
        { "EXP", "EXP_2", 2 },      { "EXP", "EXP_3", 3 },
    };

    ASSERT_EQ (sources.getNumChildren(), 10);
    for (int i = 0; i < 10; ++i)
    {
        const auto& e = expected[i];
        const auto s = sources.getChild (i);
        EXPECT_EQ (s.getType().toString(), e.kind) << i;
        if (juce::String (e.object_id).isNotEmpty())
            EXPECT_EQ (s["object_id"].toString(), e.object_id) << i;
        else
            EXPECT_NE (s["object_id"].toString(), "template") << i;
        // The fixture's templates all carry index 1, so the 2 on the created CFO shows that the
        // copy's index was overwritten. Left at 1, it would clash with CFO_1 on the next load.
        if (i != 0)
            EXPECT_EQ (int (s["MOD_SRC_INDEX"]), e.index) << i;
    }

    // The modulation now names a source of the result.
    EXPECT_EQ (part (result, "MODS").getNumChildren(), 1);

    // Loading the result again keeps the ten sources apart: reduction is a fixed point.
    const auto again = part (reduce (result), "mod_strip");
    // The created ADSR has a generated id, so it can come back with the same id only if the second
    // pass finds it by its index and copies it.
    EXPECT_EQ (texts_of (again, "object_id"), texts_of (sources, "object_id"));
}

TEST_F (GravokStateReducerTest, ASourceKeepsABoundedNumberOfDynamicParameters)
{
    constexpr int limit = GravokStateReducer::max_dyn_params_per_source;
    // With a limit of 512, p0 to p511 sit directly under the source and p512 to p551 one level
    // down in SHAPE. The limit therefore has to be counted across the source's whole subtree, not
    // per node.
    auto lfo = source ("CFO", "CFO_1", 1);
    auto shape = node ("SHAPE");
    for (int i = 0; i < limit; ++i)
        lfo.appendChild (dyn_param ("p" + juce::String (i)), nullptr);
    lfo.appendChild (node ("OTHER"), nullptr);
    // shape is still empty when it is attached; the loop below fills it through the shared handle.
    lfo.appendChild (shape, nullptr);
    for (int i = limit; i < limit + 40; ++i)
        shape.appendChild (dyn_param ("p" + juce::String (i)), nullptr);

    auto strip = complete_strip();
    // Swaps the plain CFO_1 for the crowded one in the same place, so no second source with that
    // id exists.
    strip.removeChild (3, nullptr);
    strip.addChild (lfo, 3, nullptr);
    // One target on each side of the limit: p0 is kept, while p512 is the first one dropped.
    const auto mods = node ("MODS", {}, { mod ("CFO_1", "p0"), mod ("CFO_1", "p" + juce::String (limit)) });

    test::LogCapture log;
    const auto result = reduce (state_with ({ strip, mods }));

    const auto kept = part (result, "mod_strip").getChild (3);
    ASSERT_EQ (kept["object_id"].toString(), "CFO_1");
    EXPECT_EQ (kept.getNumChildren(), limit + 2) << "other nodes stay";
    // The container node itself stays, emptied of its 40 parameters. With OTHER it makes up the
    // two extra children counted above.
    EXPECT_EQ (kept.getChildWithName ("SHAPE").getNumChildren(), 0);
    EXPECT_EQ (texts_of (part (result, "MODS"), "mod_dest_uuid"), juce::StringArray ({ "p0" }))
        << "a modulation of a dropped parameter goes with it";
    // The 512 is written out in the expected text, so a change of max_dyn_params_per_source needs
    // this line changed too.
    EXPECT_TRUE (log.static_errors().joinIntoString ("\n").contains (
        "Reduction dropped 40 dynamic parameters of source CFO_1 beyond 512"));
}

TEST_F (GravokStateReducerTest, BadStatesAreReducedAndReported)
{
    test::LogCapture log;
    // Each part holds something malformed: repeated and unknown parts, a child of fx1 without a
    // block id, a block id that is a number, indexes that are NaN or an array, and modulations
    // lacking one or both ends.
    auto input = state_with (
        { node ("osc2"), node ("osc2"), node ("wavetable"),
          node ("fx1", {}, { block ("Gain_1"), node ("NOT_A_BLOCK"), node ("BLOCK_VT", { { "BLOCK_IID", 7.5 } }) }),
          node ("mod_strip", {},
                { source ("ADSR", "nan index", std::numeric_limits<double>::quiet_NaN()),
                  node ("KEYTRACK", { { "MOD_SRC_INDEX", juce::Array<juce::var> { 1 } } }) }),
          node ("MODS", {}, { node ("MOD"), node ("JUNK", { { "mod_src_uuid", "CFO_1" } }) }) });
    input.appendChild (node ("FOREIGN_ROOT_CHILD"), nullptr);
    input.appendChild (node ("PARTS", {}, { node ("cfo3") }), nullptr);

    const auto result = reduce (input);

    // The foreign child is gone, but the second PARTS node is kept and reduced as a node of its
    // own, not merged into the first.
    EXPECT_EQ (types_of (result), juce::StringArray ({ "PARAM", "PARTS", "PARTS" }));
    EXPECT_EQ (types_of (result.getChild (1)), juce::StringArray ({ "fx1", "mod_strip", "MODS" }));
    EXPECT_EQ (texts_of (part (result, "fx1"), "BLOCK_IID"), juce::StringArray ("Gain_1"));
    EXPECT_EQ (part (result, "MODS").getNumChildren(), 0);
    EXPECT_EQ (result.getChild (2).getChild (0).getType().toString(), "cfo3");

    EXPECT_EQ (report.indexOf ("Ignored partosc2"), 0);
    EXPECT_EQ (report.indexOf ("Ignored partosc2", false, 1), 1) << "named each time";
    // Absent ids read as empty text, so these lines end right after their prefix, and the numeric
    // block id is reported as "7.5".
    for (const auto* text :
         { "Ignored partwavetable", "Ignored non-available block: ", "Ignored non-available block: 7.5",
           "Ignored modulation from", "Ignored modulation of param" })
        EXPECT_TRUE (report.contains (text)) << text;
    // An exact comparison: the foreign root child causes the single error, and the odd source
    // indexes log none.
    EXPECT_EQ (log.static_errors(), juce::StringArray ("Reduction to Zizuvor state found invalid valuetree child"));
}

TEST_F (GravokStateReducerTest, TheStateOwnersHookReducesAndLogsTheReport)
{
    TheModelStateHooks::install_state_reducer (*model.state, blocks, *model.registry, mod_srcs);
    // Stops the test here if no hook was installed, since the next step calls it.
    ASSERT_TRUE (model.state->_state_reducer);

    test::LogCapture log;
    const auto result =
        model.state->_state_reducer (state_with ({ node ("osc2"), node ("fx1", {}, { block ("Nope_1") }) }));

    EXPECT_EQ (types_of (result.getChildWithName (ID::PARTS)), juce::StringArray ("fx1"));

    const auto lines = log.new_lines();
    // Guards the two reads from the end of the list below.
    ASSERT_GE (lines.size(), 2);
    // Only the line ends are compared, as whatever the log puts in front is of no interest. The
    // heading comes first, then the whole report on one line, joined with commas.
    EXPECT_TRUE (lines[lines.size() - 2].endsWith (" [ STATIC ] (-) Imported preset:")) << lines[lines.size() - 2];
    EXPECT_TRUE (
        lines[lines.size() - 1].endsWith (" [ STATIC ] (-) Ignored partosc2, Ignored non-available block: Nope_1"))
        << lines[lines.size() - 1];
}

TEST (GravokStateReducer, KnowsThePartsOfThisProduct)
{
    juce::StringArray report;
    for (const auto* id : { "midi", "osc1", "fil", "fx1", "exp1", "exp2", "exp3", "cfo1", "cfo2", "cfo3", "mod_strip",
                            "adsr1", "adsr2", "keytrack1", "KELB_SPECIFIC_STATE", "MODS" })
        EXPECT_TRUE (GravokStateReducer::is_valid_state_part_id (id, report)) << id;
    // Accepted ids must leave the report untouched.
    EXPECT_TRUE (report.isEmpty());

    // The match is case-sensitive, an empty id is refused, and the repeated "osc2" shows that each
    // refusal adds its own line.
    for (const auto* id : { "osc2", "adsr3", "Midi", "", "osc2" })
        EXPECT_FALSE (GravokStateReducer::is_valid_state_part_id (id, report)) << id;
    EXPECT_EQ (report, juce::StringArray ({ "Ignored partosc2", "Ignored partadsr3", "Ignored partMidi", "Ignored part",
                                            "Ignored partosc2" }));
}

} // namespace
} // namespace tlvn
