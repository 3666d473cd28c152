/*
 * Checks how the plug-in editor chooses, limits, stores and restores its size, and how it finds,
 * reveals and selects sliders, shares its look and passes on messages. The sizing tests put
 * made-up displays, settings and a last height in place, open an editor, then compare its size,
 * its constrainer and what was written back. State outlives an editor in three places: the
 * processor, the settings file and the static display list, so the fixture clears the latter two
 * around each test. The nested tab tests build a real window, since a component shows only inside
 * one, and are skipped without a display.
 */
#include "ui_kit/ogl_layout.h"
#include "ui_kit/plugin_ui.h"
#include "ui_kit/std_layouts.h"
#include "ui_kit/tabbed_layout.h"

#include "params/param_registry.h"
#include "support/log_capture.h"
#include "support/test_environment.h"
#include "support/test_plugin.h"
#include "support/virtual_display.h"
#include "the_plugin/model.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace tlvn
{
namespace plugin_ui_test
{

/** An editor with its master layout registered as "ogl_master" and laid over it, as the product
    editor has it. */
struct Editor : PluginUi
{
    // The member initialiser below has already built the master when this body runs, whatever
    // with_master says. Passing false therefore has to delete it here, and a test that does so
    // must not use `master` afterwards.
    explicit Editor (test::TestProcessor& owner, bool with_master = true)
        : PluginUi (owner)
    {
        if (with_master)
        {
            _uikit.add_initial_component ("ogl_master", master, true);
            addAndMakeVisible (*master);
        }
        else
            delete master;
    }

    // Counts the calls of this hook, so that a test can tell that a callback ran the whole update
    // once and not merely the resize.
    void on_layout_has_been_updated() override { ++layout_updates; }

    OGL_Layout* master = new OGL_Layout (this, SizeHints());
    int layout_updates = 0;
};

/** A slider cell of the least kind: a selectable vertical layout with a text for its label. */
struct Slider
    : SelectableLayout<V_Layout>
    , SliderCell
{
    explicit Slider (PluginUi* ui)
        : SelectableLayout<V_Layout> (ui, SizeHints())
    {
    }

    juce::String get_label_text() const override { return label; }
    void set_label_text (const juce::String& text) override { label = text; }
    // Cell, layout element and selectable are one object here, so a test can compare what
    // find_slider returns directly with the slider it made.
    Layoutable& get_cell_element() override { return *this; }
    Selectable* get_selectable() override { return this; }

    juce::String label;
};

/** Settings and displays of each test's own; the editor is built by the test. */
class SizingTest : public ::testing::Test
{
protected:
    // Also called by hand within a test to start a new round. It resets settings and displays but
    // not the processor's last height, which such a round has to set itself.
    void SetUp() override
    {
        // Settings are written to a file that other instances read, so a value left by an earlier
        // test would change the size chosen here.
        for (const auto* key : keys)
            processor._settings.removeValue (key);
        set_display (1920, 1100);
    }

    // The display list is static and would otherwise stay in force for tests outside this fixture,
    // which do not set one.
    void TearDown() override
    {
        for (const auto* key : keys)
            processor._settings.removeValue (key);
        PluginUi::_tested_displays.reset();
    }

    // Width and height are those of the usable area. The full display is 25 taller, with that
    // strip at the top: 1920 x 1100 gives a display 1125 high whose usable part starts at y = 25.
    static void set_display (int width, int height)
    {
        juce::Array<PluginUi::DisplayArea> displays;
        displays.add ({ { 0, 0, width, height + 25 }, { 0, 25, width, height } });
        PluginUi::_tested_displays = displays;
    }

    // Does in two steps what opening the editor takes: the aspect ratio has to be set before
    // set_plugin_dimensions, which derives the width and the constrainer's fixed ratio from it.
    // With the default of 1.5 and a height of 800 the editor is 1200 wide.
    std::unique_ptr<Editor> open (float aspect = 1.5f)
    {
        auto editor = std::make_unique<Editor> (processor);
        editor->_uikit._aspect_ratio = aspect;
        editor->set_plugin_dimensions();
        return editor;
    }

    static constexpr const char* keys[] = { "DEFAULT_UI_SCALE", "IGNORE_STORED_UI_SIZE", "REMEMBER_UI_DIMENSIONS",
                                            "DISABLE_OPEN_GL" };
    test::TestProcessor processor;
};

// A last height within the resize limits wins, unless stored sizes are ignored; otherwise the
// stored scale is multiplied by the normal height. The expected values fit a normal height of 800,
// or 0.8 of the usable height where that is less: 0.8 x 700 = 560.
TEST_F (SizingTest, TheSizeComesFromTheLastHeightOrTheStoredScale)
{
    struct Case
    {
        const char* what;
        int usable_height;
        // nullopt leaves the key out of the settings, which is a different case from the empty
        // string: one was never stored, the other is stored but holds no number. Both end at scale
        // 1.
        std::optional<juce::var> scale;
        int last_height;
        bool ignore_stored;
        int height;
    };
    // Scale 0.1 becomes 0.25, giving 0.25 x 800 = 200, which the least height lifts to 400. Scale
    // 20 becomes 8, giving 6400, which is cut to 2176. A last height of 1 or 100000 lies outside
    // the limits, so the scale decides: 0.75 x 800 = 600. Text that is not wholly a finite number
    // counts as scale 1, while -3 is a number and is raised to the least scale.
    const Case cases[] = {
        { "first opening", 1100, std::nullopt, -1, false, 800 },
        { "small display", 700, std::nullopt, -1, false, 560 },
        { "small display, scale 1", 700, 1.0, -1, false, 560 },
        // The least and the largest scale give sizes beyond the resize limits; the editor opens
        // at the nearest size within them.
        { "scale raised to a quarter, then to the least height", 1100, 0.1, -1, false, 400 },
        { "scale lowered to 8, then to the largest height", 1100, 20.0, -1, false, 2176 },
        { "scale 0.75", 1100, 0.75, -1, false, 600 },
        { "reopened", 1100, 0.5, 640, false, 640 },
        { "reopened, stored size ignored", 1100, 0.5, 640, true, 400 },
        { "reopened after a host collapsed it", 1100, 0.75, 1, false, 600 },
        { "reopened after a host made it huge", 1100, 0.75, 100000, false, 600 },
        { "mistyped scale", 1100, "big", -1, false, 800 },
        { "scale with a tail", 1100, "0.5x", -1, false, 800 },
        { "empty scale", 1100, "", -1, false, 800 },
        { "infinite scale", 1100, "inf", -1, false, 800 },
        { "overflowing scale", 1100, "1e999", -1, false, 800 },
        { "not a number", 1100, "nan", -1, false, 800 },
        { "negative scale", 1100, -3.0, -1, false, 400 },
    };
    for (const auto& c : cases)
    {
        // All rounds share one processor and its settings, so the scale of the round before must
        // go, or the rounds without a scale would read it.
        SetUp();
        set_display (1920, c.usable_height);
        if (c.scale)
            processor._settings.setValue ("DEFAULT_UI_SCALE", *c.scale);
        processor._settings.setValue ("IGNORE_STORED_UI_SIZE", c.ignore_stored);
        // Opening an editor writes its height back to the processor, as checked below. Without
        // this line the previous round's height would be taken as the last one and beat the scale
        // under test.
        processor._last_editor_height = c.last_height;

        const auto editor = open (1.5f);
        EXPECT_EQ (editor->getHeight(), c.height) << c.what;
        // The width is cut to a whole number, not rounded, so the expectation uses the same float
        // product and cast.
        EXPECT_EQ (editor->getWidth(), (int) (1.5f * (float) c.height)) << c.what;
        EXPECT_TRUE (editor->_size_is_settled) << c.what;
        EXPECT_EQ (processor._last_editor_height, c.height) << c.what;
    }
}

TEST_F (SizingTest, TheFirstOpeningLogsHowItChoseItsSize)
{
    Editor editor (processor);
    // Capturing starts after the editor is built, so that the lines of its construction stay out
    // of the exact comparison below.
    test::LogCapture log;
    editor.set_plugin_dimensions();
    const juce::StringArray expected {
        "set_plugin_dim:old_h=-1",
        "primary:  w=1920\t  h=1100",
        "max_area: w=1920\t h=1100",
        "constrained: w=1920\t h=1100",
        "set_plugin_dim - max_area: Rect( 0, 25, 1920, 1100 )",
        "set_plugin_dim:ui_scale_fact=1 (from file)",
        "set_plugin_dim:ui_scale_fact=1 (adjusted)",
        "set_plugin_dim:def_normal_h=800",
        "set_plugin_dim: plugin opened for the first time",
        "set_plugin_dim: setSize w=800 h=800",
    };
    // Setting the size also triggers the resize and layout code, whose lines are dropped here;
    // what is left has to match in both content and order.
    juce::StringArray texts;
    for (const auto& line : log.texts())
        if (! line.contains ("resized") && ! line.contains ("uikit"))
            texts.add (line);
    EXPECT_EQ (texts, expected) << texts.joinIntoString ("\n");
}

// The largest size is tied to the display: the width is twice 1920 = 3840, and the height fits
// twice the usable height less 24, 2 x 1055 - 24 = 2086. The same sum gives the 2176 for a usable
// height of 1100 in the size table.
TEST_F (SizingTest, TheLimitsFollowTheDisplayAndTheAspectRatio)
{
    set_display (1920, 1055);
    const auto editor = open (1.5f);
    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer->getMinimumWidth(), 150);
    EXPECT_EQ (constrainer->getMinimumHeight(), 400);
    EXPECT_EQ (constrainer->getMaximumWidth(), 3840);
    EXPECT_EQ (constrainer->getMaximumHeight(), 2086);
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 1.5);
    // These are the amounts that must stay on screen when the window is moved. 16 pixels are
    // enough at the sides, while 65536 is more than any height allowed here, so the window may not
    // leave at the top or bottom at all.
    EXPECT_EQ (constrainer->getMinimumWhenOffTheLeft(), 16);
    EXPECT_EQ (constrainer->getMinimumWhenOffTheRight(), 16);
    EXPECT_EQ (constrainer->getMinimumWhenOffTheTop(), 65536);
    EXPECT_EQ (constrainer->getMinimumWhenOffTheBottom(), 65536);
    EXPECT_TRUE (editor->isResizable());
}

