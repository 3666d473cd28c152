/*
 * Checks what a host gets back from the plugin: parameter values through the state blob, the text
 * shown for a value, and the log after a blob that cannot be loaded. The round trip takes a
 * snapshot of the parameters, saves, disturbs the values, restores, and compares a second snapshot
 * with the first bit for bit. The range test drives ExactValue, which the snapshots also read
 * through, on parameters of its own. The text and refusal tests build their own processors, so no
 * test depends on what another left behind.
 */
#include "params/exact_value.h"
#include "params/param_description.h"
#include "params/value_text.h"
#include "support/log_capture.h"
#include "support/test_environment.h"
#include "support/test_plugin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace tlvn
{
namespace host_values_test
{

using test::TestProcessor;

// Compares the stored bytes, which is stricter than ==: 0.0 and -0.0 count as different, while a
// NaN equals an identical NaN.
bool same_bits (float a, float b)
{
    return std::memcmp (&a, &b, sizeof (float)) == 0;
}

// Both numbers are kept because equal values do not prove equal positions: in a stepped or steeply
// skewed range, neighbouring positions can convert to the same value.
struct Held
{
    juce::String id;
    float value;    // in the parameter's own range
    float position; // 0..1, as the host sees it
};

/** Every host parameter of the instance with its value. */
std::vector<Held> snapshot (TestProcessor& processor)
{
    // The entries follow the order of getParameters(), which lets the test compare two snapshots
    // index by index. Parameters without a range are skipped.
    std::vector<Held> values;
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            values.push_back ({ ranged->getParameterID(), ExactValue::of (*ranged), ranged->getValue() });
    return values;
}

class ExactHostValues : public ::testing::TestWithParam<bool>
{
};

TEST_P (ExactHostValues, EveryParameterComesBackBitExactThroughTheHostBlob)
{
    const bool use_xml = GetParam();
    TestProcessor writer (use_xml);

    // Odd positions all over each range: near the ends, where skews are steepest, and inside.
    const float positions[] { 1.0e-7f, 0.000731f, 0.0123457f, 0.1f, 1.0f / 3.0f, 0.5000001f, 0.7071068f, 0.987654f, 0.9999999f };
    // The nine positions are dealt out in turn, so parameters 0, 9 and 18 all get 1.0e-7.
    int i = 0;
    for (auto* p : writer.getParameters())
        p->setValueNotifyingHost (positions[i++ % int (std::size (positions))]);
    // Read back after the set, so the expectation is what each parameter really holds, even where
    // its range moved the requested position.
    const auto saved = snapshot (writer);

    juce::MemoryBlock blob;
    writer.getStateInformation (blob);

    // A fresh instance, and the writer itself after every value was moved a little.
    TestProcessor reader (use_xml);
    // One float step towards 0.5 is the smallest possible change and stays within 0..1: 0.1 goes
    // up, 0.987654 goes down. A restore that skips nearly equal values would fail here. The blob
    // must already be written at this point.
    for (auto* p : writer.getParameters())
        p->setValueNotifyingHost (std::nextafter (p->getValue(), 0.5f));

    for (auto* target : { &reader, &writer })
    {
        target->setStateInformation (blob.getData(), int (blob.getSize()));
        // Lets work queued on the message thread run first, so that a late write which alters a
        // value shows up in the snapshot.
        test::run_message_loop_for (20);

        const auto restored = snapshot (*target);
        ASSERT_EQ (restored.size(), saved.size());
        int exact = 0;
        for (size_t k = 0; k < saved.size(); ++k)
        {
            ASSERT_EQ (restored[k].id, saved[k].id);
            EXPECT_TRUE (same_bits (restored[k].value, saved[k].value))
                << saved[k].id << ": " << restored[k].value << " instead of " << saved[k].value;
            EXPECT_TRUE (same_bits (restored[k].position, saved[k].position)) << saved[k].id;
            exact += same_bits (restored[k].value, saved[k].value) ? 1 : 0;
        }
        EXPECT_EQ (exact, int (saved.size()));

        // And once more through the blob: nothing drifts.
        juce::MemoryBlock again;
        // This pass is compared with the first snapshot, not with the restored one, so an error
        // cannot build up unnoticed from trip to trip.
        target->getStateInformation (again);
        target->setStateInformation (again.getData(), int (again.getSize()));
        test::run_message_loop_for (20);
        const auto twice = snapshot (*target);
        for (size_t k = 0; k < saved.size(); ++k)
            EXPECT_TRUE (same_bits (twice[k].value, saved[k].value)) << saved[k].id;
    }
}

INSTANTIATE_TEST_SUITE_P (Forms, ExactHostValues, ::testing::Values (true, false),
                          [] (const auto& info) { return info.param ? "Xml" : "Binary"; });

TEST (ExactValue, FindsThePositionOfAValueThroughSteepSkews)
{
    struct Case
    {
        // An interval of 0 means no steps, and a skew of 1 is linear. With skew 0.3, position 0.5
        // of 20..300 gives 20 + 280 * 0.5^(1/0.3), about 47.8, so half of all positions crowd into
        // the lowest tenth.
        float start, end, interval, skew;
    };
    const Case ranges[] {
        { 20.0f, 300.0f, 0.0f, 0.3f },       // a tempo-like range, skewed
        { 0.001f, 10.0f, 0.0f, 0.2f },       // times of an envelope
        { -0.3f, 1.0f, 0.0f, 1.0f },         // crossing zero
        { 20.0f, 20000.0f, 0.0f, 0.199f },   // frequencies
        { -48.0f, 48.0f, 0.01f, 1.0f },      // snapped
    };

    // The fixed seed repeats the same sequence in each run, so a failure can be reproduced.
    juce::Random random (7);
    for (const auto& r : ranges)
    {
        juce::NormalisableRange<float> range (r.start, r.end, r.interval, r.skew);
        juce::AudioParameterFloat p (juce::ParameterID ("p", 1), "P", range, r.start);
        int reachable = 0;
        for (int n = 0; n < 2000; ++n)
        {
            // A value the parameter can hold is one it reached through a position.
            p.setValueNotifyingHost (random.nextFloat());
            const float held = p.get();
            // Moves the parameter away, so that the value has to be found again from an unrelated
            // position.
            p.setValueNotifyingHost (random.nextFloat());
            // A false result is accepted only if the second random position already gave the held
            // value. That can happen in the snapped range, which has just 9601 steps.
            ASSERT_TRUE (ExactValue::set (p, held) || p.get() == held);
            reachable += p.get() == held ? 1 : 0;
            EXPECT_FALSE (ExactValue::set (p, held)) << "nothing to do the second time";
        }
        EXPECT_EQ (reachable, 2000) << r.start << ".." << r.end;
    }

    juce::AudioParameterFloat p (juce::ParameterID ("p", 1), "P", juce::NormalisableRange<float> (0.0f, 1.0f), 0.5f);
    // The result tells whether the parameter moved, not whether it reached the request: 7.0
    // returns true because 0.5 became 1.0. The NaN must therefore leave 0.5 in place for the later
    // checks.
    EXPECT_FALSE (ExactValue::set (p, std::numeric_limits<float>::quiet_NaN()));
    EXPECT_EQ (p.get(), 0.5f);
    EXPECT_TRUE (ExactValue::set (p, 7.0f));
    EXPECT_EQ (p.get(), 1.0f) << "beyond the range: the nearest end";
    EXPECT_FALSE (ExactValue::set (p, 7.0f)) << "already as near as it gets";
}

} // namespace
} // namespace tlvn

