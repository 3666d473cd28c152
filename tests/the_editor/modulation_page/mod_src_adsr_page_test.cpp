// The envelope pages on a real instance with the product editor open, bound as the source page
// provider binds them, in a window of their own: the destination menus and sub-preset menus are
// the real ones on the test display, read and picked there.

#include "the_editor/modulation_page/mod_src_adsr_page.h"

#include "core/binary_image.h"
#include "modulation/mod_strip_state.h"
#include "modulation/modulation_registry.h"
#include "params/float_value.h"
#include "params/param_registry.h"
#include "params/plugin_param.h"
#include "state/ids.h"
#include "state/the_state.h"
#include "state/tlvn_undo_manager.h"
#include "support/desktop_window.h"
#include "support/editor_fixture.h"
#include "support/log_capture.h"
#include "support/menu_lines.h"
#include "support/mouse_events.h"
#include "support/undo_buttons.h"
#include "the_editor/sound_pages/sub_preset_handler.h"
#include "the_plugin/the_model.h"
#include "ui_kit/uix_helper.h"
#include "widgets/modulation_editors/analog_adsr_widget.h"
#include "widgets/simple_list_box.h"
#include "widgets/text_label.h"

#include <gtest/gtest.h>

#include <optional>

namespace tlvn
{
namespace mod_src_adsr_page_test
{

// Builds the expected list from a braced mix of literals and juce::String expressions, which the
// initializer list converts to one type.
juce::StringArray texts (std::initializer_list<juce::String> items)
{
    juce::StringArray array;
    for (const auto& item : items)
        array.add (item);
    return array;
}

TEST (EnvelopePageTimes, ShowMillisecondsBelowATenthAndSecondsAbove)
{
    // The rows sit around the switches between formats. Below 0.01 s the text has one decimal and
    // is rounded (0.00999 s is 9.99 ms, shown as "10.0ms"); from there up to and including 0.1 s
    // it is whole milliseconds, cut off and not rounded (45.7 ms gives "45ms"); just above 0.1 s
    // it turns to seconds with two decimals.
    const struct
    {
        float seconds;
        const char* text;
    } cases[] = {
        { 0.0042f, "4.2ms" }, { 0.00999f, "10.0ms" }, { 0.01f, "10ms" },   { 0.0457f, "45ms" }, { 0.0999f, "99ms" },
        { 0.1f, "100ms" },    { 0.1001f, "0.10s" },   { 1.2f, "1.20s" },   { 2.5f, "2.50s" },   { 0.0f, "0.0ms" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ModSrcMainAdsrWidget::time_as_string (c.seconds), c.text) << c.seconds;
}

/** The product's layout script with the main envelope page replaced by one that names "dests"
    and "title". */
const char* layout_with_list_and_title()
{
    // Static, so the script is put together once and the raw pointer returned below stays valid
    // for the rest of the run.
    static const juce::String script = [] {
        // The resource is read by its reported size, so the text does not depend on a terminating
        // zero.
        int size = 0;
        const char* data = BinaryResources::get_named_resource ("editor_layout_txt", size);
        juce::String text (juce::CharPointer_UTF8 (data), (size_t) size);
        // The product's own definition is renamed first, so that the one appended below is found
        // under the name the page asks for. The space closing the pattern keeps longer names that
        // merely begin with "main_adsr_page" from matching.
        text = text.replace ("NL=main_adsr_page ", "NL=unused_main_adsr_page ");
        text << "\nNL=main_adsr_page\n"
                "    VL\n"
                "        Label = title\n"
                "        Label = sp_label\n"
                "        Label = a_time\n"
                "        Label = d_time\n"
                "        Label = r_time\n"
                "        burger\n"
                "    adsr_display\n"
                "    dests n_rows=4\n";
        return text;
    }();
    return script.toRawUTF8();
}

// Drives one envelope page at a time against the real model. A test calls open_editor() first,
// which fills ui and model, then open_page(), which needs both. Menus the page would show land in
// the menus vector, where menu_of_row(), pick() and dismiss() play the user's part.
class EnvelopePage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip here leaves out the test body, but TearDown() still runs, so it has to cope with
        // no editor, window or page.
        if (! test::has_display())
            GTEST_SKIP() << "no display";
    }

