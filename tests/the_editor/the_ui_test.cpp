/*
 * Opens the product editor on a real display and checks how it is built, ticked, laid out again,
 * recoloured and closed. A static hook replaces the product's page pieces with recorders that
 * append each call to one shared list, and tests compare that list with the expected order.
 * Settings, focus and high contrast are changed from outside and take effect when a test calls the
 * timer callback by hand. The hooks, the colour registry and the default look belong to the whole
 * process, so they have to be put back after each test. The last test runs an audio thread beside
 * the editor and counts its allocations.
 */
#include "support/editor_fixture.h"

#include "state/ids.h"
#include "support/allocation_counter.h"
#include "support/log_capture.h"
#include "support/test_environment.h"
#include "the_editor/the_ui.h"
#include "the_plugin/the_synth.h"
#include "ui_kit/std_layouts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <memory>
#include <thread>
#include <vector>

namespace tlvn
{
namespace the_ui_test
{

/** A page piece that writes down every call the editor makes, and what was ready when it was
    made. */
class RecordingPiece : public Uix
{
public:
    // Runs while the editor is still being built. The list is held by reference and belongs to the
    // fixture, so it keeps its content after the pieces are gone.
    RecordingPiece (TheUi& ui, juce::String name, juce::StringArray& calls)
        : _ui (ui)
        , _name (std::move (name))
        , _calls (calls)
    {
        // The kit is parsed, sized and bound before any piece exists.
        const bool ready = ui._uikit._try_get_as_component ("editor_rows") != nullptr && ui.getHeight() > 0
                        && ! ui._is_constructed;
        // A piece made at the wrong moment is recorded under another text, so the comparison of
        // the whole call list fails and no separate check is needed.
        add (ready ? "made" : "made too early");
    }

    void timer_callback() override { add ("timer"); }
    void init_respond_to_pluginstate() override { add ("pluginstate"); }
    void init_respond_to_ui_state() override { add ("ui_state"); }
    void init_respond_to_useractions() override { add ("useractions"); }
    void init_the_ui() override
    {
        // The order of the steps counts: were the tick below passed on to the pieces, a "timer"
        // entry would follow this one and break the expected lists.
        add ("the_ui");
        // A tick that comes before the editor is finished does nothing.
        _ui.on_timer_callback();
        // Taken during initialisation, so it shows the tab a newly opened editor starts from, not
        // one set later.
        main_tab_seen = _ui._model->_uix_state._main_tab_button._value;
    }
    void layout_update() override { add ("layout"); }
    UiKit* get_uikit() override { return &_ui._uikit; }

    // Entries read as piece name, a space and the call, for example "view timer", so one list
    // shows the order across all pieces.
    void add (const juce::String& what) { _calls.add (_name + " " + what); }