TEST_F (SizingTest, WithoutAnyDisplayTheEditorSizesForAFixedScreen)
{
    // An empty array stands for a machine that lists no display. It differs from the reset in
    // TearDown, which takes the test's list away altogether.
    PluginUi::_tested_displays = juce::Array<PluginUi::DisplayArea>();
    test::LogCapture log;
    const auto editor = open (1.0f);
    // From the fixed 1280 x 800 screen: 0.8 x 800 = 640 for the height, and 2 x 1280 = 2560 for
    // the largest width.
    EXPECT_EQ (editor->getHeight(), 640);
    EXPECT_EQ (editor->getConstrainer()->getMaximumWidth(), 2560);
    EXPECT_TRUE (log.texts().contains ("no display listed: sizing for 1280 x 800"));
}

// The choice goes by overlapping area. At x = 900 a 500 wide window has 100 columns on the first
// display and 400 on the second, so the second wins. At x = 750 it has 250 on each, and the later
// one is taken. A window off both overlaps each by 0, which is a tie as well. The usable heights
// 700 and 600 tell which display was returned.
TEST_F (SizingTest, TheDisplayOverlappingMostWinsAndTheLaterOneOnATie)
{
    using Area = PluginUi::DisplayArea;
    juce::Array<Area> displays;
    displays.add (Area { { 0, 0, 1000, 800 }, { 0, 0, 1000, 700 } });
    displays.add (Area { { 1000, 0, 1000, 800 }, { 1000, 0, 1000, 600 } });
    EXPECT_EQ (PluginUi::display_for (displays, { 100, 0, 500, 500 })->user.getHeight(), 700);
    EXPECT_EQ (PluginUi::display_for (displays, { 900, 0, 500, 500 })->user.getHeight(), 600);
    EXPECT_EQ (PluginUi::display_for (displays, { 750, 0, 500, 500 })->user.getHeight(), 600);
    EXPECT_EQ (PluginUi::display_for (displays, { 5000, 0, 10, 10 })->user.getHeight(), 600);
    EXPECT_FALSE (PluginUi::display_for ({}, { 0, 0, 10, 10 }).has_value());
}

