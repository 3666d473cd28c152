/*
 * Checks how parameter values convert between 0..1 and their range, and how changes, gestures and
 * undo steps travel for values backed by a processor parameter, by a ValueTree node or by a
 * modulation depth. PlainValue isolates the conversions and their caches, while Recorder and
 * HostEar note what the signals and the host receive. The FloatValues fixture registers the
 * descriptions, builds the processor and hands out values on top of them. A host change from
 * another thread is announced by a later poll on the message thread, so those tests join the
 * thread, wait with a_poll_passed and only then judge what was recorded.
 */
#include "params/float_value.h"
#include "params/param_def.h"
#include "state/ids.h"
#include "params/modulated_value.h"
#include "support/allocation_counter.h"
#include "support/fake_mod_src.h"
#include "support/host_poll.h"
#include "support/param_test_processor.h"
#include "support/test_environment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <optional>
#include <thread>
#include <vector>

namespace tlvn
{
namespace float_value_test
{

// A value whose ranged value the test sets directly, counting how often the range is asked for:
// every conversion needs it, a cache hit does not.
class PlainValue : public FloatValue
{
public:
    explicit PlainValue (juce::NormalisableRange<float> range)
        : _range (range)
    {
    }

    float get_ranged_value() const override { return ranged.load(); }
    float get_default_value_01() const override { return 0.0f; }
    void set_value_01_wo_um (float) override {}
    void begin_gesture() override {}
    void end_gesture() override {}
    void set_value_01_as_part_of_gesture (float) override {}
    const juce::NormalisableRange<float>& _get_range() const override
    {
        ++range_requests;
        return _range;
    }

    std::atomic<float> ranged { 0.0f };
    // Mutable because the const _get_range counts its own calls.
    mutable std::atomic<int> range_requests { 0 };

private:
    juce::NormalisableRange<float> _range;
};

// Records what a value announces, and on which thread.
struct Recorder : Receiver
{
    explicit Recorder (FloatValue& value)
    {
        value._on_value01_changed.connect (this,
                                           [this] (float v)
                                           {
                                               values.push_back (v);
                                               all_on_message_thread =
                                                   all_on_message_thread
                                                   && juce::MessageManager::existsAndIsCurrentThread();
                                           });
        value._on_gesture_changed.connect (this, [this] (bool starting) { gestures.push_back (starting); });
    }
    // Disconnects while the vectors the slots write to still exist. A recorder may also outlive
    // the value it listens to, as doomed_recorder does further down.
    ~Recorder() override { unlink_from_all(); }

    std::vector<float> values;
    std::vector<bool> gestures;
    bool all_on_message_thread = true;
};

// What the host hears of a processor's parameters.
struct HostEar : juce::AudioProcessorListener
{
    // The burst test sends 2 x 10 changes from its host threads, well inside this reserve, so
    // push_back adds nothing to the allocations counted there.
    HostEar() { changes.reserve (100); } // hosts may call on their own threads: no heap there

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float v) override
    {
        changes.push_back (v);
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++begins; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++ends; }

    std::vector<float> changes;
    int begins = 0, ends = 0;
};

// Parameters of the test processor, registered before it is built.
void register_test_params()
{
    // The centre of 0.2 sits at normalised 0.5, which is also the default, so a fresh fv_time or
    // fv_dyn reads 0.2 in its range and 0.5 normalised. Many expected numbers below rest on that
    // pair. The fixture's constructor calls this for each test, so the same ids are added again
    // when several tests share a process.
    ParamDef::add (ParamDef ("fv_time", "TIME", "Time")
                       .with_range (0.0f, 10.0f)
                       .with_centre (0.2f)
                       .with_default_01 (0.5f)
                       .with_decimals (2));
    ParamDef::add (ParamDef ("fv_mode", "MODE", "Mode").as_choice ({ "A", "B", "C", "D" }, 1));
    ParamDef::add (
        ParamDef ("fv_dyn", "DYN", "Dyn").with_range (0.0f, 10.0f).with_centre (0.2f).with_default_01 (0.5f));
}

class FloatValues : public ::testing::Test
{
protected:
    FloatValues()
    {
        register_test_params();
        processor = std::make_unique<test::ParamTestProcessor>();
        processor->addListener (&host);
    }

    // Members are destroyed in reverse order, so host goes before processor. Without this call the
    // processor would be left holding a pointer to a dead listener.
    ~FloatValues() override { processor->removeListener (&host); }

    std::unique_ptr<HostParameter> host_parameter (const juce::String& id)
    {
        // Each call makes a separate value on the same processor parameter. Tests use this to have
        // two values listen to one parameter.
        return std::make_unique<HostParameter> (processor->parameter (id),
                                                ParamDescription::get_all_param_descriptions()[id],
                                                "Change Param " + processor->parameter (id).getName (100));
    }

