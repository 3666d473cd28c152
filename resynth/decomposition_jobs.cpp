/*
 * Starts resynthesis jobs and keeps a weak reference to each, through which running workers are
 * counted, or stopped and waited for.
 */
#include "resynth/decomposition_jobs.h"

namespace tlvn
{

DecomposerWidget* DecompositionJobs::start (juce::File file, juce::Component* centre_on, const Logging* log_part,
                                            DecomposerWidget::Handover on_done, bool use_v2, int osc_number)
{
    forget_ended();
    auto* widget = DecomposerWidget::start (std::move (file), centre_on, log_part, std::move (on_done), use_v2, osc_number);
    // The widget still exists here: a job deletes itself only in a later message-loop turn.
    _jobs.add (widget->self_reference());
    return widget;
}

void DecompositionJobs::forget_ended()
{
    _jobs.removeIf ([] (const juce::WeakReference<DecomposerWidget>& job) { return job.get() == nullptr; });
}

bool DecompositionJobs::cancel_all (int wait_ms)
{
    forget_ended();

    // Every worker hears the request first, so they wind down side by side.
    for (const auto& job : _jobs)
        if (auto* widget = job.get())
            widget->signalThreadShouldExit();

    // One deadline serves all jobs: of 5000 ms, a first worker that takes 3000 leaves the second
    // about 2000.
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, wait_ms);
    bool all_ended = true;
    for (const auto& job : _jobs)
        if (auto* widget = job.get())
        {
            const auto now = juce::Time::getMillisecondCounter();
            const int left = now < deadline ? (int) (deadline - now) : 0;
            // The wait stands before the `&&`, so later workers are still waited for after one has
            // timed out.
            all_ended = widget->waitForThreadToExit (left) && all_ended;
        }

    return all_ended;
}

int DecompositionJobs::num_running() const
{
    int running = 0;
    for (const auto& job : _jobs)
        if (auto* widget = job.get(); widget != nullptr && widget->isThreadRunning())
            ++running;
    return running;
}

} // namespace tlvn