namespace tlvn
{
namespace host_values_test
{

TEST (HostValueTexts, EveryDefaultReadsAsItsNominalValue)
{
    TestProcessor processor;
    int checked = 0;
    for (auto* p : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        ASSERT_NE (ranged, nullptr);
        const auto id = ranged->getParameterID();
        const auto description = ParamDescription::get_all_param_descriptions()[id];
        const float nominal = description.get_ranged_default();
        const auto text = ranged->getText (ranged->getDefaultValue(), 64);

        EXPECT_FALSE (text.containsIgnoreCase ("e-")) << id << ": " << text;
        // Rejects a negative zero such as "-0.00" but lets "-0.5" pass, since its leading number
        // is not zero.
        EXPECT_FALSE (text.startsWith ("-0") && ValueText::leading_number (text) == 0.0f) << id << ": " << text;
        // A nominal zero must read as exactly 0. Other values may be off by a thousandth plus 0.01
        // for rounding in the text, so 1000 may differ by 1.01.
        if (nominal == 0.0f)
            EXPECT_EQ (ValueText::leading_number (text), 0.0f) << id << ": " << text;
        else
            EXPECT_NEAR (ValueText::leading_number (text), nominal, std::abs (nominal) * 1.0e-3f + 0.01f)
                << id << ": " << text;
        ++checked;
    }
    EXPECT_EQ (checked, processor.getParameters().size());

    // The case that showed a rounding residue: a range skewed around a centre of 0.
    auto* inharm = processor.model()._apvts->getParameter ("osc1_p6");
    ASSERT_NE (inharm, nullptr);
    EXPECT_EQ (inharm->getText (inharm->getDefaultValue(), 64), "0");
    const auto& value = *processor.model()._param_registry->get_param ("osc1_p6")->value;
    EXPECT_EQ (value._value_to_text (value.get_ranged_value()), "0") << "the editor's text too";
}

TEST (HostValueTexts, OnlyResiduesBesideZeroBecomeZero)
{
    struct Case
    {
        float value, span, expected;
    };
    // The pairs bracket a limit of about a millionth of the span: with 1.3, 1.2e-6 becomes 0 and
    // 1.4e-6 stays. A span of 0 leaves even 1.0e-9 as it is.
    const Case cases[] {
        { 2.98023e-08f, 1.3f, 0.0f },  { -1.0e-6f, 1.3f, 0.0f },   { 1.2e-6f, 1.3f, 0.0f },
        { 1.4e-6f, 1.3f, 1.4e-6f },    { 0.001f, 20000.0f, 0.0f }, { 0.03f, 20000.0f, 0.03f },
        { 1.0e-9f, 0.0f, 1.0e-9f },    { 0.5f, 1.0f, 0.5f },       { -2.0e-7f, 1.0f, 0.0f },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ValueText::zero_snapped (c.value, c.span), c.expected) << c.value << " in a span of " << c.span;
}

} // namespace
} // namespace tlvn

