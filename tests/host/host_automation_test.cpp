// Automation the ways hosts send it: from the audio thread between 32-sample pieces of a block,
// from the message thread while the audio thread plays, with values out of range or not numbers
// at all; and every parameter's text at its ends and middle.

#include "host/host_fixture.h"

#include "support/test_environment.h"

#include <clocale>
#include <limits>
#include <random>
#include <thread>

namespace tlvn::host
{
namespace host_automation_test
{

/** What a value became in the plug-in: saved, then restored into a fresh instance. Hosts save
    a while after the last change; the plug-in announces changes from other threads by timer. */
std::vector<float> values_through_a_fresh_instance (BundleHost& host, juce::AudioPluginInstance& instance,
                                                    const std::function<std::unique_ptr<juce::AudioPluginInstance>()>& open)
{
    juce::ignoreUnused (host);
    test::run_message_loop_for (200);
    juce::MemoryBlock saved;
    instance.getStateInformation (saved);
    auto fresh = open();
    if (fresh == nullptr)
        return {};
    fresh->setStateInformation (saved.getData(), int (saved.getSize()));
    return parameter_values (*fresh);
}

std::vector<TimedMidi> held_chord()
{
    return { { 3, juce::MidiMessage::noteOn (1, 48, 0.8f) }, { 700, juce::MidiMessage::noteOn (1, 55, 0.7f) },
             { 1500, juce::MidiMessage::noteOn (1, 64, 0.6f) } };
}

class Automation : public BundleHost
{
protected:
    std::unique_ptr<juce::AudioPluginInstance> fresh() { return open(); }
};

TEST_F (Automation, FromTheAudioThreadBetweenPiecesOf32Samples)
{
    auto instance = open (48000.0, 512);
    ASSERT_NE (instance, nullptr);
    const auto parameters = product_parameters (*instance);
    ASSERT_FALSE (parameters.empty());

    // The audio thread plays 512-sample blocks as 16 calls of 32 samples, as hosts that split
    // blocks at automation points do, and sets one parameter after another before each call.
    std::vector<float> last (parameters.size(), -1.0f);
    std::thread audio (
        [&]
        {
            Player player (*instance, 512);
            std::mt19937 generator (17);
            std::uniform_real_distribution<float> value (0.0f, 1.0f);
            size_t next = 0;
            player.play_blocks (48000 * 2, 32, held_chord(),
                                [&] (int64_t)
                                {
                                    for (int k = 0; k < 3; ++k, next = (next + 1) % parameters.size())
                                    {
                                        last[next] = value (generator);
                                        parameters[next]->setValue (last[next]);
                                    }
                                });
            EXPECT_TRUE (player.scan.all_finite()) << "parameters set from the audio thread between 32-sample calls";
        });
    audio.join();

    const auto restored = values_through_a_fresh_instance (*this, *instance, [this] { return fresh(); });
    ASSERT_EQ (restored.size(), parameters.size());
    for (size_t i = 0; i < parameters.size(); ++i)
        if (last[i] >= 0.0f)
            EXPECT_NEAR (restored[i], last[i], 0.02f)
                << "parameter " << parameters[i]->getName (64) << " set from the audio thread between 32-sample calls";
}

TEST_F (Automation, FromTheMessageThreadWhileTheAudioThreadPlays)
{
    auto instance = open (44100.0, 256);
    ASSERT_NE (instance, nullptr);
    const auto parameters = product_parameters (*instance);

    std::atomic<bool> stop { false };
    std::atomic<bool> finite { true };
    std::thread audio (
        [&]
        {
            Player player (*instance, 256);
            while (! stop)
                player.play (256, random_blocks (256, 3), held_chord());
            finite = player.scan.all_finite();
        });

    std::mt19937 generator (29);
    std::uniform_real_distribution<float> value (0.0f, 1.0f);
    std::vector<float> last (parameters.size(), -1.0f);
    for (int round = 0; round < 4; ++round)
    {
        for (size_t i = 0; i < parameters.size(); ++i)
        {
            last[i] = value (generator);
            parameters[i]->beginChangeGesture();
            parameters[i]->setValueNotifyingHost (last[i]);
            parameters[i]->endChangeGesture();
        }
        test::run_message_loop_for (20);
    }
    stop = true;
    audio.join();
    EXPECT_TRUE (finite.load()) << "parameters set from the message thread while the audio thread plays (44100 Hz, blocks of 1 to 256)";

    const auto restored = values_through_a_fresh_instance (*this, *instance, [this] { return fresh(); });
    ASSERT_EQ (restored.size(), parameters.size());
    for (size_t i = 0; i < parameters.size(); ++i)
        EXPECT_NEAR (restored[i], last[i], 0.02f)
            << "parameter " << parameters[i]->getName (64) << " set from the message thread while the audio thread plays";
}

bool is_number_text_fault (const juce::String& text)
{
    return text.trim().isEmpty() || text.containsIgnoreCase ("nan") || text.containsIgnoreCase ("inf");
}

TEST_F (Automation, EveryTextAtTheEndsAndMiddleIsReadableInAnyLocale)
{
    auto instance = open();
    ASSERT_NE (instance, nullptr);

    const auto texts = [&instance]
    {
        juce::StringArray all;
        for (auto* parameter : product_parameters (*instance))
            for (const float v : { 0.0f, 0.5f, 1.0f })
                all.add (parameter->getName (64) + " at " + juce::String (v) + ": " + parameter->getText (v, 64));
        return all;
    };

    const auto in_c = texts();
    for (const auto& line : in_c)
        EXPECT_FALSE (is_number_text_fault (line.fromFirstOccurrenceOf (": ", false, false))) << line;

    // A host running in a language that writes a decimal comma gets the same texts.
    for (const char* name : { "de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8" })
    {
        if (std::setlocale (LC_ALL, name) == nullptr)
            continue;
        const auto in_comma_locale = texts();
        std::setlocale (LC_ALL, "C");
        EXPECT_EQ (in_comma_locale, in_c) << "texts differ under the locale " << name;
        break;
    }
    std::setlocale (LC_ALL, "C");
}

TEST_F (Automation, CarelessValuesAreClampedOrIgnored)
{
    auto instance = open (48000.0, 128);
    ASSERT_NE (instance, nullptr);
    const auto parameters = product_parameters (*instance);

    constexpr float careless[] = { -0.1f, 1.1f, std::numeric_limits<float>::quiet_NaN(),
                                   std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity() };
    const char* const careless_names[] = { "-0.1", "1.1", "NaN", "+inf", "-inf" };

    for (size_t c = 0; c < std::size (careless); ++c)
    {
        const auto what = std::string ("every parameter set to ") + careless_names[c] + " from the audio thread, 48000 Hz, blocks of 128 samples";

        // The audio thread: the host's parameter queue reaches the plug-in with the next block.
        std::thread audio (
            [&]
            {
                Player player (*instance, 128);
                for (auto* parameter : parameters)
                    parameter->setValue (careless[c]);
                player.play_blocks (9600, 128, held_chord());
                EXPECT_TRUE (player.scan.all_finite()) << what;
                EXPECT_LE (player.scan.peak, 4.0f) << what;
            });
        audio.join();

        // What the plug-in now holds is a value in range, with a readable text.
        const auto restored = values_through_a_fresh_instance (*this, *instance, [this] { return fresh(); });
        ASSERT_EQ (restored.size(), parameters.size()) << what;
        for (size_t i = 0; i < parameters.size(); ++i)
        {
            EXPECT_TRUE (std::isfinite (restored[i]) && restored[i] >= 0.0f && restored[i] <= 1.0f)
                << what << ": parameter " << parameters[i]->getName (64) << " holds " << restored[i];
            const auto text = parameters[i]->getText (careless[c], 64);
            EXPECT_FALSE (is_number_text_fault (text))
                << "text of " << careless_names[c] << " for parameter " << parameters[i]->getName (64) << ": \"" << text << "\"";
        }

        // The instance still plays normally afterwards.
        for (auto* parameter : parameters)
            parameter->setValueNotifyingHost (parameter->getDefaultValue());
    }
}

} // namespace
} // namespace tlvn::host
