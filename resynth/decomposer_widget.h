#pragma once

#include "core/the_log.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>

namespace tlvn
{

class NMFSet;

/** One resynthesis job: decomposes a sample file on a worker thread behind a progress window
    with a "CANCEL" button, and hands the set to `on_done` on the message thread.

    The window never runs a modal loop: `start` opens it and returns at once. The hand-over is
    posted before the worker ends and is dropped if the widget is gone by then. */
class DecomposerWidget : public juce::ThreadWithProgressWindow
{
public:
    using Handover = std::function<void (std::shared_ptr<NMFSet>)>;

    /** `centre_on` is the component the window is centred on and `log_part` the logging part
        whose number tags the job's lines; neither is owned, and only the number is kept. */
    DecomposerWidget (juce::File file_to_decompose, juce::Component* centre_on, const Logging* log_part,
                      Handover on_done, bool use_v2, int osc_number);

    /** Stops the worker (waiting up to the cancel time-out) before anything it uses goes. */
    ~DecomposerWidget() override;

    /** The worker: decomposes the file and posts the set, or an empty set when the path is not
        a file. A set the pipeline could not finish is posted too; the receiver checks it. */
    void run() override;

    /** The starter: opens the window and starts the job without blocking. When the window
        closes it logs whether the job ended normally or was aborted and deletes itself after
        the hand-over has been delivered. The returned window may be styled before the first
        message-loop turn; it is not the caller's to delete. */
    static DecomposerWidget* start (juce::File file_to_decompose, juce::Component* centre_on, const Logging* log_part,
                                    Handover on_done, bool use_v2, int osc_number);

    /** Called on the message thread when the window has closed, with whether the user
        cancelled, after the outcome is logged. It may delete a widget its owner made, never
        one from `start`. */
    std::function<void (bool user_cancelled)> on_closed;

    const juce::File file;
    juce::Component* const ui;
    Handover on_done;
    /** Set by the worker just before it posts the hand-over. */
    std::atomic<bool> result_posted { false };
    const bool use_v2;
    const int osc_number;

    static constexpr int cancel_time_out_ms = 10000;

    /** A weak reference to this widget, formed on the message thread when it is made; the worker
        posts its hand-over through a copy. */
    const juce::WeakReference<DecomposerWidget>& self_reference() const noexcept { return _self; }

private:
    void threadComplete (bool user_pressed_cancel) override;

    /** The worker's progress reaches the window's bar on the message thread, where the bar's own
        timer reads the window's figure: the worker never writes that figure itself. */
    struct ProgressForwarder : juce::Timer
    {
        explicit ProgressForwarder (DecomposerWidget& owner) : widget (owner) {}
        void timerCallback() override { widget.forward_progress(); }
        DecomposerWidget& widget;
    };
    /** Hands the newest fraction to the window. Message thread. */
    void forward_progress();
    /** Holds the worker until the bar has been handed its last fraction, or until it is asked
        to stop: the framework closes the window as soon as the worker has ended, and the bar
        would close on an older figure. Worker. */
    void wait_until_progress_shown();
    /** The worker's newest fraction, how many fractions it has given, and how many of them the
        bar had been handed at the forwarder's last turn. */
    std::atomic<double> _progress { 0.0 };
    std::atomic<int> _progress_given { 0 };
    std::atomic<int> _progress_shown { 0 };
    ProgressForwarder _progress_forwarder { *this };

    /** A copy of the editor's number: the worker never reaches into an editor that the host
        may close while the job runs. */
    Logging _log_part;
    bool _deletes_itself = false;

    /** Formed in the constructor: a reference formed on the worker would create the shared
        holder there, racing the destructor clearing it. */
    juce::WeakReference<DecomposerWidget> _self;

    JUCE_DECLARE_WEAK_REFERENCEABLE (DecomposerWidget)
    JUCE_DECLARE_NON_COPYABLE (DecomposerWidget)
};

} // namespace tlvn