TEST_F (SizingTest, AUserResizeStoresTheHeightAsAScaleOnceTheSizeHasRested)
{
    // Counts the writes by their log line, since the settings value alone cannot show whether it
    // was written once or at every step.
    const auto stores = [] (const test::LogCapture& log) {
        int n = 0;
        for (const auto& line : log.texts())
            n += line.startsWith ("store_crt_ui_dimensions") ? 1 : 0;
        return n;
    };

    const auto editor = open (1.5f);
    // Sizing the window itself stores nothing.
    EXPECT_FALSE (processor._settings.containsKey ("DEFAULT_UI_SCALE"));

    // A corner drag: many steps in a row are written once, with the last step's size, after the
    // size has rested.
    test::LogCapture log;
    // Goes from 600 x 400 to 900 x 600 in 21 sizes, each at the ratio 1.5, so that the constrainer
    // has no reason to alter a step.
    for (int step = 0; step <= 20; ++step)
        editor->setSize (600 + 15 * step, 400 + 10 * step);
    // The last height and the master's bounds follow at once; only the scale waits for the size to
    // rest, and so needs the message loop to run. It is then stored as 600 / 800 = 0.75.
    EXPECT_EQ (processor._last_editor_height, 600);
    EXPECT_EQ (editor->master->getBounds(), juce::Rectangle<int> (0, 0, 900, 600));
    EXPECT_TRUE (log.texts().contains ("resized should_store_size=true"));
    EXPECT_TRUE (test::run_message_loop_until ([&] { return processor._settings.containsKey ("DEFAULT_UI_SCALE"); }));
    EXPECT_EQ (processor._settings.get_text ("DEFAULT_UI_SCALE"), "0.75");
    EXPECT_TRUE (log.texts().contains ("store_crt_ui_dimensions ui_scale_fact=0.7500000000"));
    EXPECT_EQ (stores (log), 1);

    // The stored file holds it for the next instance.
    SettingsFile other;
    // A second settings object reads the file afresh, so this fails if the value was only held in
    // the processor's memory.
    EXPECT_DOUBLE_EQ (other.get_double ("DEFAULT_UI_SCALE"), 0.75);
}