namespace tlvn
{
namespace host_values_test
{

TEST (RefusedHostState, IsLoggedOnceWithItsReason)
{
    for (const bool use_xml : { false, true })
    {
        TestProcessor processor (use_xml);
        juce::MemoryBlock good;
        processor.getStateInformation (good);

        juce::MemoryOutputStream foreign_bytes;
        // A well-formed tree of a foreign type: it can be parsed, so it has to be refused for its
        // type.
        juce::ValueTree ("SomethingElse").writeToStream (foreign_bytes);
        const char garbage[] = "\x01\x02\x03 not a state";

        const juce::MemoryBlock inputs[] {
            juce::MemoryBlock(),
            juce::MemoryBlock (garbage, sizeof (garbage)),
            juce::MemoryBlock (good.getData(), good.getSize() / 2),
            foreign_bytes.getMemoryBlock(),
        };

        for (const auto& input : inputs)
        {
            // A new capture for each input, opened before the restore, keeps the error counts
            // apart.
            test::LogCapture log;
            processor.setStateInformation (input.getData(), int (input.getSize()));
            test::run_message_loop_for (20);

            const auto texts = log.texts();
            int errors = 0, error_at = -1;
            for (int i = 0; i < texts.size(); ++i)
                if (texts[i].startsWith ("ERROR - ") && texts[i].contains ("load plugin state"))
                    ++errors, error_at = i;
            EXPECT_EQ (errors, 1) << (use_xml ? "xml, " : "binary, ") << input.getSize() << " bytes:\n"
                                  << texts.joinIntoString ("\n");
            // The reason may stand on the line after the error or in the error line itself. The
            // length check keeps a bare "()" from passing as a following reason.
            const bool reason_follows = error_at >= 0 && error_at + 1 < texts.size()
                                        && texts[error_at + 1].startsWith ("(") && texts[error_at + 1].length() > 2;
            const bool reason_inline = error_at >= 0 && texts[error_at].contains ("(");
            EXPECT_TRUE (reason_follows || reason_inline) << texts.joinIntoString ("\n");
        }
    }
}

} // namespace
} // namespace tlvn