    TheUi& _ui;
    juce::String _name;
    juce::StringArray& _calls;
    juce::String main_tab_seen;
};

// The second base class is what sets a view apart from a plain piece: the editor refreshes the
// selected slider display on the first such piece only, and reports an error when there is none.
class RecordingView
    : public RecordingPiece
    , public SelectedSliderView
{
public:
    using RecordingPiece::RecordingPiece;
    void update_selected_slider_display() override { add ("selected slider"); }
};

/** The product editor with recording page pieces in place of the product's. Window tests: they
    show the editor on the shared screen. */
class ProductEditorWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! test::has_display())
            GTEST_SKIP() << "no display";
        // Has to be set before an editor is opened, because the pieces are made during its
        // construction. The names are read at that time, so a test may change piece_names between
        // two openings.
        TheUi::_tested_page_pieces = [this] (TheUi& ui) {
            std::vector<std::unique_ptr<Uix>> pieces;
            for (const auto& name : piece_names)
            {
                // The prefix decides the type, so both "view" and "view2" become views.
                if (name.startsWith ("view"))
                    pieces.push_back (std::make_unique<RecordingView> (ui, name, calls));
                else
                    pieces.push_back (std::make_unique<RecordingPiece> (ui, name, calls));
            }
            return pieces;
        };
    }

    void TearDown() override
    {
        // The editor goes first, while the list its pieces write to still exists. The hooks are
        // static and the first one captures this fixture, so they must not outlive it; the
        // contrast switch would otherwise carry over into the next test.
        fixture.close();
        TheUi::_tested_page_pieces = nullptr;
        TheUi::_tested_focus.reset();
        ColourRegistry::the_registry().set_high_contrast_mode (false);
    }

    TheUi& open()
    {
        // Empties the record, so it starts with the construction of this editor. The returned
        // reference is good until the fixture is closed.
        calls.clear();
        EXPECT_NE (fixture.open(), nullptr);
        return *fixture.product();
    }

    // Changes only the stored setting. An open editor takes it over at a later tick, when it
    // polls.
    void set_high_contrast (bool on) { fixture.instance.processor->_settings.setValue (ID::HIGH_CONTRAST_MODE.toString(), on); }

    RecordingPiece& piece (int index) const
    {
        // Pieces are indexed in the order of piece_names. The cast to a reference throws if the
        // piece at that index is not a recorder.
        return dynamic_cast<RecordingPiece&> (*fixture.product()->_uixset->_uixes[index]);
    }

    /** The master layout painted alone: its background and resize grip. */
    juce::Image paint_master() const
    {
        // Calls paint directly, so child components are left out. The image starts fully
        // transparent, which makes a spot that was not painted fail the alpha comparison in
        // near().
        auto* master = fixture.master();
        juce::Image image (juce::Image::ARGB, master->getWidth(), master->getHeight(), true);
        juce::Graphics g (image);
        master->paint (g);
        return image;
    }

    juce::StringArray piece_names { "first", "view", "third" };
    juce::StringArray calls;
    test::EditorFixture fixture;
};

// Allows each colour channel to be off by 2 and wants the same alpha. Against 0xFF000000 a red of
// 2 passes and a red of 3 does not.
bool near (juce::Colour a, juce::uint32 b)
{
    const juce::Colour c (b);
    return std::abs (a.getRed() - c.getRed()) <= 2 && std::abs (a.getGreen() - c.getGreen()) <= 2
        && std::abs (a.getBlue() - c.getBlue()) <= 2 && a.getAlpha() == c.getAlpha();
}

TEST_F (ProductEditorWindow, PagePiecesAreMadeThenInitialisedInOrderAndTheFirstViewIsRefreshed)
{
    struct Case
    {
        juce::StringArray pieces;
        juce::StringArray expected;
        bool view_missing;
    };
    // All pieces are made before the first is initialised, and each finishes its four steps before
    // the next begins. In the first case two views exist but only "view" gets the slider refresh,
    // as the last call of all.
    const Case cases[] {
        { { "first", "view", "view2" },
          { "first made", "view made", "view2 made", "first pluginstate", "first ui_state", "first useractions",
            "first the_ui", "view pluginstate", "view ui_state", "view useractions", "view the_ui",
            "view2 pluginstate", "view2 ui_state", "view2 useractions", "view2 the_ui", "view selected slider" },
          false },
        { { "first", "second" },
          { "first made", "second made", "first pluginstate", "first ui_state", "first useractions", "first the_ui",
            "second pluginstate", "second ui_state", "second useractions", "second the_ui" },
          true },
        { {}, {}, true },
    };

    for (const auto& c : cases)
    {
        piece_names = c.pieces;
        TheLog::log_static_error ("before the editor of " + c.pieces.joinIntoString (","));
        // Created before the editor, so that it catches what the constructor logs, and kept past
        // the closing for the destructor's line.
        test::LogCapture log;
        auto& ui = open();
        EXPECT_EQ (calls, c.expected) << c.pieces.joinIntoString (",");
        EXPECT_EQ (log.static_errors().contains ("UixSet failed"), c.view_missing);
        EXPECT_TRUE (ui._is_constructed);
        EXPECT_TRUE (log.texts().contains ("TheUi ctor"));

        // Once built, every tick reaches every piece in order.
        calls.clear();
        // The same call made during initialisation left no entry; now that the editor is complete
        // it gives one per piece.
        ui.on_timer_callback();
        juce::StringArray timers;
        for (const auto& name : c.pieces)
            timers.add (name + " timer");
        EXPECT_EQ (calls, timers);

        // Closed inside the loop, so the count of open editors is back at zero before the next
        // case opens its own.
        fixture.close();
        EXPECT_TRUE (log.texts().contains ("TheUi dtor ..."));
        EXPECT_EQ (fixture.instance.processor->_num_open_editors, 0);
    }
}