// The message loop is not run between the resize and the close, so the delayed write has had no
// chance to happen: the editor's destructor has to do it. The scale is 700 / 800 = 0.875.
TEST_F (SizingTest, AResizeTheEditorClosesBeforeItRestedIsStoredAtTheClose)
{
    auto editor = open (1.5f);
    editor->setSize (1050, 700);
    EXPECT_FALSE (processor._settings.containsKey ("DEFAULT_UI_SCALE"));
    editor.reset();
    EXPECT_EQ (processor._settings.get_text ("DEFAULT_UI_SCALE"), "0.875");
    EXPECT_DOUBLE_EQ (SettingsFile().get_double ("DEFAULT_UI_SCALE"), 0.875);
}

TEST_F (SizingTest, ResizesStoreNothingWhenTheSettingsSaySoOrTheWindowCollapsed)
{
    // With this setting off, a resize must store nothing, neither after a rest nor in the
    // destructor, which is why the editor is closed before the check.
    processor._settings.setValue ("REMEMBER_UI_DIMENSIONS", false);
    auto editor = open (1.5f);
    test::LogCapture log;
    editor->setSize (900, 600);
    editor.reset();
    EXPECT_FALSE (processor._settings.containsKey ("DEFAULT_UI_SCALE"));
    EXPECT_TRUE (log.texts().contains ("resized should_store_size=false"));

    // A host that collapses the window (to nothing, or below the least size) leaves the last size
    // and the stored scale as they were, and the next editor opens at that size.
    processor._settings.removeValue ("REMEMBER_UI_DIMENSIONS");
    // With the key gone resizes are stored again, so storing is the default. This round leaves
    // height 700 and scale 0.875 as the values that the collapsed sizes must not disturb.
    editor = open (1.5f);
    editor->setSize (1050, 700);
    editor.reset();
    ASSERT_EQ (processor._settings.get_text ("DEFAULT_UI_SCALE"), "0.875");
    for (const auto& collapsed : { juce::Point<int> (0, 700), { 1, 1 }, { 150, 100 } })
    {
        editor = open (1.5f);
        // Each round begins by reopening at the kept height, which also shows that the collapse of
        // the round before did no harm.
        ASSERT_EQ (editor->getHeight(), 700);
        editor->setSize (collapsed.x, collapsed.y);
        EXPECT_EQ (processor._last_editor_height, 700) << collapsed.toString();
        // A zero width leaves the master at its former 1050, while a size that is small but not
        // empty is still laid out. Layout and storing thus follow different conditions: at 150 x
        // 100 the master shrinks but nothing is stored.
        EXPECT_EQ (editor->master->getWidth(), collapsed.x > 0 ? collapsed.x : 1050) << collapsed.toString();
        editor.reset();
        EXPECT_EQ (processor._settings.get_text ("DEFAULT_UI_SCALE"), "0.875") << collapsed.toString();
    }
    // Without a last height the editor must fall back on the stored scale: 0.875 x 800 = 700. The
    // loop above reopened from the last height and so did not test that path.
    processor._last_editor_height = -1;
    EXPECT_EQ (open (1.5f)->getHeight(), 700);
}