    void open_editor()
    {
        // A test that wants another layout script hands it to the fixture before this call, since
        // the editor is built here.
        ASSERT_NE (fixture.open(), nullptr);
        ui = fixture.product();
        ASSERT_NE (ui, nullptr);
        model = ui->_model;
        // Starts the test with an empty history, so an undo reaches the test's own edits and
        // nothing recorded while opening.
        um().clearUndoHistory();
    }

    void TearDown() override
    {
        // Menus go first, and the loop runs briefly so that what they still post arrives while the
        // page exists. The window is then dropped before the page it displays; left to the
        // destructors the order would be the reverse, as page is declared last.
        juce::PopupMenu::dismissAllActiveMenus();
        test::run_message_loop_for (20);
        window.reset();
        page.reset();
    }

    juce::ValueTree main_tree()
    {
        // Returns an invalid tree when the patch has no such child, which callers check where it
        // matters.
        return model->_mod_strip_state->_tree.getChildWithName (ID::MAIN_ADSR_TYPE_ID);
    }

    /** The first numbered envelope, appended when the patch has none. */
    juce::ValueTree numbered_tree()
    {
        const auto found = model->_mod_strip_state->_tree.getChildWithName (ID::ADSR_TYPE_ID);
        return found.isValid() ? found : model->_mod_strip_state->user_action_append_mod_src ("ADSR");
    }

    /** The page of the tree, bound as the page provider binds it, shown in a window. */
    ModSrcMainAdsrWidget& open_page (juce::ValueTree tree, bool is_main)
    {
        // The assignment destroys a page opened earlier, so a test that opens a second one resets
        // the window first.
        page = std::make_unique<ModSrcMainAdsrWidget> (ui, tree, model->_modulation_registry, model->_param_registry,
                                                       is_main);
        // Binds the page's widgets to the envelope's parameters; the dials and times tested below
        // depend on it.
        UixHelper::sync_to_state (page->_kit, tree, *model->_param_registry);
        // The hook keeps its own copies of the menu and its options and takes over the close
        // callback. They live in the fixture and not in the page, so a test can destroy the page
        // or the editor and still choose an item afterwards.
        page->_tested_menus = [this] (juce::PopupMenu& menu, const juce::PopupMenu::Options& options,
                                      std::function<void (int)> on_close) {
            menus.push_back ({ menu, options, std::move (on_close) });
        };
        window.emplace (juce::Rectangle<int> { 40, 40, 900, 300 });
        window->add (*page, { 0, 0, 900, 300 });
        return *page;
    }

    TlvnUndoManager& um() { return *ui->_undo_manager; }
    juce::MouseEvent click() { return test::mouse_event (*page->_dests, { 2, 2 }, { 2, 2 }); }
    ModulationRegistry& mods() { return *model->_modulation_registry; }
    juce::String id_of (const juce::ValueTree& tree) { return tree["object_id"].toString(); }
    // For labels the layout is known to have: the result is dereferenced unchecked. Whether a
    // label exists at all is asked through _try_get_as_component().
    juce::String text_of (const juce::String& label) { return page->_kit.get_as<TextLabel> (label)->_text; }
    // The id must be a registered parameter, as the lookup is dereferenced.
    PluginParam& param (const juce::String& id) { return *model->_param_registry->get_param (id); }
    juce::String upper_name (const juce::String& id) { return param (id).description.daw_name.toUpperCase(); }
    // Returns a copy, so a test may sort it or drop rows without touching the list on the page.
    juce::StringArray rows() { return page->_dests->items; }

    /** Clicks the list's row as the list hands clicks on; the lines of the menu it opened, none
        without one. */
    juce::StringArray menu_of_row (int row)
    {
        // Emptied first, so that an empty result means this click opened no menu and not that an
        // older one was found.
        menus.clear();
        page->_dests->listBoxItemClicked (row, click());
        return menus.empty() ? juce::StringArray() : test::menu_lines (menus.back().menu);
    }