TEST_F (ProductEditorWindow, AReloadOfTheLayoutReachesEveryPieceAndTheHeldDialogs)
{
    auto& ui = open();
    // The editor shares ownership of this dialog, so it outlives the row below, which is on the
    // stack. A JUCE component takes itself out of its parent when destroyed.
    auto dialog = std::make_shared<H_Layout> (&ui, SizeHints());
    H_Layout dialog_row (&ui, SizeHints());
    dialog->addAndMakeVisible (dialog_row);
    dialog->setBounds (0, 0, 100, 40);
    // Starts at 1 by 1 inside a dialog of 100 by 40. Only a layout run of the dialog can bring the
    // row to the full size checked below.
    dialog_row.setBounds (0, 0, 1, 1);
    ui._save_preset_dialog = dialog;

    calls.clear();
    ui.refresh_layout();
    EXPECT_EQ (calls, (juce::StringArray { "first layout", "view layout", "third layout" }));
    EXPECT_EQ (dialog_row.getBounds(), dialog->getLocalBounds()) << "the dialog was laid out";
}

TEST_F (ProductEditorWindow, TheFocusGoesBackToTheEditorFromAnUnnamedWidgetAndThePollWaitsForASteadyFocus)
{
    struct Case
    {
        const char* what;
        // Whether the tick that first sees this focus takes it back to the editor, and whether
        // that same tick already polls the settings. Without an element in focus, the poll waits
        // for the next tick.
        bool grabs;
        bool polls_at_once;
    };
    const Case cases[] {
        { "no component", false, false },
        { "a component that is no element", false, false },
        { "an element without a name", true, true },
        { "an element with a name", false, true },
    };

    for (const auto& c : cases)
    {
        auto& ui = open();
        {
            H_Layout settled (&ui, SizeHints());
            settled.setName ("settled");
            juce::Component plain;
            H_Layout unnamed (&ui, SizeHints());
            unnamed.setName ({}); // elements start as "layoutable" until a kit names them
            H_Layout named (&ui, SizeHints());
            named.setName ("named");
            // Runs parallel to the cases, whose position is worked out from the address of c. A
            // case added above needs its component at the same place here.
            juce::Component* focus[] { nullptr, &plain, &unnamed, &named };

            // One tick with a named element gives every case the same start: a focus the editor
            // has already seen, nothing grabbed and contrast off.
            TheUi::_tested_focus = &settled;
            ui.on_timer_callback();
            ASSERT_FALSE (ui._high_contrast);

            // The setting serves as a probe: the editor's flag can only change on a tick that
            // polls, so it tells whether the poll ran.
            set_high_contrast (true);
            TheUi::_tested_focus = focus[&c - cases];
            ui.on_timer_callback();
            EXPECT_EQ (ui._focus_grabs, c.grabs ? 1 : 0) << c.what;
            EXPECT_EQ (ui._high_contrast, c.polls_at_once) << c.what;

            // The focus stays: the poll runs, the focus is not taken again.
            ui.on_timer_callback();
            EXPECT_TRUE (ui._high_contrast) << c.what;
            EXPECT_EQ (ui._focus_grabs, c.grabs ? 1 : 0) << c.what;
            // The tested focus points at components on this block's stack, so it is dropped before
            // they are destroyed.
            TheUi::_tested_focus.reset();
        }
        // Setting and registry go back to off before the next case. The registry outlives the
        // editor, so closing alone would leave its switch on.
        set_high_contrast (false);
        fixture.close();
        ColourRegistry::the_registry().set_high_contrast_mode (false);
    }
}

