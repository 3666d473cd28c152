/*
 * Drives an OGL_Layout inside a small editor and checks its painting, child placement, repaint
 * timer and the way its configurator keeps or drops an OpenGL context. The fixture's processor
 * settings decide whether OpenGL is tried, so a test changes them before it builds an editor.
 * Painting and timer tests call paint() and timerCallback() directly, while the two tests that
 * open editors on the desktop skip without a display and run the message loop until the context
 * state settles. The static test overrides are shared by the whole process, so what one test sets
 * must not reach the next.
 */
#include "support/colour_table.h"
#include "support/log_capture.h"
#include "support/test_environment.h"
#include "support/test_plugin.h"
#include "support/virtual_display.h"
#include "ui_kit/ogl_layout.h"
#include "ui_kit/plugin_ui.h"

#include <gtest/gtest.h>

#include <memory>

namespace tlvn
{
namespace ogl_layout_test
{

// Starts with a null parent; the test adds it to the master layout as a child component, and the
// next setBounds() of the master places it.
struct Element : juce::Component, Layoutable
{
    explicit Element (const SizeHints& hints = SizeHints())
        : Layoutable (nullptr, *this, hints)
    {
    }
};

/** An editor whose whole area is one master layout. */
struct MasterEditor : PluginUi
{
    explicit MasterEditor (test::TestProcessor& owner)
        : PluginUi (owner)
    {
        addAndMakeVisible (master);
        // setSize() calls resized(), which sizes the master; as a member, the master is already
        // built when this body runs.
        setSize (400, 300);
    }

    void resized() override { master.setBounds (getLocalBounds()); }
    void on_layout_has_been_updated() override {}

    OGL_Layout master { this, SizeHints() };
};

// Counts lines, not occurrences: a line that holds the text twice still adds one.
int count_containing (const juce::StringArray& lines, const juce::String& text)
{
    int n = 0;
    for (const auto& line : lines)
        n += line.contains (text) ? 1 : 0;
    return n;
}

/** A processor whose settings turn OpenGL on or leave the key out, back out again afterwards. */
class MasterLayoutTest : public ::testing::Test
{
protected:
    // Runs after failed and skipped tests too. The two statics outlive the fixture, so a value
    // left here would steer the next test's layouts.
    void TearDown() override
    {
        processor._settings.removeValue ("DISABLE_OPEN_GL");
        OGL_Layout::_tested_foreground.reset();
        OGLConfigurator::_tested_major_version = -1;
    }

    // The key has to be present and false: leaving it out counts as disabled, just as true does.
    void enable_open_gl() { processor._settings.setValue ("DISABLE_OPEN_GL", false); }

    /** An editor on the desktop, as a host shows it. */
    std::unique_ptr<MasterEditor> open_editor()
    {
        auto editor = std::make_unique<MasterEditor> (processor);
        editor->addToDesktop (0);
        editor->setVisible (true);
        return editor;
    }