    /** Picks the item of the last menu as the menu does it: the item's action, then the close
        callback; false when there is no such item. */
    bool pick (const juce::String& text)
    {
        // The menu stays in the vector after a pick. An item without an action counts as missing,
        // so a true result means an action really ran.
        if (menus.empty())
            return false;
        const auto* item = test::find_menu_item (menus.back().menu, juce::StringArray (text));
        if (item == nullptr || item->action == nullptr)
            return false;
        item->action();
        // Any non-zero result tells the callback that an item was chosen; dismiss() passes 0, as
        // JUCE does for a menu closed without a choice.
        menus.back().on_close (1);
        return true;
    }

    /** The last menu closes without a choice. */
    void dismiss()
    {
        if (! menus.empty())
            menus.back().on_close (0);
    }

    struct Caught
    {
        juce::PopupMenu menu;
        juce::PopupMenu::Options options;
        std::function<void (int)> on_close;
    };
    std::vector<Caught> menus;

    test::EditorFixture fixture;
    // Both are borrowed and stay null until open_editor() has run.
    TheUi* ui = nullptr;
    TheModel* model = nullptr;
    std::optional<test::DesktopWindow> window;
    std::unique_ptr<ModSrcMainAdsrWidget> page;
};

TEST_F (EnvelopePage, TheProductLayoutsBuildWithTimesAndNeitherListNorTitle)
{
    open_editor();
    const struct
    {
        bool is_main;
        const char* prefix;
    } cases[] = { { true, "z00_main_adsr" }, { false, "z01_ADSR_01" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.prefix);
        // Created before the page, so that errors logged while the layout is built and bound are
        // caught.
        test::LogCapture log;
        auto tree = c.is_main ? main_tree() : numbered_tree();
        ASSERT_TRUE (tree.isValid());
        open_page (tree, c.is_main);
        EXPECT_EQ (log.static_errors_but_missing_colours(), juce::StringArray());
        EXPECT_EQ (page->_layout_name, c.is_main ? "main_adsr_page" : "adsr_page");
        EXPECT_EQ (ModSrcMainAdsrWidget::param_prefix (tree, c.is_main), c.prefix);
        EXPECT_TRUE (page->_display->has_params());
        EXPECT_TRUE (page->_display->isShowing());
        // The list is a member of the page even when no layout line places it, so it is tested for
        // showing; the title exists only through the layout, so the lookup itself comes back null.
        EXPECT_FALSE (page->_dests->isShowing()) << "the product layouts leave the list out";
        EXPECT_EQ (page->_kit._try_get_as_component ("title"), nullptr);

        // The dials are bound to the envelope's parameters, and the times read them.
        EXPECT_EQ (text_of ("a_time"),
                   ModSrcMainAdsrWidget::time_as_string (param (juce::String (c.prefix) + "_A").value->get_ranged_value()));
        EXPECT_EQ (text_of ("r_time"),
                   ModSrcMainAdsrWidget::time_as_string (param (juce::String (c.prefix) + "_R").value->get_ranged_value()));
        EXPECT_NE (page->_sub_presets, nullptr);
        EXPECT_NE (page->_sub_presets->get_param ("slider_ratio_DR"), nullptr) << "the sub-presets reach the dials";
        // Compares the pointers: the sub-preset name must lead to the very parameter in the
        // registry, for the main envelope "z00_main_adsr_ratio_dr", and not to one with an equal
        // value.
        EXPECT_EQ (page->_sub_presets->get_param ("slider_ratio_DR").get(),
                   model->_param_registry->get_param (juce::String (c.prefix) + "_ratio_dr").get());
        // Window before page again, so the next case starts without either.
        window.reset();
        page.reset();
    }
}

TEST_F (EnvelopePage, ASliderMoveOrAnUndoRefreshesTheTimes)
{
    open_editor();
    open_page (main_tree(), true);
    auto& decay = *param ("z00_main_adsr_D").value;

    // As a dial makes it: one gesture in its own undo step.
    um().start_new_transaction ("Change decay");
    decay.begin_gesture();
    decay.set_value_01_as_part_of_gesture (0.0f);
    decay.end_gesture();
    um().stop_transaction();
    // Read back from the parameter after the gesture, so the test does not hard-code the bottom of
    // the decay range. The label follows through the message loop, hence the wait.
    const auto expected = ModSrcMainAdsrWidget::time_as_string (decay.get_ranged_value());
    EXPECT_TRUE (test::run_message_loop_until ([&] { return text_of ("d_time") == expected; })) << text_of ("d_time");
    EXPECT_EQ (page->_display->_shown[AnalogADSRWidget::decay], decay.get_value_01());

    test::undo_as_the_buttons_do (*model->_state, um(), true);
    const auto restored = ModSrcMainAdsrWidget::time_as_string (decay.get_ranged_value());
    // Without this check the wait below could succeed on the old text, with no refresh having
    // happened.
    EXPECT_NE (restored, expected);
    EXPECT_TRUE (test::run_message_loop_until ([&] { return text_of ("d_time") == restored; })) << text_of ("d_time");
}

TEST_F (EnvelopePage, TheListShowsTheEnvelopesDestinationsAndFollowsEveryChange)
{
    open_editor();
    const auto main = main_tree();
    open_page (main, true);
    // The main envelope has this fixed row even with no modulations, so its destinations start at
    // row 1.
    EXPECT_EQ (rows(), juce::StringArray ("VOICE GAIN"));

    // Modulations made elsewhere, of this envelope and of another source, refill the list.
    mods().user_action_create_modulation (id_of (main), "master_gain", 0.5f, true);
    mods().user_action_create_modulation (id_of (main), "cfo1_RATE", 0.5f, true);
    const auto dests = mods().get_all_destinations (id_of (main));
    ASSERT_EQ (dests.size(), 2);
    // Rows must follow the registry's order, whatever it is. The block below then checks the names
    // against the parameters themselves, sorted and without the fixed row, so a wrong name in the
    // registry would not go unseen.
    EXPECT_EQ (rows(), texts ({ "VOICE GAIN", dests[0].long_name.toUpperCase(), dests[1].long_name.toUpperCase() }));
    juce::StringArray expected_names { upper_name ("master_gain"), upper_name ("cfo1_RATE") };
    expected_names.sort (false);
    auto shown = rows();
    shown.remove (0);
    shown.sort (false);
    EXPECT_EQ (shown, expected_names);

    auto envelope = numbered_tree();
    ASSERT_TRUE (envelope.isValid());
    int refills = 0;
    struct Counter : Receiver
    {
        // The receiver is a local, so it unlinks before it dies; otherwise the signal would keep a
        // connection to a dead object and to the counter captured by reference.
        ~Counter() override { unlink_from_all(); }
    } counter;
    mods()._on_modulation_added.connect (&counter, [&refills] (juce::String, juce::String) { ++refills; });
    mods().user_action_create_modulation (id_of (envelope), "master_gain", 0.3f, true);
    EXPECT_EQ (rows().size(), 3) << "another source's modulation leaves the list as it was";
    // Shows that the registry did announce the new modulation, so the unchanged three rows mean
    // the page ignored it rather than never heard of it.
    EXPECT_EQ (refills, 1);

    // A numbered envelope's page lists its destinations from row 0.
    window.reset();
    open_page (envelope, false);
    // There is no fixed row here, so row 0 is destination 0, where the main page has destination 0
    // at row 1. The click on row 0 below checks that the menu uses the same offset.
    EXPECT_EQ (rows(), juce::StringArray (upper_name ("master_gain")));
    EXPECT_TRUE (menu_of_row (0).contains ("SELECT: " + upper_name ("master_gain")));
    dismiss();

    // "REMOVE" is one undo step and empties the list; undoing brings the row back.
    um().clearUndoHistory();
    menu_of_row (0);
    ASSERT_TRUE (pick ("REMOVE"));
    EXPECT_TRUE (rows().isEmpty());
    // Counts from the history cleared just before, so the removal alone accounts for the one step.
    EXPECT_EQ (um().getUndoDescriptions().size(), 1);
    test::undo_as_the_buttons_do (*model->_state, um(), true);
    EXPECT_EQ (rows(), juce::StringArray (upper_name ("master_gain")));
}

TEST_F (EnvelopePage, ARowsMenuOpensAtThatRowAndMarksItWhileOpen)
{
    // Must come before open_editor(), which builds the editor from the script.
    fixture.use_layout_script (layout_with_list_and_title());
    open_editor();
    const auto main = main_tree();
    mods().user_action_create_modulation (id_of (main), "master_gain", 0.5f, true);
    mods().user_action_create_modulation (id_of (main), "cfo1_RATE", 0.5f, true);
    open_page (main, true);
    ASSERT_TRUE (page->_dests->isShowing()) << "a layout that names the list shows it";
    EXPECT_EQ (text_of ("title"), "MAIN ADSR");
    ASSERT_EQ (rows().size(), 3);
    const auto& colours = ColourRegistry::the_registry();
    EXPECT_EQ (page->_dests->row_colour (0), colours._get_clr ("shade41")) << "\"VOICE GAIN\" in a colour of its own";
    EXPECT_EQ (page->_dests->row_colour (1), page->_dests->_txt_clr.get_clr());
    EXPECT_EQ (juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ScrollBar::thumbColourId),
               colours._get_clr ("shade4"));
    const auto dests = mods().get_all_destinations (id_of (main));