TEST_F (ProductEditorWindow, HighContrastSwitchedOnAndOffWhileOpen)
{
    auto& registry = ColourRegistry::the_registry();
    auto& ui = open();
    // Null is a tested value of its own, meaning that nothing has the focus; reset() is what ends
    // the override. A focus that stays the same lets each tick below poll at once.
    TheUi::_tested_focus = nullptr;
    auto* header = ui._uikit.get_as<Layoutable> ("header_row");
    ASSERT_NE (header, nullptr);
    // Greying out gives the header an alpha that depends on the mode, 0.6 normally and 0.9 in high
    // contrast, so it shows whether the switch reaches existing widgets.
    header->set_grayed_out (true);
    auto& look = juce::LookAndFeel::getDefaultLookAndFeel();
    const auto look_text = look.findColour (juce::TextEditor::textColourId);
    EXPECT_EQ (look_text, registry._get_clr ("shade8"));

    const auto w = fixture.master()->getWidth();
    const auto h = fixture.master()->getHeight();
    const auto top = registry._get_clr ("gradient_top").getARGB();
    const auto back = registry._get_clr ("panel_back_clr").getARGB();
    // With the setting off, a tick leaves the gradient as it was; the two pixels below are the
    // baseline for the steps.
    ui.on_timer_callback();
    EXPECT_TRUE (near (paint_master().getPixelAt (w / 2, 0), top));
    EXPECT_TRUE (near (paint_master().getPixelAt (w / 2, h - 1), back));

    struct Step
    {
        bool on;
        float grey_alpha;
        juce::uint32 top_pixel;
    };
    // On comes before off, and the second step expects the first colour again, so the switch has
    // to be fully undone while the editor stays open.
    for (const auto& step : { Step { true, 0.9f, 0xFF000000 }, Step { false, 0.6f, top } })
    {
        set_high_contrast (step.on);
        calls.clear();
        ui.on_timer_callback();
        EXPECT_EQ (ui._high_contrast, step.on);
        EXPECT_EQ (registry.is_high_contrast_mode(), step.on);
        // JUCE keeps a component's alpha in 8 bits. 0.6 is exactly 153/255, but 0.9 times 255 is
        // 229.5, between two steps, so half a step is allowed.
        EXPECT_NEAR (header->get_component().getAlpha(), step.grey_alpha, 0.5f / 255.0f);
        EXPECT_TRUE (near (paint_master().getPixelAt (w / 2, 0), step.top_pixel)) << step.on;
        // The colour updater's reload runs the whole re-layout, which reaches the pieces.
        EXPECT_TRUE (calls.contains ("first layout")) << step.on;
        EXPECT_EQ (look.findColour (juce::TextEditor::textColourId), look_text) << "chosen once, when built";

        // Nothing more happens while the setting stays.
        calls.clear();
        // The list holds timer calls only. A layout entry here would mean that the colours are
        // loaded again on every tick.
        ui.on_timer_callback();
        EXPECT_EQ (calls, (juce::StringArray { "first timer", "view timer", "third timer" }));
    }
}

