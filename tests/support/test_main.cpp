#include "support/test_environment.h"
#include "support/virtual_display.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <csignal>

int main (int argc, char** argv)
{
    // Before JUCE starts, so that nothing it opens can land in a real home.
    tlvn::test::isolate_home();

    // As in hosts: a write to a closed socket (the display, a message pipe during shut-down)
    // reports an error instead of killing the test without a word.
    std::signal (SIGPIPE, SIG_IGN);
    tlvn::test::prepare_virtual_display();

    ::testing::InitGoogleTest (&argc, argv);

    int result = 0;
    {
        // This thread becomes the message thread: code that must run there runs for real.
        juce::ScopedJuceInitialiser_GUI juce_runtime;
        result = RUN_ALL_TESTS();
    }

    tlvn::test::remove_isolated_home();
    return result;
}