    static juce::ValueTree dyn_node (bool with_value, bool with_type_id)
    {
        // The stored 7.5 differs from the default of 0.2, so a test can tell a value that was read
        // from the node from one that was filled in.
        juce::ValueTree node (ID::DYN_PARAM);
        node.setProperty (ID::OBJECT_ID, "0123456789abcdef0123456789abcdef", nullptr);
        if (with_type_id)
            node.setProperty (ID::PARAM_TYPE_ID, "fv_dyn", nullptr);
        if (with_value)
            node.setProperty (ID::VALUE, 7.5, nullptr);
        return node;
    }

    std::unique_ptr<ValueTreeParameter> dyn_parameter (juce::ValueTree node)
    {
        return std::make_unique<ValueTreeParameter> (
            node, ParamDescription::get_all_param_descriptions()["fv_dyn"], &undo_manager,
            "Change Param DYN");
    }

    /** Returns once the host parameters' poll has run after this call; the sentinel parameter
        is another than `id`. */
    bool a_poll_passed (const juce::String& id = "fv_time")
    {
        const juce::String sentinel_id = id == "fv_dyn" ? "fv_mode" : "fv_dyn";
        return test::a_host_poll_passed (*host_parameter (sentinel_id), processor->parameter (sentinel_id));
    }

    std::unique_ptr<test::ParamTestProcessor> processor;
    HostEar host;
    juce::UndoManager undo_manager;
};

TEST_F (FloatValues, TheLastConversionIsCachedAsOnePair)
{
    // The range's arguments are start, end, interval and skew; an interval of 0 means no snapping.
    // The skew puts 0.2 in the middle: 0.2 is 0.02 of the way along the range, and 0.02 to the
    // power of about 0.177 is 0.5.
    PlainValue value ({ 0.0f, 10.0f, 0.0f, ParamDescription::skew_for_centre (0.0f, 10.0f, 0.2f) });
    EXPECT_EQ (value.get_cached_pair(),
               std::make_pair (FloatValue::nothing_cached, FloatValue::nothing_cached));

    value.ranged = 0.2f;
    EXPECT_NEAR (value.get_value_01(), 0.5f, 1e-6f);
    EXPECT_EQ (value.range_requests.load(), 1);
    EXPECT_EQ (value.get_cached_pair().first, 0.2f);

    // Unchanged: the cached result, without converting.
    const float first = value.get_value_01();
    // Compared exactly, since a hit returns the stored float itself, and the count staying at 1
    // shows that no conversion took place.
    EXPECT_EQ (value.get_value_01(), first);
    EXPECT_EQ (value.range_requests.load(), 1);

    // A new ranged value replaces both halves of the pair, so 10 is not left standing beside the
    // old 0.5.
    value.ranged = 10.0f;
    EXPECT_EQ (value.get_value_01(), 1.0f);
    EXPECT_EQ (value.range_requests.load(), 2);
    EXPECT_EQ (value.get_cached_pair(), std::make_pair (10.0f, 1.0f));
}

// Every voice reads its parameters once a chunk, mostly the same normalised value: the last
// conversion from it is kept, and only a different value (or one that is not a number, which
// equals nothing) goes through the range again.
TEST_F (FloatValues, TheLastConversionFromNormalisedIsCachedToo)
{
    PlainValue value ({ 0.0f, 10.0f, 0.0f, ParamDescription::skew_for_centre (0.0f, 10.0f, 0.2f) });
    struct Step
    {
        float in, expected;
        int requests_after;
    };
    // requests_after is a running total. The second 0.5 is a hit; 1.0 then takes the single slot,
    // so the next 0.5 has to convert again and brings the total to 3. Each NaN converts. -0.0
    // converts as well, but the 0.0 after it compares equal to it and is a hit, so the total stays
    // at 6.
    const Step steps[] = {
        { 0.5f, 0.2f, 1 },          { 0.5f, 0.2f, 1 }, { 1.0f, 10.0f, 2 }, { 0.5f, 0.2f, 3 },
        { std::nanf (""), 0.0f, 4 }, { std::nanf (""), 0.0f, 5 }, { -0.0f, 0.0f, 6 }, { 0.0f, 0.0f, 6 },
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.in);
        EXPECT_NEAR (value.convert_from_01 (step.in), step.expected, 1e-6f);
        EXPECT_EQ (value.range_requests.load(), step.requests_after);
    }
}