TEST_F (SizingTest, ASizeBeyondTheLimitsIsPulledBackIntoThemWithTheWrapperAroundTheEditor)
{
    if (! test::has_display())
        GTEST_SKIP() << "no display";

    // The shape of a plug-in wrapper: an opaque window that lays the editor over itself and takes
    // whatever size its host gives it.
    struct Wrapper : juce::Component
    {
        Wrapper() { setOpaque (true); }
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
        void resized() override
        {
            // The first resize comes from setSize before the editor is added, when there is no
            // child yet.
            if (auto* child = getChildComponent (0))
                child->setBounds (getLocalBounds());
        }
    } wrapper;

    auto editor = open (1.5f);
    wrapper.setSize (editor->getWidth(), editor->getHeight());
    wrapper.addAndMakeVisible (*editor);
    wrapper.addToDesktop (0);
    wrapper.setVisible (true);
    ASSERT_TRUE (test::run_message_loop_until ([&] { return wrapper.isShowing(); }));

    auto* limits = editor->getConstrainer();
    ASSERT_NE (limits, nullptr);
    // Too large in both directions, in width alone and in height alone: correcting one side must
    // bring the other along to keep the ratio.
    for (const auto& huge : { juce::Point<int> (100000, 100000), { 100000, 600 }, { 900, 100000 } })
    {
        test::LogCapture log;
        wrapper.setSize (huge.x, huge.y);
        EXPECT_LE (editor->getWidth(), limits->getMaximumWidth()) << huge.toString();
        EXPECT_LE (editor->getHeight(), limits->getMaximumHeight()) << huge.toString();
        // The wrapper has to shrink with the editor. If only the editor were pulled back, the
        // window would stay at the host's size with an uncovered part.
        EXPECT_EQ (wrapper.getBounds().getWidth(), editor->getWidth()) << huge.toString();
        EXPECT_EQ (wrapper.getBounds().getHeight(), editor->getHeight()) << huge.toString();
        // Width and height are whole numbers, so the ratio can only be met approximately.
        EXPECT_NEAR ((double) editor->getWidth() / editor->getHeight(), 1.5, 0.01) << huge.toString();
        EXPECT_TRUE (log.texts().joinIntoString ("\n").contains ("is beyond the limits")) << huge.toString();
        // The window paints at the size it kept (an area as large as the host asked for would
        // not fit in memory), and the size stored is the one kept.
        test::run_message_loop_for (200);
        EXPECT_LE (processor._last_editor_height, limits->getMaximumHeight());
    }
    // addAndMakeVisible does not take ownership: the unique_ptr still deletes the editor, so it is
    // detached from the wrapper first.
    wrapper.removeChildComponent (editor.get());
}