TEST_F (ProductEditorWindow, AnEditorOpenedInHighContrastStartsOffAndSwitchesAtItsFirstTick)
{
    auto& registry = ColourRegistry::the_registry();
    set_high_contrast (true);
    TheUi::_tested_focus = nullptr;

    // The look's colours follow the switch as the previous editor of the process left it.
    for (const bool switch_before : { false, true })
    {
        // The first round leaves the registry switched on when it closes, and the second round
        // depends on that. No reset may be put between them.
        ASSERT_EQ (registry.is_high_contrast_mode(), switch_before);
        auto& ui = open();
        EXPECT_FALSE (ui._high_contrast);
        const auto text = switch_before ? registry._get_high_contrast_mode_clr ("shade8") : registry._get_clr ("shade8");
        // Guards the check that follows: if both modes had the same colour, it could not tell
        // which one the look took.
        EXPECT_NE (registry._get_high_contrast_mode_clr ("shade8"), registry._get_clr ("shade8"));
        EXPECT_EQ (juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::TextEditor::textColourId), text);
        const auto w = fixture.master()->getWidth();
        // Even when the registry is already switched on, as in the second round, the new editor
        // paints its gradient until its own first tick.
        EXPECT_FALSE (near (paint_master().getPixelAt (w / 2, 0), 0xFF000000)) << "the gradient first";

        ui.on_timer_callback();
        EXPECT_TRUE (ui._high_contrast);
        EXPECT_TRUE (registry.is_high_contrast_mode());
        EXPECT_TRUE (near (paint_master().getPixelAt (w / 2, 0), 0xFF000000));
        fixture.close();
    }
    EXPECT_TRUE (registry.is_high_contrast_mode()) << "the switch stays as the last editor left it";
}

TEST_F (ProductEditorWindow, TwoEditorsShareOneLookAndTheLastOneTakesItAlong)
{
    // A second plugin instance with its own editor, in the same process as the fixture's.
    test::EditorFixture other;
    open();
    ASSERT_NE (other.open(), nullptr);
    auto* look = &juce::LookAndFeel::getDefaultLookAndFeel();
    // Inside this namespace LookAndFeel is the plugin's own class and not the JUCE one, so the
    // cast tells whether the plugin's look is the default.
    ASSERT_NE (dynamic_cast<LookAndFeel*> (look), nullptr);
    EXPECT_EQ (&fixture.editor->getLookAndFeel(), look);
    EXPECT_EQ (&other.editor->getLookAndFeel(), look);

    fixture.close();
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), look);
    EXPECT_EQ (&other.editor->getLookAndFeel(), look);
    // Lets the remaining editor draw after the first has closed, which would use a dead look if
    // closing the first had destroyed it.
    other.editor->repaint();
    test::run_message_loop_for (20);

    other.close();
    // With the last editor gone, the default look is no longer the plugin's, so no pointer to a
    // destroyed one stays behind.
    EXPECT_EQ (dynamic_cast<LookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
}

TEST_F (ProductEditorWindow, TheMainTabAPieceWritesIsWhatTheNextEditorOfTheInstanceReads)
{
    piece_names = { "tabs" };
    open();
    EXPECT_EQ (piece (0).main_tab_seen, "osc1_btn");
    // Written to the model, which belongs to the instance and stays when the editor closes. The
    // editor opened next builds a new piece, which reads this value.
    fixture.instance.model()._uix_state._main_tab_button.set ("fx1_btn");
    fixture.close();

    open();
    EXPECT_EQ (piece (0).main_tab_seen, "fx1_btn");

    // Another instance has a model of its own and still begins at the first tab, so the choice is
    // not shared across the process.
    test::EditorFixture fresh;
    ASSERT_NE (fresh.open(), nullptr);
    EXPECT_EQ (dynamic_cast<RecordingPiece&> (*fresh.product()->_uixset->_uixes[0]).main_tab_seen, "osc1_btn");
}

