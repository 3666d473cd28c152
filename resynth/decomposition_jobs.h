#pragma once

#include "resynth/decomposer_widget.h"

namespace tlvn
{

/** The decomposition jobs one instance has started. The jobs delete themselves when they end;
    this keeps only weak references, so that the instance can stop the workers still running
    when it closes: a worker must never outlive the code and the instance it runs for. Message
    thread. */
class DecompositionJobs
{
public:
    DecompositionJobs() = default;
    DecompositionJobs (const DecompositionJobs&) = delete;
    DecompositionJobs& operator= (const DecompositionJobs&) = delete;

    /** Cancels what still runs (see `cancel_all`). */
    ~DecompositionJobs() { cancel_all (default_wait_ms); }

    /** Starts a job (`DecomposerWidget::start`) and remembers it. */
    DecomposerWidget* start (juce::File file, juce::Component* centre_on, const Logging* log_part,
                             DecomposerWidget::Handover on_done, bool use_v2, int osc_number);

    /** Tells every running worker to stop, then waits for each in turn, all of them together at
        most `wait_ms` (a worker checks for the request between its steps and inside the long
        ones). True when no worker runs any more. A hand-over a worker posted before it ended
        still arrives; its receiver decides whether it is wanted. */
    bool cancel_all (int wait_ms);

    /** Workers still running. */
    int num_running() const;

    static constexpr int default_wait_ms = 5000;

private:
    /** Forgets the jobs that have deleted themselves. */
    void forget_ended();

    juce::Array<juce::WeakReference<DecomposerWidget>> _jobs;
};

} // namespace tlvn