    test::TestProcessor processor;
};

TEST (OGLConfigurator, OnlyVersionThreeAndAboveIsKept)
{
    struct Case
    {
        int major;
        bool logged;
        bool remove, report;
    };
    // The flag silences only the report, never the removal: version 2 is removed with or without
    // it, while version 3 is reported when it is false and merely kept when it is true.
    const Case cases[] = {
        { 0, false, true, false }, // a context that cannot answer
        { 2, false, true, false }, { 2, true, true, false },  { 3, false, false, true },
        { 3, true, false, false }, { 4, false, false, true }, { -1, false, true, false },
    };
    for (const auto& c : cases)
    {
        const auto verdict = OGLConfigurator::judge (c.major, c.logged);
        EXPECT_EQ (verdict.remove, c.remove) << c.major << " " << c.logged;
        EXPECT_EQ (verdict.report_supported, c.report) << c.major << " " << c.logged;
    }
}

TEST (OGLLayout, TheGripIsFourLightAndFourDarkLinesAcrossTheCorner)
{
    // The grip's side is 1000 * 0.015 = 15, so the lines start at x = 985 and end at y = 585.
    // Thickness is 15 * 0.075 = 1.125 and the step between pairs is four thicknesses, 4.5. The
    // outer ends lie one pixel beyond the edges, at 601 and 1001.
    const auto lines = OGL_Layout::grip_lines (1000.0f, 600.0f, 0.015f);
    const float steps[] = { 0.0f, 4.5f, 9.0f, 13.5f };
    for (int i = 0; i < 4; ++i)
    {
        // Light and dark alternate in the array, each dark line one thickness further in than its
        // light partner.
        const auto& light = lines[(size_t)(2 * i)];
        const auto& dark = lines[(size_t)(2 * i + 1)];
        EXPECT_TRUE (light.light);
        EXPECT_FALSE (dark.light);
        EXPECT_FLOAT_EQ (light.thickness, 1.125f);
        EXPECT_FLOAT_EQ (dark.thickness, 1.125f);
        EXPECT_EQ (light.line, juce::Line<float> (985.0f + steps[i], 601.0f, 1001.0f, 585.0f + steps[i]));
        EXPECT_EQ (dark.line, juce::Line<float> (986.125f + steps[i], 601.0f, 1001.0f, 586.125f + steps[i]));
    }
}

TEST_F (MasterLayoutTest, WithoutTheSettingOpenGlStaysOffAndItSaysSo)
{
    // The capture must exist before the editor, because the message is written while the editor is
    // being built.
    test::LogCapture log;
    MasterEditor editor (processor);
    EXPECT_TRUE (editor._ogl_disabled);
    EXPECT_TRUE (editor.master._ogl_disabled);
    EXPECT_EQ (editor.master._configurator._context, nullptr);
    EXPECT_EQ (count_containing (log.texts(), "open_gl disabled in plugin settings - no try to activate opengl."), 1);

    processor._settings.setValue ("DISABLE_OPEN_GL", true);
    MasterEditor disabled (processor);
    EXPECT_EQ (disabled.master._configurator._context, nullptr);
}

TEST_F (MasterLayoutTest, TheLayoutPaintsItsBackgroundAndGripOrLetsAPainterDoIt)
{
    MasterEditor editor (processor);
    // Names of the test's own, as a layout script would give them.
    test::add_colours ("test_back = ff203040\ntest_grip_light = ffffffff\ntest_grip_dark = ff000000\n");
    // A named colour looks itself up when its name has changed, so the table needs these entries
    // before the first paint reads them.
    editor.master._back_clr._name = "test_back";
    editor.master._grip_light_clr._name = "test_grip_light";
    editor.master._grip_dark_clr._name = "test_grip_dark";
    editor.master._corner_size = 0.1f; // a grip of 40 pixels, lines 3 thick
    juce::Image image (juce::Image::ARGB, 400, 300, true);
    {
        juce::Graphics g (image);
        editor.master.paint (g);
    }
    EXPECT_EQ (image.getPixelAt (10, 10), juce::Colour (0xff203040));
    // The first light line runs from (360, 301) to (401, 260); its dark twin 3 pixels further in.
    EXPECT_EQ (image.getPixelAt (380, 280), juce::Colours::white);
    // Measured at pixel centres, 383.5 + 280.5 = 664 = 363 + 301, which is the middle of the dark
    // line; (380, 280) gives 661 = 360 + 301, the middle of the light one.
    EXPECT_EQ (image.getPixelAt (383, 280), juce::Colours::black);

    int painted = 0;
    editor.master._background_painter = [&] (juce::Graphics& g, OGL_Layout& layout)
    {
        ++painted;
        EXPECT_EQ (&layout, &editor.master);
        g.fillAll (juce::Colours::orange);
    };
    {
        juce::Graphics g (image);
        editor.master.paint (g);
    }
    EXPECT_EQ (painted, 1);
    EXPECT_EQ (image.getPixelAt (10, 10), juce::Colours::orange);
    // The painter filled the whole image with orange, so white here means the grip is drawn after
    // it: a painter replaces the background only.
    EXPECT_EQ (image.getPixelAt (380, 280), juce::Colours::white);
}

TEST_F (MasterLayoutTest, ChildrenCoverTheWholeLayoutLessTheirMargins)
{
    MasterEditor editor (processor);
    SizeHints margins;
    margins.A = 0.1f;
    Element full, inset (margins);
    editor.master.addAndMakeVisible (full);
    editor.master.addAndMakeVisible (inset);
    editor.master.setBounds (0, 0, 200, 100);
    EXPECT_EQ (full.getBounds(), juce::Rectangle<int> (0, 0, 200, 100));
    // A margin of 0.1 is taken from each dimension separately: 20 of the 200 across and 10 of the
    // 100 down, on both sides.
    EXPECT_EQ (inset.getBounds(), juce::Rectangle<int> (20, 10, 160, 80));
    // The name leads to the member itself, not a copy, so a value written through it changes the
    // layout.
    EXPECT_EQ (editor.master._named_floats.get ("corner_size"), &editor.master._corner_size);
    EXPECT_TRUE (editor.master.isOpaque());
}

TEST_F (MasterLayoutTest, TheTimerRepaintsFirstThenEveryTwentyFirstTickAndOnComingBack)
{
    MasterEditor editor (processor);
    auto& master = editor.master;
    EXPECT_TRUE (master.isTimerRunning());
    EXPECT_EQ (master.getTimerInterval(), 100);
    // With the real timer stopped, only the calls below count as ticks.
    master.stopTimer();
    OGL_Layout::_tested_foreground = false;

    const auto repaints_after = [&] (int ticks)
    {
        const auto before = master._full_repaints;
        for (int i = 0; i < ticks; ++i)
            master.timerCallback();
        return master._full_repaints - before;
    };
    // Tick 1 repaints, ticks 2 to 21 do not and tick 22 does, which is every 2.1 seconds at 100
    // ms.
    EXPECT_EQ (repaints_after (1), 1);
    EXPECT_EQ (repaints_after (20), 0);
    EXPECT_EQ (repaints_after (1), 1);
    // Stops midway through a period, so the repaint that follows can only come from the change to
    // the foreground.
    EXPECT_EQ (repaints_after (10), 0);

    OGL_Layout::_tested_foreground = true;
    EXPECT_EQ (repaints_after (1), 1);
    EXPECT_EQ (repaints_after (1), 0);
    OGL_Layout::_tested_foreground = false;
    EXPECT_EQ (repaints_after (1), 0);
    OGL_Layout::_tested_foreground = true;
    EXPECT_EQ (repaints_after (1), 1);
}

TEST_F (MasterLayoutTest, UnderMesaTheContextComesUpAndTwoEditorsWriteOneGpuReport)
{
    if (! test::has_display())
        GTEST_SKIP() << "no display";
    enable_open_gl();
    // The flag is static, so a report from an earlier test would otherwise suppress this one.
    OGLConfigurator::_gpu_report_written = false;
    test::LogCapture log;

    auto first = open_editor();
    auto second = open_editor();
    EXPECT_FALSE (first->master._ogl_disabled);
    ASSERT_NE (first->master._configurator._context, nullptr);
    ASSERT_TRUE (
        test::run_message_loop_until ([&] { return first->master._ogl_ok.load() && second->master._ogl_ok.load(); }));
    EXPECT_EQ (first->master._configurator._state.load(), OGLConfigurator::supported);
    // The report is queued on a render thread; wait for all four lines.
    ASSERT_TRUE (
        test::run_message_loop_until ([&] { return count_containing (log.texts(), "OpenGL/GPU: Shader:  ") > 0; }));
    // Leaves time for a second report to arrive, so that the counts of one below mean something.
    test::run_message_loop_for (200);

    const auto texts = log.texts();
    EXPECT_EQ (count_containing (texts, "OpenGL/GPU: Vendor:  "), 1);
    EXPECT_EQ (count_containing (texts, "OpenGL/GPU: Render:  "), 1);
    EXPECT_EQ (count_containing (texts, "OpenGL/GPU: Version: "), 1);
    EXPECT_EQ (count_containing (texts, "OpenGL - created context with supported shader language version: "), 2);
    EXPECT_GE (count_containing (texts, "OpenGL - detected supported card and driver:"), 1);
    EXPECT_EQ (count_containing (texts, "OpenGL - masterlayout has been set as renderer."), 2);

    // Closing detaches the contexts before the layouts go.
    second.reset();
    first.reset();
}

TEST_F (MasterLayoutTest, ADriverBelowVersionThreeLosesItsContextAndTheEditorDrawsInSoftware)
{
    if (! test::has_display())
        GTEST_SKIP() << "no display";
    enable_open_gl();
    // Takes the place of the driver's answer and has to be set before the editor opens its
    // context.
    OGLConfigurator::_tested_major_version = 2;
    OGLConfigurator::_gpu_report_written = false;
    test::LogCapture log;

    auto editor = open_editor();
    auto& configurator = editor->master._configurator;
    // The removal happens while the message loop runs, after the editor is open, so the test waits
    // for the pointer to clear.
    ASSERT_TRUE (test::run_message_loop_until ([&] { return configurator._context == nullptr; }));
    EXPECT_EQ (configurator._state.load(), OGLConfigurator::removed);
    EXPECT_TRUE (configurator._context_removed.load());
    EXPECT_FALSE (editor->master._ogl_ok.load());
    EXPECT_EQ (count_containing (log.static_errors(), "OpenGL"), 0);
    EXPECT_EQ (
        count_containing (log.texts(), "OpenGL - forcibly removed context because card/version is not supported:"), 1);

    // Still painted, now by the software path.
    editor->repaint();
    test::run_message_loop_for (100);
    EXPECT_FALSE (editor->master._ogl_ok.load());
}

TEST_F (MasterLayoutTest, ADetachMessageForAConfiguratorThatWentDoesNothing)
{
    auto configurator = std::make_unique<OGLConfigurator>();
    auto* message = new OGLConfigurator::DetachContextMessage (configurator.get());
    // Holds a reference of the test's own, so the message outlives the callback whatever that does
    // with its count; the matching decrement at the end frees it.
    message->incReferenceCount();
    configurator.reset();
    // Called by hand after the configurator is gone, as when a queued message arrives late. There
    // is nothing to compare: the test passes if the callback does not touch the destroyed object.
    message->messageCallback();
    message->decReferenceCount();
}

} // namespace ogl_layout_test
} // namespace tlvn
