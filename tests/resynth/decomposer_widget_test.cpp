// The resynthesis job behind its progress window, on the test display with a real message loop.

#include "resynth/decomposer_widget.h"
#include "resynth/nmf_set.h"
#include "resynth/test_wav.h"
#include "support/log_capture.h"
#include "support/test_environment.h"
#include "support/virtual_display.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace tlvn
{
namespace decomposer_widget_test
{

// Runs the resynthesis job behind its progress window and checks what the log, the window and the
// receiver of the finished set get to see. Some tests call start and turn the message loop until
// on_closed and the hand-over have both come; others own the widget, launch its thread and sleep
// without turning the loop, so a posted result stays undelivered until they choose. Receiver and
// the fixture's members are reached through pointers, so they must outlive the widget. tone fills
// the test files with a 200 Hz sine at half of full scale.
float tone (int, int i)
{
    return float (0.5 * std::sin (juce::MathConstants<double>::twoPi * 200.0 * i / 44100.0));
}

/** What the receiver saw: how many hand-overs and the last set. */
struct Receiver
{
    int calls = 0;
    std::shared_ptr<NMFSet> set;

    DecomposerWidget::Handover handover()
    {
        return [this] (std::shared_ptr<NMFSet> s)
        {
            ++calls;
            set = std::move (s);
        };
    }
};

/** Whether a line of the log ends with the text, or only contains it. */
bool logged (const test::LogCapture& capture, const juce::String& text, bool anywhere = false)
{
    // Matching the end lets callers leave out the time and host in front of a line while still
    // pinning the rest of it.
    for (const auto& line : capture.new_lines())
        if (anywhere ? line.contains (text) : line.endsWith (text))
            return true;
    return false;
}

// Returns null if no direct child of the window is a text button with exactly this text, so
// callers check before they click.
juce::TextButton* cancel_button_of (DecomposerWidget& widget)
{
    for (auto* child : widget.getAlertWindow()->getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child);
            button != nullptr && button->getButtonText() == "CANCEL")
            return button;
    return nullptr;
}

class DecomposerWidgetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip inside SetUp also keeps the test body from running, so no window is created
        // without a display.
        if (! test::has_display())
            GTEST_SKIP() << "no display";
        centre.setBounds (0, 0, 400, 300);
    }

    test::TempFolder folder;
    juce::Component centre;
    Logging log_part { 4 };
};

TEST_F (DecomposerWidgetTest, AWindowWithAProgressBarAndACancelButton)
{
    auto widget = std::make_unique<DecomposerWidget> (juce::File(), &centre, &log_part, nullptr, true, 1);
    auto* window = widget->getAlertWindow();

    EXPECT_EQ (window->getName(), "RE-SYNTHESIZE ... ");
    EXPECT_EQ (window->getNumButtons(), 1);
    EXPECT_NE (cancel_button_of (*widget), nullptr);
    EXPECT_EQ (widget->ui, &centre);
    EXPECT_FALSE (widget->result_posted);
}

TEST_F (DecomposerWidgetTest, TheWeakReferenceIsFormedOnTheMessageThread)
{
    // The worker only copies it; forming it there would race the destructor.
    auto widget = std::make_unique<DecomposerWidget> (juce::File(), &centre, &log_part, nullptr, true, 1);
    EXPECT_EQ (widget->self_reference().get(), widget.get());

    const auto copy = widget->self_reference();
    widget.reset();
    EXPECT_EQ (copy.get(), nullptr);
}

TEST_F (DecomposerWidgetTest, EveryPathEndsInOneHandOver)
{
    const auto good = test::write_wav (folder.file ("good.wav"), 1, 11025, 44100.0, tone);
    const auto garbage = folder.file ("garbage.wav");
    garbage.replaceWithText ("not audio");

    struct Case
    {
        const char* name;
        juce::File file;
        juce::String line;
        bool valid;
    };
    // The empty path leaves two spaces in its line. Paths that are no file are refused by the
    // Resynthesizer line; a file that exists but holds no audio gets as far as Grain4Nmf.
    const Case cases[] = {
        { "empty path", juce::File(), "(4) Resynthesizer:  is not a file.", false },
        { "folder", folder.get(), "(4) Resynthesizer: " + folder.get().getFullPathName() + " is not a file.", false },
        { "missing", folder.file ("missing.wav"),
          "(4) Resynthesizer: " + folder.file ("missing.wav").getFullPathName() + " is not a file.", false },
        { "not audio", garbage, "(4) Grain4Nmf: " + garbage.getFullPathName() + " cant be read as audio file.", false },
        { "a sample", good, "(4) Re-synthesize thread ended normally.", true },
    };

    for (const auto& c : cases)
    {
        test::LogCapture capture;
        Receiver receiver;
        bool closed = false;
        // Starts as the opposite of what is expected, so the check below passes only if on_closed
        // has written it.
        bool cancelled = true;

        auto* widget = DecomposerWidget::start (c.file, &centre, &log_part, receiver.handover(), true, 1);
        // Set after start has returned: the test counts on closing being reported while the
        // message loop turns, which first happens below.
        widget->on_closed = [&] (bool user_cancelled)
        {
            closed = true;
            cancelled = user_cancelled;
            EXPECT_TRUE (widget->result_posted);
        };

        ASSERT_TRUE (test::run_message_loop_until ([&] { return closed && receiver.calls > 0; }, 60000)) << c.name;
        // Gives a second hand-over time to arrive; without it the count of one could be read too
        // early.
        test::run_message_loop_for (50);

        EXPECT_EQ (receiver.calls, 1) << c.name;
        ASSERT_NE (receiver.set, nullptr) << c.name;
        EXPECT_EQ (receiver.set->is_valid(), c.valid) << c.name;
        EXPECT_FALSE (cancelled) << c.name;
        EXPECT_TRUE (logged (capture, c.line)) << c.name << "\n" << capture.new_lines().joinIntoString ("\n");
        // The failing cases log this line too, since a refused file is a normal end and not an
        // abort.
        EXPECT_TRUE (logged (capture, "(4) Re-synthesize thread ended normally.")) << c.name;

        // Every job leaves the C library's generator at the same seed.
        const int after_job = std::rand();
        // The job's next number is drawn before this reseeding. Equal draws show that the job left
        // the generator freshly seeded with this value.
        std::srand (1373858591);
        EXPECT_EQ (after_job, std::rand()) << c.name;
    }
}