// The resize looks for "ogl_master" in the kit, fails and logs it. The last height stays -1
// although 500 would be a usable height, so a size that could not be laid out is not remembered.
TEST_F (SizingTest, WithoutAMasterLayoutTheEditorSaysSoAndKeepsTheLastHeight)
{
    test::LogCapture log;
    Editor editor (processor, false);
    editor.setSize (300, 500);
    EXPECT_EQ (processor._last_editor_height, -1);
    EXPECT_TRUE (log.static_errors().contains ("uikit ogl_master failed"));
}

TEST_F (SizingTest, ThePopupFontFollowsTheEditorHeight)
{
    const auto editor = open (1.0f);
    auto* look = dynamic_cast<LookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel());
    // The editor installs its look as JUCE's default. Comparing with an address also rules out
    // null, so `look` can be used in the loop.
    ASSERT_EQ (look, &editor->_look_and_feel->_look);
    // The three values fit a font of a fortieth of the height, held between 14 and 40: 400 would
    // give 10 and is raised, 1000 gives 25, and 2000 would give 50 and is lowered.
    for (const auto& [height, font] : { std::pair { 400, 14.0f }, { 1000, 25.0f }, { 2000, 40.0f } })
    {
        editor->setSize (height, height);
        EXPECT_FLOAT_EQ (look->_popup_font_height, font) << height;
    }
}

TEST_F (SizingTest, TheColourUpdaterAndTheReaderRunTheWholeSequence)
{
    auto editor = open (1.0f);
    EXPECT_FALSE (editor->_layout_reader._update_callback);
    // The reader has no callback until this call, so the copies in the array below must be taken
    // after it.
    editor->start_uikit_updater();

    const std::pair<const char*, std::function<void()>> callbacks[] = {
        { "colour updater", editor->_clr_updater._callback },
        { "layout reader", editor->_layout_reader._update_callback },
    };
    double scale = 0.5;
    int runs = 0;
    for (const auto& [who, callback] : callbacks)
    {
        // The open editor has already left a last height of 800, which would win over the scale.
        // Ignoring it makes the height show whether the callback read the settings anew: 400 for
        // scale 0.5, then 600 for 0.75.
        processor._settings.setValue ("IGNORE_STORED_UI_SIZE", true);
        processor._settings.setValue ("DEFAULT_UI_SCALE", scale);
        ASSERT_TRUE (callback) << who;
        callback();
        EXPECT_EQ (editor->layout_updates, ++runs) << who;
        EXPECT_EQ (editor->getHeight(), (int) (800.0 * scale)) << who;
        EXPECT_EQ (editor->master->getHeight(), editor->getHeight()) << who;
        // A new scale for the second callback, since with the old one the height would be right
        // even if it did nothing.
        scale += 0.25;
    }
}

TEST_F (SizingTest, SlidersAreFoundInTheEditorsKitFirstThenInTheReadersKits)
{
    auto editor = open (1.0f);
    const auto gain = processor.get_model()->_param_registry->get_param ("master_gain");
    const auto limiter = processor.get_model()->_param_registry->get_param ("limiter_on");
    ASSERT_NE (gain, nullptr);
    ASSERT_NE (limiter, nullptr);

    UiKit panel ("panel");
    auto* in_panel = new Slider (editor.get());
    // Bound to the same parameter as the editor's own slider and added earlier, so the search can
    // only return `own` if it goes by kit and not by order of adding.
    auto* also_gain = new Slider (editor.get());
    in_panel->_bound_param = limiter;
    also_gain->_bound_param = gain;
    panel._add_component ("limiter", in_panel, true);
    panel._add_component ("gain_too", also_gain, true);
    editor->_layout_reader._kits.add (&panel);

    auto* own = new Slider (editor.get());
    own->_bound_param = gain;
    editor->_uikit._add_component ("gain", own, true);

    EXPECT_EQ (editor->find_slider (gain), own);
    EXPECT_EQ (editor->find_slider ("limiter_on"), in_panel);
    // The reader's list holds a plain pointer to a local kit that is destroyed before the editor,
    // so it has to be taken out here. It also shows that the slider was found through that list.
    editor->_layout_reader._kits.removeAllInstancesOf (&panel);
    EXPECT_EQ (editor->find_slider ("limiter_on"), nullptr);
}

