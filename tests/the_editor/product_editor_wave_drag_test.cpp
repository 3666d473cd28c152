#include "core/desktop_actions.h"
#include "core/the_vst.h"
#include "support/front_window.h"
#include "support/product_editor_walk.h"
#include "support/test_environment.h"
#include "support/xdnd_receiver.h"
#include "the_editor/header/other_uix.h"
#include "the_plugin/the_model.h"
#include "ui_kit/x11_file_drag.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <thread>
#include <vector>

namespace tlvn
{
namespace product_editor_wave_drag_test
{

/** The product editor, open in front with a note recorded: the wave-drag field, ready to drag. */
class WaveDrag : public test::ProductEditorWalk
{
protected:
    juce::Component* open_with_a_note()
    {
        auto* other = fixture.open() != nullptr ? fixture.page<OtherUix>() : nullptr;
        if (other == nullptr)
            return nullptr;
        record_a_note (fixture.instance.model());
        other->timer_callback();
        return find ("wave_drag");
    }

    static void record_a_note (TheModel& model);
};

/** Puts a short note into the instance's recorder as the audio thread leaves it. */
void WaveDrag::record_a_note (TheModel& model)
{
    std::vector<float> left (4000), right (4000);
    for (size_t i = 0; i < left.size(); ++i)
        left[i] = right[i] = 0.5f * std::sin (0.05f * (float)i);
    auto& grabber = model._last_note_grabber;
    grabber.set_sample_rate (48000.0);
    std::thread audio (
        [&]
        {
            grabber.AT_note_on (0);
            grabber.AT_record (left.data(), right.data(), (int)left.size());
        });
    audio.join();
}

/** Rests the display's own pointer on `target`, and waits until the editor knows it is there:
    a press before that may reach a window the framework has not placed the pointer in. */
bool point_at (juce::Component& target)
{
    const auto at = target.getScreenBounds().getCentre();
    auto* window = target.getTopLevelComponent()->getWindowHandle();
    // On a screen other tests share, another test's window may have opened over the editor's:
    // a press there would go to that window. The editor's window is raised until the pointer
    // rests over it.
    return test::run_message_loop_until (
        [&]
        {
            test::raise_window ((unsigned long) (juce::pointer_sized_uint) window);
            if (! test::DisplayPointer::move (at + juce::Point<int> (1, 1)) || ! test::DisplayPointer::move (at))
                return false;
            return test::DisplayPointer::over (window)
                   && juce::Desktop::getInstance().getMainMouseSource().getScreenPosition().roundToInt() == at;
        });
}

// The field is pressed with the display's own pointer, dragged onto another client's window
// that takes drops, and released there: the window gets the rendered file's address, and the
// framework's drag (whose pointer image is decoded by a reader that reads before its buffer)
// is never started.
TEST_F (WaveDrag, TheWaveDragFieldDragsTheLastNoteAsAWavFileOntoAnotherApplicationsWindow)
{
    auto* field = open_with_a_note();
    ASSERT_NE (field, nullptr);

    const auto editor_area = fixture.editor->getScreenBounds();
    const auto screen = juce::Desktop::getInstance().getDisplays().getTotalBounds (true);
    // Beside the editor, or below it on a screen without room beside it (a bare xvfb-run's
    // 1280 x 1024).
    juce::Rectangle<int> drop_area (editor_area.getRight() + 40, editor_area.getY() + 100, 300, 300);
    if (! screen.contains (drop_area))
        drop_area = { editor_area.getX() + 100, editor_area.getBottom() + 10, 300,
                      juce::jmin (300, screen.getBottom() - editor_area.getBottom() - 20) };
    ASSERT_TRUE (screen.contains (drop_area) && drop_area.getHeight() >= 60)
        << "no room beside or below the editor on " << screen.toString();
    test::XdndReceiver receiver (drop_area);
    ASSERT_TRUE (receiver.ready());

    ASSERT_TRUE (test::bring_to_front (*fixture.editor));
    const auto on_field = field->getScreenBounds().getCentre();
    ASSERT_TRUE (point_at (*field));
    ASSERT_TRUE (test::DisplayPointer::press());
    const bool dragging = test::run_message_loop_until ([] { return X11FileDrag::is_dragging(); });
    if (! dragging)
        test::DisplayPointer::release();
    ASSERT_TRUE (dragging) << "pressing the field started no drag";

    // Over the editor no window of another client takes the drop; then onto the receiver.
    ASSERT_TRUE (test::DisplayPointer::move (on_field + juce::Point<int> (5, 5)));
    ASSERT_TRUE (test::DisplayPointer::move (drop_area.getCentre()));
    EXPECT_TRUE (test::run_message_loop_until (
        [&]
        {
            receiver.poll();
            return receiver.positions > 0;
        }))
        << "the receiver was never told of the drag";
    ASSERT_TRUE (test::DisplayPointer::move (drop_area.getCentre() + juce::Point<int> (10, 0)));
    ASSERT_TRUE (test::DisplayPointer::release());
    EXPECT_TRUE (test::run_message_loop_until (
        [&]
        {
            receiver.poll();
            return receiver.finished && ! X11FileDrag::is_dragging();
        }))
        << "dropped: " << receiver.dropped;

    const auto rendered = TheVST::get_rendered_sounds_dir().findChildFiles (juce::File::findFiles, false, "*.wav");
    ASSERT_EQ (rendered.size(), 1);
    EXPECT_EQ (receiver.entered, 1);
    EXPECT_EQ (receiver.dropped,
               "file://" + DesktopActions::encode_trash_path (rendered[0].getFullPathName()) + "\r\n");

    // The dropped file is the note, as a wav file a receiver can read.
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (rendered[0].createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_GT (reader->lengthInSamples, 1000);
}

// Released where no window takes drops, the drag ends without a drop and gives the pointer back.
TEST_F (WaveDrag, AWaveDragReleasedWhereNothingTakesItEndsWithoutADrop)
{
    test::LogCapture log;
    auto* field = open_with_a_note();
    ASSERT_NE (field, nullptr);

    ASSERT_TRUE (test::bring_to_front (*fixture.editor));
    const auto on_field = field->getScreenBounds().getCentre();
    ASSERT_TRUE (point_at (*field));
    ASSERT_TRUE (test::DisplayPointer::press());
    const bool dragging = test::run_message_loop_until ([] { return X11FileDrag::is_dragging(); });
    ASSERT_TRUE (test::DisplayPointer::move (on_field + juce::Point<int> (0, 40)));
    ASSERT_TRUE (test::DisplayPointer::release());
    ASSERT_TRUE (dragging) << log.static_errors().joinIntoString ("\n");
    EXPECT_TRUE (test::run_message_loop_until ([] { return ! X11FileDrag::is_dragging(); }));
}

} // namespace product_editor_wave_drag_test
} // namespace tlvn