    EXPECT_TRUE (menu_of_row (0).isEmpty()) << "\"VOICE GAIN\" has no menu";

    EXPECT_EQ (menu_of_row (1), texts ({ "REMOVE", "SELECT: " + dests[0].long_name.toUpperCase() }));
    auto& list = page->_dests->list_box;
    // The row's position is taken relative to the list component, so scrolling is included, and
    // then turned into screen coordinates, which is what the menu's target area uses.
    EXPECT_EQ (menus.back().options.getTargetScreenArea(), list.localAreaToGlobal (list.getRowPosition (1, true)))
        << "the menu is anchored at the second row";
    // Whole-number division: an editor 725 pixels high would give items 24 high.
    EXPECT_EQ (menus.back().options.getStandardItemHeight(), ui->getHeight() / 30);
    // The mark is posted and not set during the click, so it needs the message loop; clearing it
    // happens directly in the close callback, which is why the check after dismiss() does not
    // wait.
    EXPECT_TRUE (test::run_message_loop_until ([this] { return page->_dests->selected_row == 1; }))
        << "the row is marked while its menu is open";
    dismiss();
    EXPECT_EQ (page->_dests->selected_row, -1) << "closing the menu clears the mark";

    // "SELECT" brings up the destination's slider.
    menu_of_row (2);
    EXPECT_TRUE (pick ("SELECT: " + dests[1].long_name.toUpperCase()));
    // Selecting must leave the modulations alone; both are still there.
    EXPECT_EQ (mods().get_num_modulations(), 2);
}