TEST_F (ProductEditorWindow, ClosingReleasesTheHeldDialogsBeforeThePagesAndTheKit)
{
    auto& ui = open();
    // Each dialog gets a deleter that writes to the list at the moment the last reference is
    // dropped. It records "first" only if closing has begun and both the kit and the page set
    // still exist, otherwise "late".
    for (auto* holder : { &ui._save_preset_dialog, &ui._file_exists_dialog })
    {
        const auto name = holder == &ui._save_preset_dialog ? "save dialog" : "file dialog";
        *holder = std::shared_ptr<Layoutable> (new H_Layout (&ui, SizeHints()), [this, &ui, name] (Layoutable* d) {
            const bool kit_alive = ui._uikit._try_get_as_component ("ogl_master") != nullptr;
            calls.add (juce::String (name) + (ui._is_closing && kit_alive && ui._uixset != nullptr ? " first" : " late"));
            delete d;
        });
    }
    // The recording pieces don't note their own destruction, so this extra one does. The page set
    // owns it once added, and its entry marks when the pages go.
    struct Last : Uix
    {
        juce::StringArray& calls;
        explicit Last (juce::StringArray& c) : calls (c) {}
        ~Last() override { calls.add ("pages"); }
        UiKit* get_uikit() override { return nullptr; }
    };
    ui._uixset->add_uix (new Last (calls));

    calls.clear();
    // Only here do the references go, so the list compares the order: save dialog, file dialog,
    // then pages.
    fixture.close();
    EXPECT_EQ (calls, (juce::StringArray { "save dialog first", "file dialog first", "pages" }));
}

TEST_F (ProductEditorWindow, TheOpenGlDecisionIsLoggedAsTheSettingSays)
{
    struct Case
    {
        const char* stored; // null: missing
        // The stored setting disables OpenGL, so this flag is its opposite: "1" gives false and
        // "0" gives true. A missing setting counts as disabled.
        bool open_gl;
    };
    // The settings read a boolean from a leading integer: any other text is off.
    const Case cases[] { { "1", false }, { nullptr, false }, { "0", true }, { "no", true } };
    const juce::StringArray gl_lines { "OpenGL - trying to activate ... ", "OpenGL - masterlayout has been set as renderer." };
    const juce::String off_line = "open_gl disabled in plugin settings - no try to activate opengl.";

    auto& settings = fixture.instance.processor->_settings;
    for (const auto& c : cases)
    {
        if (c.stored == nullptr)
            settings.removeValue (ID::DISABLE_OPEN_GL.toString());
        else
            settings.setValue (ID::DISABLE_OPEN_GL.toString(), c.stored);
        // The decision is logged while the editor opens, so the capture has to be in place before
        // that.
        test::LogCapture log;
        open();
        const auto texts = log.texts();
        // The position is -1 when the line is missing, so the same number answers whether the line
        // is there and whether it comes before the second one.
        const auto first_gl = texts.indexOf (gl_lines[0]);
        EXPECT_EQ (texts.contains (off_line), ! c.open_gl) << (c.stored ? c.stored : "missing");
        EXPECT_EQ (first_gl >= 0, c.open_gl) << (c.stored ? c.stored : "missing");
        EXPECT_EQ (texts.contains (gl_lines[1]), c.open_gl);
        if (c.open_gl)
            EXPECT_GT (texts.indexOf (gl_lines[1]), first_gl);
        EXPECT_EQ (fixture.master()->_configurator._context != nullptr, c.open_gl);
        // The flag is not set by the time open() returns, so the loop is run until it is, and the
        // editor is closed only afterwards.
        if (c.open_gl)
            EXPECT_TRUE (test::run_message_loop_until ([this] { return fixture.master()->_ogl_ok.load(); }));
        fixture.close();
    }
    settings.removeValue (ID::DISABLE_OPEN_GL.toString());
}

/** Whether the framework's splash is anywhere among the component's descendants. */
bool carries_splash (juce::Component& component)
{
    // Goes down the whole tree and stops at the first hit. The component handed in is not tested
    // itself, only what lies below it.
    for (auto* child : component.getChildren())
        if (dynamic_cast<juce::JUCESplashScreen*> (child) != nullptr || carries_splash (*child))
            return true;
    return false;
}

TEST (ProductEditorSplash, NoEditorCarriesTheFrameworksSplashNotEvenTheFirstOfTheProcess)
{
    if (! test::has_display())
        GTEST_SKIP() << "no display";
    // The framework shows its splash on the first editor of a process and on those opened within
    // its display time after it; this test's process opens none before.
    test::EditorFixture fixture;
    // The second round opens an editor shortly after the first, which covers the display time
    // described above.
    for (int i = 0; i < 2; ++i)
    {
        auto* editor = fixture.open();
        ASSERT_NE (editor, nullptr) << i;
        EXPECT_FALSE (carries_splash (*editor)) << i;
        fixture.close();
    }
}