TEST (PluginUi, EditorsAreCountedShareOneLookAndAreBuiltInOrder)
{
    test::TestProcessor processor;
    EXPECT_EQ (processor._num_open_editors, 0);
    {
        test::LogCapture log;
        Editor first (processor);
        EXPECT_EQ (processor._num_open_editors, 1);
        EXPECT_TRUE (log.texts().contains ("Read dynamic layout from binary description."));
        EXPECT_EQ (first._name, "plugin_ui");
        EXPECT_EQ (first._uikit.get_name(), "plugin_ui");
        EXPECT_EQ (first._undo_manager, processor._undo_manager);
        EXPECT_EQ (&first._apvts, processor.get_model()->_apvts.get());
        EXPECT_TRUE (first.getWantsKeyboardFocus());
        EXPECT_TRUE (first.isKeyboardFocusContainer());
        EXPECT_EQ (first.getTimerInterval(), 50);
        EXPECT_TRUE (first._ogl_disabled);
        {
            Editor second (processor);
            EXPECT_EQ (processor._num_open_editors, 2);
            // Both editors refer to the same look object, not to two equal ones. Closing the
            // second must leave it installed for the first; only when the last editor has gone is
            // the default look no longer ours.
            EXPECT_EQ (&second._look_and_feel->_look, &first._look_and_feel->_look);
        }
        EXPECT_EQ (processor._num_open_editors, 1);
        EXPECT_NE (dynamic_cast<LookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
    }
    EXPECT_EQ (processor._num_open_editors, 0);
    EXPECT_EQ (dynamic_cast<LookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
}

TEST (PluginUi, TheEditorIsRedWhereNoLayoutCoversIt)
{
    test::TestProcessor processor;
    Editor editor (processor, false);
    editor.setSize (20, 20);
    // The image starts out transparent and paint is called directly, so any red pixel comes from
    // the editor itself and no window is needed.
    juce::Image image (juce::Image::ARGB, 20, 20, true);
    {
        juce::Graphics g (image);
        editor.paint (g);
    }
    EXPECT_EQ (image.getPixelAt (5, 5), juce::Colour (0xFFFF0000));
}

TEST (PluginUi, MessagesReachTheMessageLineAndTheLog)
{
    test::TestProcessor processor;
    Editor editor (processor);
    struct Line : Receiver
    {
        juce::StringArray shown;
    } line;
    // The receiver gets the bare text with an error flag, while the "ERROR - " prefix appears only
    // in the log. Delivery is immediate: the list is checked without running the message loop.
    processor._user_message->_on_msg.connect (&line, [&] (UserMessage::Msg m) {
        line.shown.add ((m.is_error ? "error " : "info ") + m.text);
    });

    test::LogCapture log;
    editor.set_user_info_msg ("LOADED PAD 7");
    editor.set_user_err_msg ("CANNOT READ PAD 8");
    EXPECT_EQ (line.shown, juce::StringArray ({ "info LOADED PAD 7", "error CANNOT READ PAD 8" }));
    EXPECT_TRUE (log.texts().contains ("LOADED PAD 7"));
    EXPECT_TRUE (log.texts().contains ("ERROR - CANNOT READ PAD 8"));
}

/** A slider two tabbed layouts deep: the outer layout's page "B" is the inner one, whose page "D"
    holds the slider. Both start on their first page, so the slider does not show. */
class NestedTabsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! test::has_display())
            GTEST_SKIP() << "no display";

        editor = std::make_unique<Editor> (processor);
        auto* outer = new TabbedLayout (editor.get());
        auto* inner = new TabbedLayout (editor.get());
        slider = new Slider (editor.get());
        param = processor.get_model()->_param_registry->get_param ("master_gain");
        ASSERT_NE (param, nullptr);
        slider->_bound_param = param;

        // add_child is given no title, yet the tests read the tab names "B" and "D", which are the
        // names under which the pages are registered here.
        editor->_uikit._add_component ("outer", outer, true);
        editor->_uikit._add_component ("B", inner, true);
        editor->_uikit._add_component ("slider", slider, true);
        for (const auto* name : { "A", "C", "D" })
            editor->_uikit._add_component (name, new V_Layout (editor.get(), SizeHints()), true);
        const auto kit = [&] (const char* name) { return editor->_uikit._get_as_component (name); };

        editor->master->addAndMakeVisible (outer);
        outer->add_child (*kit ("A"), true);
        outer->add_child (*inner, true);
        inner->add_child (*kit ("C"), true);
        inner->add_child (*kit ("D"), true);
        dynamic_cast<Layoutable*> (kit ("D"))->add_child (*slider, true);
        // Joining a group gives the slider its share in the selected value, which the tests read
        // through `_the_selected`.
        editor->_selection_groups.attach_to ("sliders", slider);
        editor->setSize (400, 300);
        // isShowing is true only for a component whose parents are all visible up to a window on
        // the desktop. Without these two calls the slider would count as hidden even on the front
        // page.
        editor->addToDesktop (0);
        editor->setVisible (true);
        outer_tabs = outer;
        inner_tabs = inner;
    }

    // Declared before the editor and so destroyed after it, as the editor refers to the processor
    // and its destructor may still store a size there.
    test::TestProcessor processor;
    std::unique_ptr<Editor> editor;
    Slider* slider = nullptr;
    TabbedLayout* outer_tabs = nullptr;
    TabbedLayout* inner_tabs = nullptr;
    std::shared_ptr<PluginParam> param;
};

