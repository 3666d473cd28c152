// The audio thread reads each parameter's plain value once per sub-block and lets every voice and
// block of that sub-block share it: the shared read must give the bits a fresh read gives, for
// every range shape and offset, hold still within the sub-block, and follow changes at the next.
// Its plain read is kept while the value's change count stays: every change, made between
// sub-blocks, by the host's thread or of the modulation, must still reach the next read.

#include "params/host_float_parameter.h"
#include "params/plugin_param.h"
#include "params/voice.h"
#include "state/ids.h"
#include "support/fake_mod_src.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <limits>
#include <thread>

namespace tlvn
{
namespace plugin_param_test
{

bool same_bits (float a, float b)
{
    return std::memcmp (&a, &b, sizeof (float)) == 0;
}

ParamDescription description (float min, float max, float centre, int decimals, float mod_scale)
{
    ParamDescription d ("plugin_param_test", "P", "P", decimals, false, false, false, min, max, 0.5f, centre, "", "");
    d.mod_scale = mod_scale;
    return d;
}

std::shared_ptr<PluginParam> make_param (const ParamDescription& d, float value_01)
{
    auto value = std::make_shared<ValueTreeParameter> (juce::ValueTree (ID::DYN_PARAM), d, nullptr, "");
    value->set_value_01_wo_um (value_01);
    return std::make_shared<PluginParam> (d, value, 4);
}

TEST (PluginParam, ReadsSharedInASubblockGiveTheBitsOfAFreshRead)
{
    const struct
    {
        const char* name;
        ParamDescription d;
        float value_01;
        std::array<float, 3> offsets; // voices 0, 1, 2
    } cases[] = {
        { "linear, unmodulated", description (0.0f, 10.0f, 5.0f, 2, 1.0f), 0.37f, { 0.0f, 0.0f, 0.0f } },
        { "linear, voices apart", description (0.0f, 10.0f, 5.0f, 2, 1.0f), 0.37f, { 0.0f, 0.25f, -0.1f } },
        { "skewed cutoff", description (20.0f, 20000.0f, 1000.0f, 0, 1.0f), 0.81f, { 0.0f, 0.05f, 1e-7f } },
        { "offsets beyond the range", description (20.0f, 20000.0f, 1000.0f, 0, 1.0f), 0.5f, { 2.0f, -3.0f, 0.0f } },
        { "half modulation scale", description (-1.0f, 1.0f, 0.0f, 2, 0.5f), 0.5f, { -0.0f, 0.3f, -0.7f } },
        { "at the edges", description (0.0f, 1.0f, 0.5f, 3, 1.0f), 1.0f, { 0.0f, -1e-8f, 0.5f } },
        { "at zero", description (0.0f, 1.0f, 0.8f, 3, 1.0f), 0.0f, { 0.0f, -0.5f, 1e-6f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        test::Voices voices (3);
        const auto param = make_param (c.d, c.value_01);
        for (int v = 0; v < 3; ++v)
            param->AT_store_voice_offset (v, c.offsets[(size_t) v]);

        // Two sub-blocks, each voice reading twice; then outside any render.
        for (const std::uint64_t subblock : { std::uint64_t { 7 }, std::uint64_t { 8 }, std::uint64_t { 0 } })
            for (int round = 0; round < 2; ++round)
                for (int v = 0; v < 3; ++v)
                {
                    voices[v]->_AT_subblock = subblock;
                    const float fresh = param->get_modulated_value (voices[v]);
                    const float shared = param->AT_get_modulated_value (voices[v]);
                    EXPECT_TRUE (same_bits (shared, fresh))
                        << "sub-block " << subblock << ", voice " << v << ": " << shared << " shared, " << fresh << " fresh";
                }
    }
}

TEST (PluginParam, ASubblockHoldsItsFirstReadAndTheNextOneFollowsTheValue)
{
    test::Voices voices (2);
    const auto d = description (20.0f, 20000.0f, 1000.0f, 0, 1.0f);
    const auto param = make_param (d, 0.25f);
    param->AT_store_voice_offset (1, 0.125f);
    voices[0]->_AT_subblock = voices[1]->_AT_subblock = 3;
    const float before_0 = param->AT_get_modulated_value (voices[0]);
    const float before_1 = param->AT_get_modulated_value (voices[1]);

    // A change while the sub-block renders: its voices go on hearing one value, while the
    // offset of each voice is read at every call.
    param->value->set_value_01_wo_um (0.75f);
    EXPECT_EQ (param->AT_get_modulated_value (voices[0]), before_0);
    EXPECT_EQ (param->AT_get_modulated_value (voices[1]), before_1);
    param->AT_store_voice_offset (1, 0.0f);
    EXPECT_EQ (param->AT_get_modulated_value (voices[1]), before_0);

    voices[0]->_AT_subblock = voices[1]->_AT_subblock = 4;
    EXPECT_EQ (param->AT_get_modulated_value (voices[1]), param->get_modulated_value (voices[1]));
    EXPECT_NE (param->AT_get_modulated_value (voices[0]), before_0);

    // Outside a render every read is fresh, and so is the global one.
    voices[0]->_AT_subblock = 0;
    param->value->set_value_01_wo_um (0.5f);
    EXPECT_EQ (param->AT_get_modulated_value (voices[0]), param->get_modulated_value (voices[0]));
    EXPECT_EQ (param->AT_get_modulated_value (nullptr), param->get_globally_modulated_value());
}

TEST (PluginParam, SharedReadsFollowEachVoicesOffsetAndKnowNoVoiceBeyondThem)
{
    // The parameter keeps offsets for 4 voices; voices 4 and 9 lie beyond them and hear the
    // plain value, as a fresh read gives it.
    test::Voices voices (10);
    const auto param = make_param (description (20.0f, 20000.0f, 1000.0f, 0, 1.0f), 0.4f);
    param->AT_store_voice_offset (2, 0.2f);
    for (const int v : { 0, 1, 2, 3, 4, 9 })
        voices[v]->_AT_subblock = 11;

    const float plain = param->AT_get_modulated_value (voices[0]);
    for (int round = 0; round < 3; ++round)
    {
        // A modulation that appears or moves between two reads of one sub-block is heard at once.
        param->AT_store_voice_offset (3, round == 0 ? 0.0f : -0.1f * float (round));
        for (const int v : { 0, 1, 2, 3, 4, 9 })
        {
            const float shared = param->AT_get_modulated_value (voices[v]);
            EXPECT_TRUE (same_bits (shared, param->get_modulated_value (voices[v]))) << "voice " << v << ", round " << round;
            if (v == 2 || (v == 3 && round > 0))
                EXPECT_NE (shared, plain) << "voice " << v << ", round " << round;
            else
                EXPECT_EQ (shared, plain) << "voice " << v << ", round " << round;
        }
    }
}

/** A parameter as the host holds it, with its own float parameter, or as a tree holds it. */
struct Held
{
    Held (const ParamDescription& d, bool on_host)
    {
        if (on_host)
        {
            host = std::make_unique<HostFloatParameter> (juce::ParameterID { "plugin_param_test", 1 }, "P",
                                                         d.get_range(), d.get_ranged_default());
            param = std::make_shared<PluginParam> (d, std::make_shared<HostParameter> (*host, d, ""), 4);
        }
        else
            param = make_param (d, d.default_01);
    }

    ~Held() { param.reset(); }

    /** A change as the host makes it, or as an undo writes the tree. */
    void set_01 (float value_01) const
    {
        if (host != nullptr)
            static_cast<juce::AudioProcessorParameter&> (*host).setValue (value_01);
        else
            param->value->set_value_01_wo_um (value_01);
    }

    std::unique_ptr<HostFloatParameter> host;
    std::shared_ptr<PluginParam> param;
};

/** Every audio-thread read of the sub-block against a fresh read: two voices apart and one
    plain, the global value, the normalised and the stored value. */
void expect_fresh_bits (const PluginParam& param, const test::Voices& voices, std::uint64_t subblock, const char* when)
{
    for (int v = 0; v < 3; ++v)
    {
        voices[v]->_AT_subblock = subblock;
        EXPECT_TRUE (same_bits (param.AT_get_modulated_value (voices[v]), param.get_modulated_value (voices[v])))
            << when << ", voice " << v;
    }
    EXPECT_TRUE (same_bits (param.AT_get_globally_modulated_value(), param.get_globally_modulated_value())) << when;
    EXPECT_TRUE (same_bits (param.AT_get_value_01(), param.value->get_value_01())) << when;
    EXPECT_TRUE (same_bits (param.AT_get_stored_ranged_value(), param.value->get_ranged_value())) << when;
}

TEST (PluginParam, KeptReadsFollowEveryChangeBetweenSubblocksAndEveryModulation)
{
    // A skewed range, and a choice, whose stored value a block truncates.
    for (const auto& d : { description (20.0f, 20000.0f, 1000.0f, 0, 0.5f), description (0.0f, 4.0f, 2.0f, 0, 1.0f) })
        for (const bool on_host : { true, false })
        {
            SCOPED_TRACE (on_host ? "host value" : "tree value");
            SCOPED_TRACE (d.max);
            const Held held (d, on_host);
            auto& param = *held.param;
            test::Voices voices (3);
            param.AT_store_voice_offset (1, 0.25f);
            std::uint64_t subblock = 1;

            expect_fresh_bits (param, voices, subblock++, "first read");
            for (const float value_01 : { 0.65f, 0.65f, 0.0f, 1.0f, 0.3f })
            {
                held.set_01 (value_01);
                expect_fresh_bits (param, voices, subblock++, "after a change");
            }

            // The modulation moves without the value: the global and the voices' reads follow
            // it at once, in the same sub-block.
            param.modulated_value._agg_sum.store (-0.2f);
            param.AT_store_voice_offset (2, 0.4f);
            expect_fresh_bits (param, voices, subblock - 1, "modulation moved");
            param.modulated_value._agg_sum.store (0.0f);
            param.AT_store_voice_offset (1, 0.0f);
            expect_fresh_bits (param, voices, subblock++, "modulation gone");
        }
}

TEST (PluginParam, AHostValueCountsOnlyChangesOfItsBits)
{
    const auto d = description (0.0f, 10.0f, 5.0f, 2, 1.0f);
    const Held held (d, true);
    const auto* count = held.param->value->get_change_count();
    ASSERT_NE (count, nullptr);
    EXPECT_EQ (Held (d, false).param->value->get_change_count(), nullptr) << "a tree value is compared itself";

    held.set_01 (0.4f);
    const auto before = count->load();
    held.set_01 (0.4f);
    EXPECT_EQ (count->load(), before) << "the same value again";
    held.set_01 (std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (count->load(), before) << "a NaN keeps the last value";
    held.set_01 (0.41f);
    EXPECT_GT (count->load(), before);
}

TEST (PluginParam, AChangeTheHostMakesOnItsOwnThreadReachesTheNextSubblock)
{
    const auto d = description (20.0f, 20000.0f, 1000.0f, 0, 1.0f);
    const Held held (d, true);
    auto& param = *held.param;
    test::Voices voices (3);
    param.AT_store_voice_offset (1, 0.1f);

    // The host moves the value while sub-blocks render; each sub-block holds one value for
    // all its reads, and the one after the host stopped hears its last value.
    std::atomic<bool> done { false };
    std::thread host ([&] {
        for (int i = 0; i < 20000; ++i)
            held.set_01 (float (i % 1000) / 1000.0f);
        held.set_01 (0.123f);
        done.store (true);
    });
    std::uint64_t subblock = 1;
    while (! done.load())
    {
        voices[0]->_AT_subblock = voices[1]->_AT_subblock = ++subblock;
        const float first = param.AT_get_modulated_value (voices[0]);
        param.AT_get_modulated_value (voices[1]);
        ASSERT_TRUE (same_bits (param.AT_get_modulated_value (voices[0]), first)) << "sub-block " << subblock;
    }
    host.join();

    expect_fresh_bits (param, voices, ++subblock, "after the host's changes");
    EXPECT_TRUE (same_bits (param.AT_get_modulated_value (voices[0]), param.value->convert_from_01 (param.value->get_value_01())));
}

} // namespace plugin_param_test
} // namespace tlvn