TEST (ProductEditorWindowWithVoices, OpeningAndClosingWhileTwentyFourVoicesPlayLeavesTheAudioThreadAlone)
{
    if (! test::has_display())
        GTEST_SKIP() << "no display";

    test::EditorFixture fixture;
    auto& processor = *fixture.instance.processor;
    constexpr int block = 256;
    // Rate and block size are set on the processor before it is prepared, and both calls have to
    // come before the audio thread sends its first block.
    processor.setRateAndBufferSizeDetails (48000.0, block);
    processor.prepareToPlay (48000.0, block);

    // The host's audio thread: 24 notes go down after the new instance's start-up panic (16
    // chunks), then every block counts what it allocated and how many notes the synthesizer holds.
    constexpr int notes_down_after = 16 + 24;
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::atomic<juce::int64> allocations { 0 }, frees { 0 };
    // Starting at the largest int and at zero makes the first counted block set both values.
    std::atomic<int> fewest_held { INT_MAX }, most_held { 0 };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        midi.ensureSize (1024);
        // Reached through the processor's model, which stays while editors come and go, so the
        // reference is good for the whole life of the thread.
        const auto& synth = *processor._model->_synth;
        for (int i = 0; ! stop; ++i)
        {
            midi.clear();
            // One note per block from block 16 to 39. Block 16 plays note 36 on channel 2, block
            // 30 note 64 on channel 16, block 31 is back on channel 2 with note 66, and block 39
            // plays note 82 on channel 10. All 24 notes differ and none is released.
            if (i >= 16 && i < notes_down_after)
                midi.addEvent (juce::MidiMessage::noteOn (2 + (i - 16) % 15, 36 + 2 * (i - 16), 0.8f), 0);
            // Made after the notes were added and read right after the block, so it covers
            // processBlock and not the test's own preparation.
            test::AllocationCounter counter;
            processor.processBlock (buffer, midi);
            if (i >= notes_down_after)
            {
                allocations += counter.allocations();
                frees += counter.frees();
                const auto held = synth._instrument.get_num_playing_notes();
                // Loading, comparing and storing are separate steps here, which is fine because
                // only this thread writes these two values.
                fewest_held = std::min (fewest_held.load(), held);
                most_held = std::max (most_held.load(), held);
            }
            // Stored at the end of the round, so a waiting test counts finished blocks only.
            blocks = i + 1;
            std::this_thread::yield();
        }
    });
    // Waits until blocks exceeds 48: all notes are down after 40, so at least nine blocks were
    // counted before the first editor opens.
    ASSERT_TRUE (test::run_message_loop_until ([&] { return blocks > notes_down_after + 8; }));

    for (int i = 0; i < 20; ++i)
    {
        // Each opening has to see the count rise by five or more, which shows that audio goes on
        // while the editor is on screen.
        const auto blocks_before = blocks.load();
        ASSERT_NE (fixture.open(), nullptr) << i;
        // The voices keep playing while the editor is up.
        EXPECT_TRUE (test::run_message_loop_until ([&] { return blocks > blocks_before + 4; })) << i;
        fixture.close();
        EXPECT_EQ (processor._num_open_editors, 0) << i;
    }
    // The thread uses the processor and the locals of this test by reference, so it is joined
    // before the resources are released and before the results are read.
    stop = true;
    audio.join();
    processor.releaseResources();

    // Lowest and highest are both 24, so no counted block lost a note or held an extra one during
    // the twenty openings.
    EXPECT_EQ (fewest_held, 24);
    EXPECT_EQ (most_held, 24);
    // The counts say something only where the counter is active; elsewhere the note check stands
    // alone.
    if (test::AllocationCounter::is_active())
    {
        EXPECT_EQ (allocations, 0);
        EXPECT_EQ (frees, 0);
    }
}

} // namespace the_ui_test
} // namespace tlvn