TEST_F (EnvelopePage, OutOfDateRowsAndGonePagesAreHarmless)
{
    open_editor();
    const auto main = main_tree();
    mods().user_action_create_modulation (id_of (main), "master_gain", 0.5f, true);
    open_page (main, true);

    // A row the registry no longer has: a menu without a name, whose items change nothing.
    page->on_dest_clicked (5);
    ASSERT_EQ (menus.size(), 1u);
    EXPECT_EQ (test::menu_lines (menus.back().menu), texts ({ "REMOVE", "SELECT: " }));
    um().clearUndoHistory();
    EXPECT_TRUE (pick ("REMOVE"));
    EXPECT_EQ (mods().get_num_modulations(), 1);
    page->on_dest_clicked (5);
    EXPECT_TRUE (pick ("SELECT: "));

    // The state reloaded while a menu is open: its removal of a gone modulation is harmless.
    juce::MemoryBlock state;
    // Taken while the modulation still exists, so the reload below happens with a menu open that
    // was built for an earlier state.
    fixture.instance.processor->getStateInformation (state);
    menu_of_row (1);
    mods().user_action_remove_modulation (id_of (main), "master_gain");
    EXPECT_EQ (rows(), juce::StringArray ("VOICE GAIN"));
    fixture.instance.processor->setStateInformation (state.getData(), (int) state.getSize());
    test::run_message_loop_for (50);
    EXPECT_TRUE (pick ("REMOVE"));

    // The page goes while a menu is open and its row marking still posted: the items, the close
    // callback and the marking find it gone.
    const int modulations = mods().get_num_modulations();
    page->on_dest_clicked (1);
    // No message loop may run between the click and these resets, or the posted marking would
    // still find the page alive.
    window.reset();
    page.reset();
    test::run_message_loop_for (20);
    EXPECT_TRUE (pick ("REMOVE"));
    // Compared with a count read just before and not a fixed number, since the earlier pick may
    // already have changed it.
    EXPECT_EQ (mods().get_num_modulations(), modulations);

    // The editor closing: the close callback touches nothing.
    open_page (main_tree(), true);
    page->on_dest_clicked (1);
    // The mark has to be set before the closing flag is raised; its staying at row 1 after the
    // dismissal is what shows that the callback did nothing.
    ASSERT_TRUE (test::run_message_loop_until ([this] { return page->_dests->selected_row == 1; }));
    ui->_is_closing = true;
    dismiss();
    EXPECT_EQ (page->_dests->selected_row, 1);
    // Put back so that the rest of the test and the real close run as usual.
    ui->_is_closing = false;

    // And once the editor is gone.
    page->on_dest_clicked (1);
    const auto select = test::menu_lines (menus.back().menu)[1];
    window.reset();
    page.reset();
    // The page goes before the editor because it was built with a pointer to it. The pick below
    // then runs the item from the fixture's copy.
    fixture.close();
    EXPECT_TRUE (pick (select));
}