TEST_F (FloatValues, ConversionsClampSnapAndSkew)
{
    PlainValue skewed ({ 0.0f, 10.0f, 0.0f, ParamDescription::skew_for_centre (0.0f, 10.0f, 0.2f) });
    // An interval of 1 leaves only 0, 1, 2, 3 and 4 as legal values.
    PlainValue stepped ({ 0.0f, 4.0f, 1.0f });

    struct Case
    {
        const char* what;
        PlainValue& value;
        bool from_01;
        float in, expected;
    };

    // On the stepped range 0.6 x 4 = 2.4 snaps to 2 and 0.65 x 4 = 2.6 snaps to 3. The other way,
    // 2.4 first becomes 2 and then 2 / 4 = 0.5; normalising without the snap would give 0.6. The
    // rows share two values and so their caches, which means a row must not be answered with the
    // result of the one before it.
    const Case cases[] = {
        { "skew centre from 0..1", skewed, true, 0.5f, 0.2f },
        { "above 1 clamps", skewed, true, 1.5f, 10.0f },
        { "below 0 clamps", skewed, true, -1.0f, 0.0f },
        { "NaN lands on the start", skewed, true, std::nanf (""), 0.0f },
        { "skew centre to 0..1", skewed, false, 0.2f, 0.5f },
        { "above the range clamps", skewed, false, 20.0f, 1.0f },
        { "below the range clamps", skewed, false, -5.0f, 0.0f },
        { "snaps 2.4 to 2", stepped, true, 0.6f, 2.0f },
        { "snaps 2.6 to 3", stepped, true, 0.65f, 3.0f },
        { "snaps before normalising", stepped, false, 2.4f, 0.5f },
        { "the end stays legal", stepped, true, 1.0f, 4.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const float out = c.from_01 ? c.value.convert_from_01 (c.in) : c.value.convert_to_01 (c.in);
        EXPECT_NEAR (out, c.expected, 1e-5f);
    }
}

TEST_F (FloatValues, DefaultTextsFollowTheDecimals)
{
    PlainValue value ({ 0.0f, 10.0f });
    EXPECT_EQ (value._value_to_text (0.5f), "0.50"); // two decimals until told otherwise

    value.set_default_conversion_methods (0);
    EXPECT_EQ (value._value_to_text (2.5f), "2.5"); // 0 means the general form here
    value.set_default_conversion_methods (3);
    EXPECT_EQ (value._value_to_text (2.5f), "2.500");
    // Parsing takes the number at the front and ignores the unit after it; text without a number
    // gives 0.
    EXPECT_EQ (value._text_to_value ("2.75 ms"), 2.75f);
    EXPECT_EQ (value._text_to_value ("fast"), 0.0f);
}

TEST_F (FloatValues, AHostParameterMirrorsItsProcessorParameter)
{
    auto time = host_parameter ("fv_time");
    auto& p = processor->parameter ("fv_time");
    Recorder recorder (*time);

    EXPECT_EQ (time->_type_id, "fv_time");
    EXPECT_EQ (time->_object_id, "fv_time");
    EXPECT_EQ (time->_undo_name, "Change Param Time");
    EXPECT_EQ (time->_value_to_text (0.2f), "0.20");
    EXPECT_NEAR (time->get_ranged_value(), 0.2f, 1e-6f);
    EXPECT_NEAR (time->get_value_01(), 0.5f, 1e-6f);
    EXPECT_EQ (time->get_default_value_01(), p.getDefaultValue());
    // Compares addresses: the value hands out the processor parameter's own range, not a copy of
    // it.
    EXPECT_EQ (&time->_get_range(), &p.getNormalisableRange());

    time->set_value_01_wo_um (0.75f);
    EXPECT_NEAR (p.getValue(), 0.75f, 1e-6f);
    EXPECT_NEAR (time->get_value_01(), 0.75f, 1e-6f);
    // Waits until something has been announced. How many announcements come is left open, but each
    // has to carry 0.75, while the host must hear the change exactly once.
    test::run_message_loop_until ([&] { return ! recorder.values.empty(); });
    ASSERT_FALSE (recorder.values.empty());
    for (float v : recorder.values)
        EXPECT_EQ (v, 0.75f);
    EXPECT_EQ (host.changes, std::vector<float>{ 0.75f });

    // A change the host makes on the message thread is announced at once.
    p.setValueNotifyingHost (0.25f);
    EXPECT_EQ (recorder.values.back(), 0.25f);
    EXPECT_NEAR (time->get_ranged_value(), p.convertFrom0to1 (0.25f), 1e-6f);
    EXPECT_TRUE (recorder.all_on_message_thread);
}

TEST_F (FloatValues, EachGestureReachesTheHostAndTheSignalOnce)
{
    auto time = host_parameter ("fv_time");
    Recorder recorder (*time);
    int flushes = 0;
    std::optional<float> flushed_start;
    // The flush is called when a gesture closes and is given the normalised value from which that
    // gesture began, or nothing if no begin was seen.
    time->set_gesture_flush ([&] (std::optional<float> start_01) { ++flushes, flushed_start = start_01; });
    const float start = time->get_value_01();

    time->begin_gesture();
    EXPECT_EQ (host.begins, 1);
    EXPECT_EQ (recorder.gestures, std::vector<bool> { true });

    // Inside a gesture the write reaches both the host and the signal before the call returns; no
    // message loop runs here.
    time->set_value_01_as_part_of_gesture (0.6f);
    EXPECT_EQ (host.changes, std::vector<float>{ 0.6f });
    EXPECT_EQ (recorder.values.back(), 0.6f);

    time->end_gesture();
    EXPECT_EQ (host.begins, 1);
    EXPECT_EQ (host.ends, 1);
    EXPECT_EQ (recorder.gestures, (std::vector<bool> { true, false }));
    EXPECT_EQ (flushes, 1);
    EXPECT_EQ (flushed_start, start);

    // A gesture begun inside an open one (a reset clicked during a drag) nests: the host hears
    // the outer begin and end alone, and the one step goes back to where the outer one began.
    recorder.gestures.clear();
    host.begins = host.ends = flushes = 0;
    time->begin_gesture();
    time->set_value_01_as_part_of_gesture (0.7f);
    time->begin_gesture();
    time->set_value_01_as_part_of_gesture (0.8f);
    // The inner end closes only its own level, so neither the host nor the flush hears of it. The
    // next end brings the depth back to zero and triggers both.
    time->end_gesture();
    EXPECT_EQ (host.ends, 0);
    EXPECT_EQ (flushes, 0);
    time->end_gesture();
    EXPECT_EQ (host.begins, 1);
    EXPECT_EQ (host.ends, 1);
    EXPECT_EQ (recorder.gestures, (std::vector<bool> { true, false }));
    EXPECT_EQ (flushes, 1);
    // 0.6 is what the first gesture left behind. The inner begin found 0.7, which must not replace
    // the start of the outer one.
    EXPECT_EQ (flushed_start, 0.6f);

    // An end without a begin ends nothing at the host, but still writes the value.
    recorder.gestures.clear();
    host.begins = host.ends = flushes = 0;
    time->end_gesture();
    EXPECT_EQ (host.ends, 0);
    EXPECT_TRUE (recorder.gestures.empty());
    EXPECT_EQ (flushes, 1);
    EXPECT_EQ (flushed_start, std::nullopt);

    // A gesture another part begins on the processor's parameter itself is relayed once too.
    auto& p = processor->parameter ("fv_time");
    // These calls go to the processor's parameter directly and bypass time. The counts of 1
    // checked below start from the zeros set before the unmatched end, which added nothing to the
    // host's counts; flushes still holds the 1 from that end.
    p.beginChangeGesture();
    p.endChangeGesture();
    EXPECT_EQ (host.begins, 1);
    EXPECT_EQ (host.ends, 1);
    EXPECT_EQ (recorder.gestures, (std::vector<bool> { true, false }));
    EXPECT_EQ (flushes, 1) << "not this value's gesture: no step of its own";
}

TEST_F (FloatValues, HostChangesOffTheMessageThreadAreAnnouncedThereOncePerBurstAutomatableOrNot)
{
    // A float parameter and a choice, which the host does not automate but may still set.
    for (const char* id : { "fv_time", "fv_mode" })
    {
        SCOPED_TRACE (id);
        auto value = host_parameter (id);
        auto& p = processor->parameter (id);
        Recorder recorder (*value);

        // Starts at -1 so that a thread that never got to its last line could not pass for one
        // without allocations.
        std::int64_t host_thread_allocations = -1;
        std::thread host_thread (
            [&]
            {
                // Created inside the thread and read before it ends, so the count spans the loop
                // of host calls and not the start of the thread.
                test::AllocationCounter counter;
                for (int i = 1; i <= 10; ++i)
                    p.setValueNotifyingHost (float (i) / 20.0f);
                host_thread_allocations = counter.allocations() + counter.frees();
            });
        host_thread.join();

        // No slot ran on the host's thread, and it touched no heap.
        EXPECT_TRUE (recorder.values.empty());
        EXPECT_EQ (host_thread_allocations, 0);

        ASSERT_TRUE (a_poll_passed (id));

        // The burst runs from 1 / 20 = 0.05 up to 10 / 20 = 0.5, and only the last value is
        // announced.
        EXPECT_EQ (recorder.values, std::vector<float>{ 0.5f });
        EXPECT_TRUE (recorder.all_on_message_thread);
        EXPECT_NEAR (p.getValue(), 0.5f, 1e-6f);
    }
}

TEST_F (FloatValues, AChangeOnTheMessageThreadSupersedesOneLeftByAHostThread)
{
    auto time = host_parameter ("fv_time");
    Recorder recorder (*time);

    std::thread ([&] { processor->parameter ("fv_time").setValueNotifyingHost (0.2f); }).join();
    // Set while 0.2 from the host thread still waits for the poll. A single 0.7 after the poll
    // shows both that the waiting change was dropped and that the new one was not announced twice.
    time->set_value_01_wo_um (0.7f);
    ASSERT_TRUE (a_poll_passed());

    EXPECT_EQ (recorder.values, std::vector<float>{ 0.7f });
}

TEST_F (FloatValues, ALateMessageThreadAnnouncementGivesWayToTheNewestHostValue)
{
    auto time = host_parameter ("fv_time");
    auto& p = processor->parameter ("fv_time");
    Recorder recorder (*time);

    // The message thread's own change is announced late, after a host thread stored a newer one.
    p.setValueNotifyingHost (0.7f);
    std::thread ([&] { p.setValueNotifyingHost (0.2f); }).join();
    // Called by hand to bring in the callback for 0.7 after 0.2 has been stored. In the test above
    // the waiting change may be dropped because the parameter itself holds the newer value; here
    // the parameter holds 0.2, so dropping the change would leave the listeners at 0.7. The poll
    // has to bring them to 0.2.
    time->parameterValueChanged (0, 0.7f);
    ASSERT_TRUE (a_poll_passed());

    ASSERT_FALSE (recorder.values.empty());
    EXPECT_FLOAT_EQ (recorder.values.back(), p.getValue()) << "the last announcement is the parameter's value";
    EXPECT_NEAR (p.getValue(), 0.2f, 1e-6f);
}

TEST_F (FloatValues, ADetachedHostParameterKeepsItsLastValueAndLeavesTheParameterAlone)
{
    auto time = host_parameter ("fv_time");
    auto& p = processor->parameter ("fv_time");
    p.setValueNotifyingHost (0.3f);
    const float ranged = time->get_ranged_value();
    const float default_01 = time->get_default_value_01();
    // Created after the 0.3 was set, so anything it records comes from the steps after the detach.
    Recorder recorder (*time);

    // The connection is cut in both directions: the parameter's 0.9 does not reach time, and the
    // 0.1 written to time, alone and within a gesture, does not reach the parameter. The value and
    // default read before this line are what time goes on returning.
    time->detach();
    EXPECT_TRUE (time->is_detached());
    p.setValueNotifyingHost (0.9f);
    time->set_value_01_wo_um (0.1f);
    time->begin_gesture();
    time->set_value_01_as_part_of_gesture (0.1f);
    time->end_gesture();
    // Lets a poll go by before checking, so that a change still queued for the detached value
    // would have had its chance to be announced.
    ASSERT_TRUE (a_poll_passed());

    EXPECT_NEAR (p.getValue(), 0.9f, 1e-6f) << "a detached value changes no parameter";
    EXPECT_EQ (time->get_ranged_value(), ranged);
    EXPECT_EQ (time->get_default_value_01(), default_01);
    EXPECT_EQ (time->convert_from_01 (1.0f), p.convertFrom0to1 (1.0f)) << "the range stays";
    EXPECT_TRUE (recorder.values.empty());
    time->detach(); // twice is harmless
}

TEST_F (FloatValues, AHostParameterDestroyedWithAPendingChangeIsNeverAnnounced)
{
    auto doomed = host_parameter ("fv_time");
    auto survivor = host_parameter ("fv_time");
    Recorder doomed_recorder (*doomed);
    Recorder survivor_recorder (*survivor);

    std::thread ([&] { processor->parameter ("fv_time").setValueNotifyingHost (0.9f); }).join();
    // Destroyed between the host's change and the poll that would announce it. The survivor on the
    // same parameter proves that the poll did deliver 0.9, so the silence of the doomed value is
    // not just a poll that had nothing to do.
    doomed.reset();
    ASSERT_TRUE (a_poll_passed());

    EXPECT_TRUE (doomed_recorder.values.empty());
    EXPECT_EQ (survivor_recorder.values, std::vector<float>{ 0.9f });
}

TEST_F (FloatValues, ADynamicParameterIsBuiltFromItsNode)
{
    struct Case
    {
        bool with_value, with_type_id;
        double expected_value;
        const char* expected_type_id;
    };

    const double default_ranged =
        double (ParamDescription::get_all_param_descriptions()["fv_dyn"].get_ranged_default());

    // The two properties fall back independently: without a value the description's default is
    // used, and without a type id the value reports "INVALID", although it was built with the
    // fv_dyn description in each case.
    for (const auto& c : { Case { true, true, 7.5, "fv_dyn" }, Case { false, true, default_ranged, "fv_dyn" },
                          Case { true, false, 7.5, "INVALID" }, Case { false, false, default_ranged, "INVALID" } })
    {
        SCOPED_TRACE (juce::String (int (c.with_value)) + juce::String (int (c.with_type_id)));
        auto node = dyn_node (c.with_value, c.with_type_id);
        auto value = dyn_parameter (node);

        // A ValueTree is a shared handle, so what the constructor writes into the node it was
        // given shows up in this one.
        ASSERT_TRUE (node.hasProperty (ID::VALUE));
        EXPECT_TRUE (node[ID::VALUE].isDouble());
        EXPECT_EQ (double (node[ID::VALUE]), c.expected_value);
        EXPECT_EQ (value->get_ranged_value(), float (c.expected_value));
        EXPECT_EQ (value->_type_id, c.expected_type_id);
        EXPECT_EQ (value->_object_id, "0123456789abcdef0123456789abcdef");
        EXPECT_EQ (value->_undo_name, "Change Param DYN");
        EXPECT_EQ (value->get_default_value_01(), 0.5f);
        EXPECT_FALSE (undo_manager.canUndo()); // the default is no user edit
    }

    EXPECT_NEAR (default_ranged, 0.2, 1e-6);
}

TEST_F (FloatValues, DynamicEditsJoinTheCallersTransactionAndUndoIsAnnounced)
{
    auto node = dyn_node (false, true);
    auto value = dyn_parameter (node);
    Recorder recorder (*value);

    // The caller opens and names the transaction. Both writes below join it, 0.8 first and then
    // 1.0, which is 10 in the range, so a single undo goes straight back to the default of 0.2.
    undo_manager.beginNewTransaction (value->_undo_name);
    value->begin_gesture();
    value->set_value_01_as_part_of_gesture (0.8f);
    value->set_value_01_as_part_of_gesture (1.0f);
    value->end_gesture();

    EXPECT_EQ (recorder.gestures, (std::vector<bool>{ true, false }));
    EXPECT_EQ (double (node[ID::VALUE]), 10.0);
    EXPECT_EQ (value->get_value_01(), 1.0f);
    EXPECT_EQ (undo_manager.getUndoDescription(), "Change Param DYN");

    // One undo step takes both changes back and announces the value it returns to; a slot that
    // reads the value back already sees it.
    recorder.values.clear();
    std::vector<float> read_in_slot;
    // A second receiver for the extra slot. It is declared after read_in_slot and so disconnects
    // before that vector is destroyed.
    Recorder reader (*value);
    value->_on_value01_changed.connect (&reader, [&] (float) { read_in_slot.push_back (value->get_ranged_value()); });

    ASSERT_TRUE (undo_manager.undo());
    EXPECT_NEAR (double (node[ID::VALUE]), 0.2, 1e-6);
    EXPECT_NEAR (value->get_ranged_value(), 0.2f, 1e-6f);
    ASSERT_FALSE (recorder.values.empty());
    EXPECT_NEAR (recorder.values.back(), 0.5f, 1e-6f);
    ASSERT_FALSE (read_in_slot.empty());
    EXPECT_NEAR (read_in_slot.front(), 0.2f, 1e-6f);
    EXPECT_NEAR (value->get_value_01(), 0.5f, 1e-6f);
    // Nothing is left to undo, so the two writes had made one step and the default written by the
    // constructor had made none.
    EXPECT_FALSE (undo_manager.canUndo());
}

TEST_F (FloatValues, AGestureToTheCurrentValueAnnouncesButAddsNoUndoStep)
{
    auto node = dyn_node (false, true);
    auto value = dyn_parameter (node);
    Recorder recorder (*value);

    undo_manager.beginNewTransaction ("Change Param DYN");
    value->begin_gesture();
    // Writes back the value just read. The node does not change, so the undo manager gets no
    // action, and beginNewTransaction alone makes no step. The slots are still called, exactly
    // once.
    value->set_value_01_as_part_of_gesture (value->get_value_01());
    value->end_gesture();

    EXPECT_FALSE (undo_manager.canUndo());
    EXPECT_EQ (recorder.values.size(), 1u);
    EXPECT_NEAR (recorder.values.front(), 0.5f, 1e-6f);
}

TEST_F (FloatValues, WritesWithoutUndoManagerMakeNoUndoStep)
{
    auto node = dyn_node (true, true);
    auto value = dyn_parameter (node);
    Recorder recorder (*value);

    // An open transaction gives a recorded write somewhere to go, so canUndo would show it if the
    // call used the undo manager after all.
    undo_manager.beginNewTransaction ("load");
    value->set_value_01_wo_um (1.0f);

    EXPECT_EQ (double (node[ID::VALUE]), 10.0);
    EXPECT_FALSE (undo_manager.canUndo());
    test::run_message_loop_until ([&] { return ! recorder.values.empty(); });
    ASSERT_FALSE (recorder.values.empty());
    EXPECT_EQ (recorder.values.back(), 1.0f);

    // Changes of other properties or of other nodes below it are not value changes.
    recorder.values.clear();
    // A ValueTree listener hears of every property in its node and in the nodes below it. The
    // value therefore has to check both: the first change has the wrong property name, the second
    // has the right name on the wrong node.
    node.setProperty ("other", 3, nullptr);
    juce::ValueTree child ("CHILD");
    node.appendChild (child, nullptr);
    child.setProperty (ID::VALUE, 1.0, nullptr);
    EXPECT_TRUE (recorder.values.empty());
}

TEST_F (FloatValues, AValueStoredAsAnotherTypeStillTakesEveryWrite)
{
    // juce::var compares in the stored value's type, so a stored true or 3 would "equal" most
    // new doubles and keep the knob stuck.
    for (const juce::var& stored : { juce::var (true), juce::var (3), juce::var ("4") })
    {
        SCOPED_TRACE (stored.toString());
        auto node = dyn_node (false, true);
        // Stored before the value is built, which finds a property already there and does not put
        // the default in its place.
        node.setProperty (ID::VALUE, stored, nullptr);
        auto value = dyn_parameter (node);
        Recorder recorder (*value);

        undo_manager.beginNewTransaction (value->_undo_name);
        value->set_value_01_as_part_of_gesture (0.8f);
        ASSERT_FALSE (recorder.values.empty());
        // Replacing the stored type takes a step of its own inside the write. Listeners must hear
        // of 0.8 only, not of anything the node holds on the way.
        for (const float announced : recorder.values)
            EXPECT_NEAR (announced, 0.8f, 1e-5f) << "the type's replacement is no change of its own";
        EXPECT_TRUE (node[ID::VALUE].isDouble());
        EXPECT_EQ (double (node[ID::VALUE]), double (value->convert_from_01 (0.8f)));
        EXPECT_NEAR (value->get_value_01(), 0.8f, 1e-5f);

        recorder.values.clear();
        ASSERT_TRUE (undo_manager.undo());
        EXPECT_TRUE (node[ID::VALUE].equalsWithSameType (stored)) << "undo gives back what was stored";
        // The old values read as numbers: true as 1, 3 as 3 and the text "4" as 4.
        EXPECT_EQ (value->get_ranged_value(), float (double (stored)));
        for (const float announced : recorder.values)
            EXPECT_EQ (announced, value->get_value_01()) << "undoing the replacement announces no value between";

        // The undo has brought the odd type back, so the write without an undo manager is tried
        // from the same start as the gesture was.
        value->set_value_01_wo_um (1.0f);
        EXPECT_TRUE (node[ID::VALUE].isDouble());
        EXPECT_EQ (double (node[ID::VALUE]), 10.0);
        // The three rounds share one undo manager, so its history is emptied before the next type
        // is tried.
        undo_manager.clearUndoHistory();
    }
}

TEST_F (FloatValues, ADepthIsStoredFromMinusOneToOne)
{
    juce::ValueTree mod (ID::MODULATION_TYPE_ID);
    mod.setProperty (ID::PARAM_TYPE_ID, "mod_dest", nullptr);
    mod.setProperty (ID::VALUE, 0.0, nullptr);
    ModulationDepthParam depth (mod, "mod_depth", &undo_manager);
    Recorder recorder (depth);

    EXPECT_EQ (depth._undo_name, "Change ModDepth mod_depth");
    EXPECT_EQ (depth._type_id, "mod_dest");
    // Depths run from -1 to 1 and are normalised as depth x 0.5 + 0.5. A stored 0 is therefore
    // 0.5, and 0.25 converts back to 0.25 x 2 - 1 = -0.5.
    EXPECT_EQ (depth.get_value_01(), 0.5f);
    EXPECT_EQ (depth.get_default_value_01(), 0.0f);
    EXPECT_EQ (depth.convert_from_01 (0.25f), -0.5f);

    undo_manager.beginNewTransaction (depth._undo_name);
    depth.set_value_01_as_part_of_gesture (1.0f);
    EXPECT_TRUE (mod[ID::VALUE].isDouble());
    EXPECT_EQ (double (mod[ID::VALUE]), 1.0);
    EXPECT_EQ (depth.get_ranged_value(), 1.0f);
    EXPECT_EQ (recorder.values.back(), 1.0f);

    // The tree's own changes are announced in the depth's normalised form.
    mod.setProperty (ID::VALUE, -0.5, nullptr);
    EXPECT_EQ (recorder.values.back(), 0.25f);
    EXPECT_EQ (depth.get_value_01(), 0.25f);

    juce::ValueTree bare (ID::MODULATION_TYPE_ID);
    // Built on a node without properties: the constructor writes a depth of 0 into it and reports
    // the missing type id as "INVALID".
    ModulationDepthParam fresh_depth (bare, "mod_depth", &undo_manager);
    EXPECT_EQ (double (bare[ID::VALUE]), 0.0);
    EXPECT_EQ (fresh_depth._type_id, "INVALID");
}

TEST_F (FloatValues, AStoredDepthIsReadAsItsNearestValidValue)
{
    // Numbers beyond the range stop at its nearer end, and NaN, which has no nearer end, reads as
    // 0. Integers and text are turned into numbers first, so "-9" becomes -9 and then -1.
    const struct
    {
        juce::var stored;
        float depth;
    } cases[] = {
        { 0.5, 0.5f },  { 7.0, 1.0f }, { -3.0, -1.0f }, { 1e300, 1.0f }, { -1e300, -1.0f },
        { std::nan (""), 0.0f }, { 2, 1.0f }, { "-9", -1.0f },
    };

    auto source = std::make_shared<test::FakeModSrc>();
    // With the source at 1 throughout, each sum is 1 x depth, so the depth in use can be read
    // straight off the result. A stored 7 that went unclamped would give 7 instead of 1.
    source->per_voice[0] = 1.0f;
    source->aggregate = 1.0f;
    source->anticipated = 1.0f;
    test::Voices voices (1);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored.toString());
        juce::ValueTree mod (ID::MODULATION_TYPE_ID);
        mod.setProperty (ID::VALUE, c.stored, nullptr);
        auto depth = std::make_shared<ModulationDepthParam> (mod, "mod_depth", nullptr);

        EXPECT_EQ (depth->get_ranged_value(), c.depth);
        EXPECT_EQ (depth->get_value_01(), c.depth * 0.5f + 0.5f);

        // Where the depth is used: it scales the sums by no more than its range.
        const ModValueOffsetComputer computer ({ source }, { depth });
        float aggregate = 0.0f, anticipated = 0.0f;
        computer.AT_global_sums (aggregate, anticipated);
        EXPECT_EQ (computer.AT_voice_sum (voices[0]), c.depth);
        EXPECT_EQ (aggregate, c.depth);
    }
}

