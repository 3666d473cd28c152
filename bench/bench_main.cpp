#include "support/virtual_display.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

int main (int argc, char** argv)
{
    ::benchmark::Initialize (&argc, argv);
    if (::benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    // Before the framework starts: a bare virtual screen lacks what the editor's windows need.
    tlvn::test::prepare_virtual_display();

    // Code under measurement may expect a message manager, as in a host.
    juce::ScopedJuceInitialiser_GUI juce_runtime;
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
