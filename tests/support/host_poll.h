#pragma once

#include "params/float_value.h"
#include "support/test_environment.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <thread>

namespace tlvn::test
{

/** Returns once the message thread's poll for changes that host threads leave on parameters has
    run after this call; false when it never came. One poll visits every host parameter, so the
    poll that announces a change a host thread leaves on the sentinel has handled every change
    left before it. `sentinel` is the value of `parameter`, which no test check reads. */
inline bool a_host_poll_passed (FloatValue& sentinel, juce::AudioProcessorParameter& parameter)
{
    struct Heard : Receiver
    {
        ~Heard() override { unlink_from_all(); }
        bool any = false;
    } heard;
    sentinel._on_value01_changed.connect (&heard, [&heard] (float) { heard.any = true; });

    const float next = parameter.getValue() < 0.5f ? 1.0f : 0.0f;
    std::thread ([&] { parameter.setValueNotifyingHost (next); }).join();
    return run_message_loop_until ([&] { return heard.any; });
}

} // namespace tlvn::test