TEST_F (FloatValues, AudioThreadReadsNeitherAllocateNorLock)
{
    auto host_value = host_parameter ("fv_time");
    // The values are all built before the lock below is taken and the counting starts, so only
    // reading them is put to the test.
    auto dyn = dyn_parameter (dyn_node (true, true));
    juce::ValueTree mod (ID::MODULATION_TYPE_ID);
    ModulationDepthParam depth (mod, "mod_depth", &undo_manager);
    auto& p = processor->parameter ("fv_time");

    // The message thread holds the catalogue and sits blocked, so a read that wanted the
    // catalogue or the message thread would never finish.
    const juce::ScopedLock catalogue_lock (ParamDescription::get_all_param_descriptions().getLock());

    auto reads = std::async (
        std::launch::async,
        [&]
        {
            test::AllocationCounter counter;
            float sum = 0.0f;

            for (int i = 0; i < 1000; ++i)
            {
                // 0.3 and 0.6 alternate, so the first get_value_01 of host_value in a round has to
                // convert and the second can use the cache. Both paths are thereby covered by the
                // count.
                p.setValue ((i % 2) != 0 ? 0.3f : 0.6f); // a host change: every other read misses the cache
                for (FloatValue* v :
                     { static_cast<FloatValue*> (host_value.get()), static_cast<FloatValue*> (dyn.get()),
                      static_cast<FloatValue*> (&depth) })
                {
                    sum += v->get_value_01() + v->get_value_01();
                    sum += v->convert_from_01 (float (i) / 1000.0f);
                }
            }

            // The sum goes back to the message thread so that the results of the reads are used
            // and can be checked as finite.
            return std::make_pair (counter.allocations() + counter.frees(), sum);
        });

    // A read that waits for the catalogue or for the message thread shows up here as a timeout,
    // since this thread holds the one and does not run the loop of the other.
    ASSERT_EQ (reads.wait_for (std::chrono::seconds (10)), std::future_status::ready);
    const auto [allocations, sum] = reads.get();
    EXPECT_TRUE (std::isfinite (sum));
    // The count says something only where the counter is active; elsewhere the test still checks
    // that the reads finish.
    if (test::AllocationCounter::is_active())
        EXPECT_EQ (allocations, 0);
}

} // namespace
} // namespace tlvn
