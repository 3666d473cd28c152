#include "resynth/decomposer_widget.h"

#include "resynth/decomposer.h"
#include "resynth/nmf_set.h"

#include <cstdlib>

namespace tlvn
{

DecomposerWidget::DecomposerWidget (juce::File file_to_decompose, juce::Component* centre_on, const Logging* log_part,
                                    Handover handover, bool run_v2, int osc)
    : juce::ThreadWithProgressWindow ("RE-SYNTHESIZE ... ", true, true, cancel_time_out_ms, "CANCEL", centre_on)
    , file (std::move (file_to_decompose))
    , ui (centre_on)
    , on_done (std::move (handover))
    , use_v2 (run_v2)
    , osc_number (osc)
    , _log_part (log_part != nullptr ? log_part->get_instance_nbr() : -1)
{
    _self = this;
    _progress_forwarder.startTimer (20);
}

DecomposerWidget::~DecomposerWidget()
{
    // A hand-over still queued finds no widget from here on.
    masterReference.clear();
    _progress_forwarder.stopTimer();
    stopThread (cancel_time_out_ms);
}

void DecomposerWidget::run()
{
    auto engine = std::make_shared<Decomposer>();
    engine->log_target = &_log_part;
    engine->attach_to_progress_window (this);
    // The window's stop request as attached; the fraction through the forwarder instead.
    engine->on_progress = [this] (double fraction) {
        _progress.store (fraction, std::memory_order_relaxed);
        _progress_given.fetch_add (1, std::memory_order_release);
    };

    // Other users of the C library's generator (reverb phases, grain jitter) start from the same
    // sequence after every job.
    std::srand (1373858591);

    const juce::File target = file;
    const bool v2 = use_v2;
    const int osc = osc_number;

    auto result = std::make_shared<NMFSet> (false);
    if (target.existsAsFile())
    {
        result = v2 ? engine->create_decomposition_v2 (target, osc) : engine->create_decomposition_v1 (target, osc);
    }
    else
    {
        engine->log ("Resynthesizer: " + target.getFullPathName() + " is not a file.");
        result = std::make_shared<NMFSet> (false);
    }

    if (result == nullptr)
    {
        wait_until_progress_shown();
        return;
    }

    result_posted = true;
    juce::MessageManager::callAsync (
        [self = _self, handover = on_done, result]
        {
            if (self != nullptr && handover)
                handover (result);
        });
    wait_until_progress_shown();
}

void DecomposerWidget::forward_progress()
{
    // The count first: the fraction read after it is that one or a newer one.
    const int given = _progress_given.load (std::memory_order_acquire);
    setProgress (_progress.load (std::memory_order_relaxed));
    _progress_shown.store (given, std::memory_order_release);
}

void DecomposerWidget::wait_until_progress_shown()
{
    while (! threadShouldExit()
           && _progress_shown.load (std::memory_order_acquire) < _progress_given.load (std::memory_order_relaxed))
        wait (5);
}

DecomposerWidget* DecomposerWidget::start (juce::File file_to_decompose, juce::Component* centre_on,
                                           const Logging* log_part, Handover handover, bool run_v2, int osc)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto* widget =
        new DecomposerWidget (std::move (file_to_decompose), centre_on, log_part, std::move (handover), run_v2, osc);
    widget->_deletes_itself = true;
    widget->launchThread();
    return widget;
}

void DecomposerWidget::threadComplete (bool user_pressed_cancel)
{
    _log_part.log (! user_pressed_cancel && result_posted ? "Re-synthesize thread ended normally."
                                                          : "Re-synthesize thread was aborted.");

    // The hand-over was posted before the worker ended, so it is ahead of this in the queue:
    // deleting from there lets it through.
    if (_deletes_itself)
        juce::MessageManager::callAsync ([this] { delete this; });

    if (on_closed)
        on_closed (user_pressed_cancel);
}

} // namespace tlvn