TEST_F (NestedTabsTest, SelectingASliderOnAHiddenPageSwitchesEveryTabAboveIt)
{
    ASSERT_FALSE (slider->isShowing());
    // Being hidden does not matter to the search: the slider is found by parameter or by id, and
    // an unknown id or a null parameter gives null.
    EXPECT_EQ (editor->find_slider (param), slider);
    EXPECT_EQ (editor->find_slider ("master_gain"), slider);
    EXPECT_EQ (editor->find_slider ("limiter_on"), nullptr);
    EXPECT_EQ (editor->find_slider (std::shared_ptr<PluginParam>()), nullptr);

    juce::StringArray switches;
    outer_tabs->_on_tab_change.connect (editor.get(), [&] (int, juce::String name) { switches.add ("outer " + name); });
    inner_tabs->_on_tab_change.connect (editor.get(), [&] (int, juce::String name) { switches.add ("inner " + name); });

    editor->select_slider ("master_gain");
    EXPECT_TRUE (slider->isShowing());
    EXPECT_EQ (outer_tabs->getCurrentTabName(), "B");
    EXPECT_EQ (inner_tabs->getCurrentTabName(), "D");
    EXPECT_EQ (slider->_the_selected.get(), static_cast<Selectable*> (slider));
    // The tabs are switched from the slider outwards, the inner one to "D" and then the outer one
    // to "B". Only the first and last entries are checked, so repeated announcements in between
    // are allowed.
    ASSERT_FALSE (switches.isEmpty());
    EXPECT_TRUE (switches[0].startsWith ("inner D"));
    EXPECT_TRUE (switches[switches.size() - 1].startsWith ("outer B"));
}

TEST_F (NestedTabsTest, ASliderNoTabCanRevealIsNotSelected)
{
    // Takes the slider off page "D" but leaves it in the kit, so the search still finds it while
    // no tab leads to it. It must then stay unselected, as the selection would be out of sight.
    slider->getParentComponent()->removeChildComponent (slider);
    test::LogCapture log;
    editor->select_slider ("master_gain");
    EXPECT_EQ (slider->_the_selected.get(), nullptr);
    EXPECT_TRUE (log.texts().contains ("ERROR - Cant bring up component"));
    EXPECT_TRUE (log.texts().contains ("ERROR - Cant bring up: master_gain"));

    // An unknown id is quietly ignored.
    test::LogCapture quiet;
    editor->select_slider ("no_such_param");
    EXPECT_TRUE (quiet.texts().isEmpty());
}

} // namespace plugin_ui_test
} // namespace tlvn