TEST_F (EnvelopePage, AnEnvelopeWithoutParametersShowsNoTimes)
{
    open_editor();
    // This tree is never added to the patch, and the test relies on index 3 having no parameters
    // registered.
    juce::ValueTree orphan (ID::ADSR_TYPE_ID);
    orphan.setProperty (ID::MOD_SRC_INDEX, 3, nullptr);
    orphan.setProperty ("object_id", "orphan", nullptr);
    test::LogCapture log;
    open_page (orphan, false);
    const auto errors = log.static_errors_but_missing_colours();
    EXPECT_EQ (errors.size(), 1) << errors.joinIntoString ("\n");
    // The labels must be empty and not "0.0ms", which is how a real time of zero reads.
    for (const char* label : { "a_time", "d_time", "r_time" })
        EXPECT_TRUE (text_of (label).isEmpty()) << label;
    EXPECT_FALSE (page->_display->has_params());
}

TEST_F (EnvelopePage, TheBurgerAndTheLabelOpenTheSameSubPresetMenu)
{
    open_editor();
    open_page (main_tree(), true);
    // Holds the lines from the first component pressed, so the first pass compares them with
    // themselves and the second compares the label's menu with the burger's.
    juce::StringArray first;
    for (const char* name : { "burger", "sp_label" })
    {
        SCOPED_TRACE (name);
        auto* c = page->_kit.get_as<juce::Component> (name);
        ASSERT_NE (c, nullptr);
        window->click (window->at (*c, c->getLocalBounds().toFloat().getCentre()));
        test::run_message_loop_for (20);
        EXPECT_EQ (page->_sub_preset_anchor.getComponent(), c) << "the menu opens at the pressed component";
        // Builds the menu again for the same component to read its lines, as this one opens on the
        // display and not through the hook.
        const auto lines = test::menu_lines (page->_sub_presets->build_menu (c));
        EXPECT_TRUE (lines.contains ("SAVE SUB-PRESET AS ...")) << lines.joinIntoString (", ");
        if (first.isEmpty())
            first = lines;
        EXPECT_EQ (lines, first);
        // An open menu would take the next click for itself, so it is closed, and the loop run,
        // before the other component is pressed.
        juce::PopupMenu::dismissAllActiveMenus();
        test::run_message_loop_for (20);
    }
}

} // namespace mod_src_adsr_page_test
} // namespace tlvn
