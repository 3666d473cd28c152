/*
 * Checks how connections between modulation sources and parameters are made, undone, sanitized and
 * turned into per-voice offsets. The registry tests change its value tree through user actions or
 * direct edits and read the effect back through lookups, signals, the undo manager and captured
 * log lines. The updater tests follow a connection further, into the list of modulated parameters
 * and the offset computer of the parameter, which the AT_ calls then evaluate for one voice at a
 * time. A source has to be added before a user action connects it, otherwise the request is logged
 * and dropped.
 */
#include "state/ids.h"
#include "support/allocation_counter.h"
#include "support/log_capture.h"
#include "support/mod_fixture.h"

#include <gtest/gtest.h>

#include <thread>

namespace tlvn
{
namespace modulation_registry_test
{

using test::ModFixture;

/** Every signal of the registry, as "+src>dest" and "-src>dest". */
struct SignalLog : Receiver
{
    // The lambdas capture this, so a log must stay at its address while connected. The tests
    // declare it after the fixture, so it is destroyed before the registry it listens to.
    explicit SignalLog (ModulationRegistry& registry)
    {
        registry._on_modulation_added.connect (this, [this] (juce::String s, juce::String d) { lines.add ("+" + s + ">" + d); });
        registry._on_modulation_removed.connect (this, [this] (juce::String s, juce::String d) { lines.add ("-" + s + ">" + d); });
    }
    // Unlinks here rather than in a base class, because lines is destroyed before a base
    // destructor runs and a late signal would still write to it.
    ~SignalLog() override { unlink_from_all(); }
    juce::StringArray lines;
};

// A void value, passed as {}, leaves the VALUE property out, which gives the incomplete children
// that the sanitize test needs.
juce::ValueTree mod_child (const juce::String& src, const juce::String& dest, juce::var value = 0.5)
{
    juce::ValueTree child (ID::MODULATION_TYPE_ID);
    child.setProperty (ID::MOD_SRC_OBJECT_ID, src, nullptr);
    child.setProperty (ID::MOD_DEST_OBJECT_ID, dest, nullptr);
    if (! value.isVoid())
        child.setProperty (ID::VALUE, value, nullptr);
    return child;
}

TEST (ModulationRegistry, TheHashFollowsTheStoredFormula)
{
    using H = ModulationRegistry::HashFunction;
    // 96354 is (97 × 31 + 98) × 31 + 99, from the character codes of a, b and c.
    EXPECT_EQ (H::string_hash ("abc"), 96354u);
    EXPECT_EQ (H::string_hash (""), 0u);
    // One code point in two bytes: the same sum over the bytes would give 195 × 31 + 169 = 6214.
    EXPECT_EQ (H::string_hash (juce::String::fromUTF8 ("\xc3\xa9")), 0xe9u) << "by code point, not by byte";

    // a = 96354 mod 101 = 0, b = 0: s = 0x9E3779B9, r = s ^ ((s << 6) + (s >> 2) + 0x9E3779B9).
    const juce::uint32 s = 0x9E3779B9u;
    // Unsigned 32-bit arithmetic, so the shift and the sums wrap instead of overflowing; the 0u is
    // b.
    const juce::uint32 r = s ^ ((s << 6) + 0u + (s >> 2) + 0x9E3779B9u);
    // The remainder is taken while r is unsigned: as an int it could be negative, and so would the
    // slot.
    EXPECT_EQ (H().generateHash ({ "abc", "" }, 101), int (r % 101u));
    for (auto n : { 1, 7, 101, 202 })
        EXPECT_TRUE (juce::isPositiveAndBelow (H().generateHash ({ "src", "dest" }, n), n));
}

TEST (ModulationRegistry, CreateUndoRedoRebuildTheDepthAndSignal)
{
    ModFixture f;
    const SignalLog signals (*f.modulations);
    f.add_src ("lfo");
    const auto dest = f.host_param (0);

    f.modulations->user_action_create_modulation ("lfo", dest, 0.25f, true);
    ASSERT_EQ (f.modulations->get_value_tree().getNumChildren(), 1);
    const auto child = f.modulations->get_value_tree().getChild (0);
    EXPECT_EQ (child[ID::PARAM_TYPE_ID].toString(), "mod_depth");
    EXPECT_EQ (child.getPropertyName (0), ID::OBJECT_ID) << "properties in their stored order";
    EXPECT_EQ (f.undo_manager.getUndoDescription(), "Add modulation : lfo " + dest);
    // Kept past the undo and redo below, to compare its depth with that of the re-created
    // connection.
    const auto first = f.modulations->get_modulation ("lfo", dest);
    ASSERT_NE (first, nullptr);
    EXPECT_FLOAT_EQ (first->depth->get_ranged_value(), 0.25f);
    EXPECT_TRUE (f.modulations->has_modulation_for_mod_src ("lfo"));
    EXPECT_EQ (f.modulations->get_modulation ("LFO", dest), nullptr) << "ids are case-sensitive";

    // The same pair again sets the depth of the one connection.
    f.modulations->user_action_create_modulation ("lfo", dest, -0.5f, true);
    EXPECT_EQ (f.modulations->get_value_tree().getNumChildren(), 1);
    EXPECT_FLOAT_EQ (f.modulations->get_modulation ("lfo", dest)->depth->get_ranged_value(), -0.5f);
    // Setting the depth was a step of its own: this undo gives back 0.25, the next one removes the
    // connection.
    f.undo_manager.undo();
    EXPECT_FLOAT_EQ (f.modulations->get_modulation ("lfo", dest)->depth->get_ranged_value(), 0.25f);

    f.undo_manager.undo();
    EXPECT_EQ (f.modulations->get_modulation ("lfo", dest), nullptr);
    // One redo repeats the creation but not the later change to -0.5, hence the 0.25 below.
    f.undo_manager.redo();
    const auto again = f.modulations->get_modulation ("lfo", dest);
    ASSERT_NE (again, nullptr);
    EXPECT_NE (again->depth, first->depth) << "a re-added child gets a depth of its own";
    EXPECT_FLOAT_EQ (again->depth->get_ranged_value(), 0.25f);
    // Added, removed by undo, added by redo. The change to -0.5 and its undo send no signal.
    EXPECT_EQ (signals.lines, juce::StringArray (juce::String ("+lfo>" + dest), juce::String ("-lfo>" + dest), juce::String ("+lfo>" + dest)));

    const auto rows = f.modulations->get_all_destinations ("lfo");
    ASSERT_EQ (rows.size(), 1);
    EXPECT_EQ (rows[0].long_name, f.registry->get_param (dest)->description.daw_name);

    // A source that is not live creates nothing.
    const test::LogCapture log;
    f.modulations->user_action_create_modulation ("gone", dest, 1.0f, true);
    EXPECT_EQ (f.modulations->get_num_modulations(), 1);
    EXPECT_EQ (log.static_errors(), juce::StringArray ({ "ModulationRegistry wants to create modulation for non-existing ModSrc=gone" }));
}

TEST (ModulationRegistry, RemovalsAndTheirUndoSteps)
{
    ModFixture f;
    const SignalLog signals (*f.modulations);
    f.add_src ("a");
    f.add_src ("b");
    const auto p0 = f.host_param (0), p1 = f.host_param (1);
    f.modulations->user_action_create_modulation ("a", p0, 0.5f, true);
    f.modulations->user_action_create_modulation ("b", p0, 0.5f, true);
    f.modulations->user_action_create_modulation ("a", p1, 0.5f, true);

    // Asking for a pair that does not exist changes nothing, and the lock must not stay held on
    // that way out.
    f.modulations->user_action_remove_modulation ("a", "nothing");
    EXPECT_EQ (f.modulations->get_num_modulations(), 3);
    EXPECT_EQ (f.lock->get_num_holders(), 0);

    f.modulations->user_action_remove_modulation ("a", p0);
    EXPECT_EQ (f.modulations->get_modulation ("a", p0), nullptr);
    EXPECT_NE (f.modulations->get_modulation ("a", p1), nullptr);

    // Remove-for-param joins the caller's step, under the lock.
    int holders = 0;
    // Sampled inside the signal, since the lock is free again by the time the call returns.
    f.modulations->_on_modulation_removed.connect (&f.updater, [&] (juce::String, juce::String) { holders = f.lock->get_num_holders(); });
    // Three calls inside one open step: the first finds no connection, the others remove b from p0
    // and a from p1.
    f.undo_manager.start_new_transaction ("Outer");
    f.modulations->user_action_remove_modulations_for_param ("unused");
    f.modulations->user_action_remove_modulations_for_param (p0);
    f.modulations->user_action_remove_modulations_for_param (p1);
    f.undo_manager.stop_transaction();
    EXPECT_GT (holders, 0);
    EXPECT_EQ (f.lock->get_num_holders(), 0);
    EXPECT_EQ (f.modulations->get_num_modulations(), 0);
    EXPECT_EQ (f.undo_manager.getUndoDescription(), "Outer");
    f.undo_manager.undo();
    // Two, not three: the connection from a to p0 went in an earlier step.
    EXPECT_EQ (f.modulations->get_num_modulations(), 2);
    EXPECT_TRUE (signals.lines.contains ("-a>" + p0));
}

TEST (ModulationRegistry, SanitizeDropsUnknownDestinationsAndEarlierDuplicates)
{
    ModFixture f;
    const auto p0 = f.host_param (0);
    juce::ValueTree mods (ID::MODULATIONS_TREE);
    mods.appendChild (mod_child ("a", p0, 0.1), nullptr);
    mods.appendChild (mod_child ("a", "no_such_param"), nullptr);
    mods.appendChild (mod_child ("a", p0, 0.3), nullptr);
    mods.appendChild (mod_child ("b", p0, {}), nullptr);
    juce::ValueTree no_ids (ID::MODULATION_TYPE_ID);
    mods.appendChild (no_ids, nullptr);

    EXPECT_FALSE (f.modulations->sanitize (juce::ValueTree ("mod_strip")));
    EXPECT_TRUE (f.modulations->sanitize (mods));
    // Of five children, the earlier a to p0, the unknown destination and the one without ids go.
    // The one from b stays although it has no value.
    ASSERT_EQ (mods.getNumChildren(), 2);
    EXPECT_EQ (double (mods.getChild (0)[ID::VALUE]), 0.3) << "the last child of a pair stays";
    EXPECT_EQ (mods.getChild (1)[ID::MOD_SRC_OBJECT_ID].toString(), "b");

    // Children that reach the tree anyway register as they are: no value becomes 0, no ids
    // become "INVALID".
    auto live = f.modulations->get_value_tree();
    live.appendChild (mod_child ("b", p0, {}), nullptr);
    live.appendChild (juce::ValueTree (ID::MODULATION_TYPE_ID), nullptr);
    EXPECT_EQ (double (live.getChild (0)[ID::VALUE]), 0.0);
    EXPECT_NE (f.modulations->get_modulation ("INVALID", "INVALID"), nullptr);

    const test::LogCapture log;
    const auto rows = f.modulations->get_all_destinations ("INVALID");
    ASSERT_EQ (rows.size(), 1);
    EXPECT_TRUE (rows[0].short_name.isEmpty()) << "no parameter, no names";
}

//==============================================================================
TEST (ModulationUpdater, ConnectionsEnterAndLeaveTheModulatedList)
{
    ModFixture f;
    test::Voices voices (24);
    auto a = f.add_src ("a");
    auto b = f.add_src ("b");
    const auto id = f.host_param (0);
    const auto param = f.registry->get_param (id);
    // Read below without an audio refresh in between, so it shows the list as the user action
    // published it.
    const auto modulated = [&] { return f.registry->_modulated_params.get_next()->size(); };

    f.modulations->user_action_create_modulation ("a", id, 1.0f, true);
    f.modulations->user_action_create_modulation ("b", id, -0.5f, true);
    EXPECT_EQ (modulated(), 1) << "a second connection does not add the parameter again";
    EXPECT_EQ (param->modulated_value._offset_computer.get_next()->size(), 2);

    a->per_voice[3] = 0.25f;
    b->per_voice[3] = 0.5f;
    b->per_voice[4] = 1.0f;
    a->aggregate = 1.0f;
    f.registry->AT_force_update_all_modulated_params (voices[3]);
    f.registry->AT_force_update_all_modulated_params (voices[4]);
    param->_AT_enforce_update();
    EXPECT_EQ (param->modulated_value.get_voice_offset (3), 0.0f) << "+1 × 0.25 − 0.5 × 0.5";
    // For voice 4 just b was set: -0.5 × 1. Unlike the 0 of voice 3, this cannot be a value left
    // from the start.
    EXPECT_EQ (param->modulated_value.get_voice_offset (4), -0.5f);
    EXPECT_EQ (param->modulated_value._agg_sum.load(), 1.0f);

    f.modulations->user_action_remove_modulation ("a", id);
    // b still drives the parameter, so it stays in the list, with one term left in its computer.
    EXPECT_EQ (modulated(), 1);
    EXPECT_EQ (param->modulated_value._offset_computer.get_next()->size(), 1);

    f.modulations->user_action_remove_modulation ("b", id);
    EXPECT_EQ (modulated(), 0);
    // No refresh runs between the removal and these checks: the removal itself clears the offsets
    // and sums.
    EXPECT_EQ (param->modulated_value.get_voice_offset (4), 0.0f) << "zero at once";
    EXPECT_EQ (param->modulated_value._agg_sum.load(), 0.0f);
    EXPECT_EQ (param->modulated_value._anticipated_sum.load(), 0.0f);

    // An audio refresh that still ran on the old list wrote over the zeros: adopting the list
    // without the parameter zeroes it again.
    param->AT_store_voice_offset (4, 0.7f);
    // Refreshing voice 0 is enough to clear voice 4, since the clearing belongs to adopting the
    // new list, not to the voice.
    f.registry->AT_force_update_all_modulated_params (voices[0]);
    EXPECT_EQ (param->modulated_value.get_voice_offset (4), 0.0f);
}

TEST (ModulationUpdater, SourcesThatAreNotLiveAndUnknownDestinationsAreLoggedAndSkipped)
{
    ModFixture f;
    auto a = f.add_src ("a");
    const auto id = f.host_param (0);
    f.modulations->user_action_create_modulation ("a", id, 1.0f, true);
    // The connection from a stays in the registry; its source alone is gone.
    f.provider.remove_mod_src (a);

    const test::LogCapture log;
    f.add_src ("b");
    // The new connection rebuilds the computer from both connections of the parameter; a is logged
    // and skipped, which leaves one term.
    f.modulations->user_action_create_modulation ("b", id, 1.0f, true);
    EXPECT_EQ (f.registry->get_param (id)->modulated_value._offset_computer.get_next()->size(), 1);
    EXPECT_TRUE (log.static_errors().contains ("ModulationRegistry::create_mod_value_offset_computer - non existing src:a"));

    f.modulations->user_action_create_modulation ("b", "nowhere", 1.0f, true);
    EXPECT_TRUE (log.static_errors().contains ("ModulationUpdater: unknown destination nowhere"));
    EXPECT_EQ (f.registry->_modulated_params.get_next()->size(), 1);
}

TEST (ModulationUpdater, RefreshAllocatesNothingAndSurvivesConcurrentPublication)
{
    ModFixture f;
    test::Voices voices (24);
    auto a = f.add_src ("a");
    for (int i = 0; i < 24; ++i)
        a->per_voice[size_t (i)] = 1.0f;
    for (int p = 0; p < 4; ++p)
        f.modulations->user_action_create_modulation ("a", f.host_param (p), 0.5f, true);

    // Looked up before counting starts, so that building the id and finding the parameter stay out
    // of the count.
    const auto first = f.registry->get_param (f.host_param (0));
    f.registry->AT_force_update_all_modulated_params (voices[0]); // adopts the list
    {
        const test::AllocationCounter counter;
        for (int v = 0; v < 24; ++v)
            f.registry->AT_force_update_all_modulated_params (voices[v]);
        first->_AT_enforce_update();
        EXPECT_EQ (counter.allocations(), 0);
        EXPECT_EQ (counter.frees(), 0);
    }
    // Another parameter and the last voice, to show that the refresh reached the whole list: 1 ×
    // 0.5.
    EXPECT_EQ (f.registry->get_param (f.host_param (1))->modulated_value.get_voice_offset (23), 0.5f);

    std::atomic<bool> stop { false };
    std::atomic<int> bad { 0 };
    std::thread audio ([&] {
        while (! stop.load())
            for (int v = 0; v < 24; ++v)
            {
                f.registry->AT_force_update_all_modulated_params (voices[v]);
                const float offset = first->modulated_value.get_voice_offset (v);
                // 0 is the removed state and 0.5 the connected one, 1 × 0.5, which a float holds
                // exactly, so comparing with != works. Another value would mean a refresh had used
                // a half-changed list.
                if (offset != 0.0f && offset != 0.5f)
                    ++bad;
            }
    });
    for (int round = 0; round < 200; ++round)
    {
        // Two changes a round, 400 in all, while the other three parameters stay connected.
        f.modulations->user_action_remove_modulation ("a", f.host_param (0));
        f.modulations->user_action_create_modulation ("a", f.host_param (0), 0.5f, true);
    }
    // Has to come before the join, or the loop in the thread would not end.
    stop = true;
    audio.join();
    EXPECT_EQ (bad.load(), 0);
}

} // namespace
} // namespace tlvn