TEST_F (DecomposerWidgetTest, CancellingDuringTheFactorisationHandsOverAnInvalidSet)
{
    // Long enough that the factorisation is still running when the button is pressed.
    const auto file = test::write_wav (folder.file ("long.wav"), 1, 10 * 44100, 44100.0, tone);
    test::LogCapture capture;
    Receiver receiver;
    bool closed = false;
    bool cancelled = false;

    auto* widget = DecomposerWidget::start (file, &centre, &log_part, receiver.handover(), true, 1);
    widget->on_closed = [&] (bool user_cancelled)
    {
        closed = true;
        cancelled = user_cancelled;
    };

    ASSERT_TRUE (test::run_message_loop_until ([&] { return logged (capture, "(4) 000: \t", true) || closed; }, 60000));
    // The raw widget pointer is used below, so the test stops here if the window has already
    // closed.
    ASSERT_FALSE (closed);

    auto* cancel = cancel_button_of (*widget);
    ASSERT_NE (cancel, nullptr);
    // This only posts the click; it takes effect once the loop below turns.
    cancel->triggerClick();

    ASSERT_TRUE (test::run_message_loop_until ([&] { return closed && receiver.calls > 0; }));
    test::run_message_loop_for (50);

    EXPECT_TRUE (cancelled);
    EXPECT_EQ (receiver.calls, 1);
    ASSERT_NE (receiver.set, nullptr);
    EXPECT_FALSE (receiver.set->is_valid());
    EXPECT_TRUE (logged (capture, "(4) Re-synthesizer has been aborted."));
    EXPECT_TRUE (logged (capture, "(4) Re-synthesize thread was aborted."));
}

TEST_F (DecomposerWidgetTest, AWidgetGoneBeforeTheHandOverNeverCallsIt)
{
    Receiver receiver;
    auto widget = std::make_unique<DecomposerWidget> (juce::File(), &centre, &log_part, receiver.handover(), true, 1);
    widget->launchThread();

    // The worker posts and ends without the message loop turning; the widget goes first.
    const auto start = juce::Time::getMillisecondCounter();
    // Waits for both the posted result and the end of the thread, so that only the queued message
    // is left when the widget goes.
    while ((! widget->result_posted || widget->isThreadRunning())
           && juce::Time::getMillisecondCounter() - start < 10000)
        juce::Thread::sleep (1);
    ASSERT_TRUE (widget->result_posted);
    widget.reset();

    test::run_message_loop_for (200);
    EXPECT_EQ (receiver.calls, 0);
}

TEST_F (DecomposerWidgetTest, AWidgetDestroyedWhileItsWorkerRunsNeverCallsTheHandOver)
{
    // The worker is still factorising when its owner destroys the widget; stopping it makes the
    // worker post its (aborted) set, which must find no widget.
    const auto file = test::write_wav (folder.file ("long.wav"), 1, 10 * 44100, 44100.0, tone);
    test::LogCapture capture;
    Receiver receiver;
    auto widget = std::make_unique<DecomposerWidget> (file, &centre, &log_part, receiver.handover(), true, 1);
    widget->launchThread();

    const auto start = juce::Time::getMillisecondCounter();
    while (! logged (capture, "(4) 000: \t", true) && juce::Time::getMillisecondCounter() - start < 60000)
        juce::Thread::sleep (1);
    // Together with the next check this proves that the destructor meets a working thread, not one
    // that has already posted.
    ASSERT_TRUE (widget->isThreadRunning());
    ASSERT_FALSE (widget->result_posted);

    widget.reset();
    // Checked right after the reset, so the destructor must have waited for the worker to notice
    // the stop.
    EXPECT_TRUE (logged (capture, "(4) Re-synthesizer has been aborted."));

    // Turns the loop so that the message the worker posted gets its chance to be delivered.
    test::run_message_loop_for (200);
    EXPECT_EQ (receiver.calls, 0);
}

} // namespace
} // namespace tlvn
