/*
 * Exercises one page of the product editor by calling its methods directly: it builds section
 * menus and runs their item actions without showing them, rolls the dice, and asks for a random
 * preset. Results are read back from three places: the block strips, the normalised host parameter
 * values, and the undo manager's step descriptions. The fixture opens the editor, stops its timer
 * and waits for the state to leave undo mode before a test starts. Tests then call
 * timer_callback() themselves, so each tick is counted. The preset folders and the reveal hook are
 * static, so the fixture empties the folders at the start and clears the hook at the end.
 */
#include "blocks/block_chain.h"
#include "blocks/block_strip_state.h"
#include "core/the_vst.h"
#include "params/param_registry.h"
#include "params/plugin_param.h"
#include "presets/preset_browser.h"
#include "state/the_state.h"
#include "state/tlvn_undo_manager.h"
#include "support/editor_fixture.h"
#include "support/log_capture.h"
#include "support/page_test_layout.h"
#include "support/test_environment.h"
#include "support/virtual_display.h"
#include "the_editor/freeze_uix.h"
#include "the_plugin/the_model.h"
#include "the_plugin/the_processor.h"
#include "ui_kit/look_and_feel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace tlvn
{
namespace section_menu_test
{

/** The product editor on a real instance with the page test layout; the page's ticks come from
    the test alone, and its draws from a seeded generator. */
class SectionMenuWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! test::has_display())
            GTEST_SKIP() << "no display";
        // Preset files outlive a test, and the menus list them. A file left by an earlier test or
        // run would add items and break the exact comparison of menu texts, so both folders go
        // before the editor opens.
        TheVST::section_preset_user_dir().deleteRecursively();
        TheVST::section_preset_factory_dir().deleteRecursively();

        editor.use_layout_script (test::page_test_layout());
        ASSERT_NE (editor.open(), nullptr);
        // Stopped before the wait below runs the message loop, which would otherwise deliver timer
        // ticks.
        editor.ui()->stopTimer();
        page = editor.page<FreezeUix>();
        ASSERT_NE (page, nullptr);
        // The flag can be up just after opening and falls while messages are handled, so the loop
        // runs for up to five seconds. A timeout ends the test here.
        ASSERT_TRUE (test::run_message_loop_until ([this] { return ! state()._undo_redo_mode; }, 5000));
        page->_random = &random;
    }

    // The hook is static and may hold a lambda that captures a test's local by reference, so it
    // must not outlive that test.
    void TearDown() override { FreezeUix::_tested_reveal = nullptr; }

    TheModel& model() { return editor.instance.model(); }
    TheState& state() { return *model()._state; }
    TlvnUndoManager& history() { return *editor.instance.processor->_undo_manager; }
    std::shared_ptr<PluginParam> param (const juce::String& id) { return model()._param_registry->get_param (id); }

    // Takes back one step. The mode flag goes up before the manager touches the state, and
    // end_undo_redo_transaction() closes the bracket afterwards; both calls belong around each
    // undo.
    void undo()
    {
        state()._undo_redo_mode = true;
        history().undo();
        state().end_undo_redo_transaction();
    }

    /** The items of a menu as texts, a separator as "--". */
    static juce::StringArray texts_of (const juce::PopupMenu& menu)
    {
        juce::StringArray texts;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            texts.add (it.getItem().isSeparator ? juce::String ("--") : it.getItem().text);
        return texts;
    }

    // Runs the action of the first item with this text, at once and without opening the menu. An
    // item without an action is passed over, and if none is found the test fails but goes on.
    static void pick (const juce::PopupMenu& menu, const juce::String& text)
    {
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().text == text && it.getItem().action)
                return it.getItem().action();
        ADD_FAILURE() << "no item " << text;
    }

    /** The values of every host parameter, normalised. */
    std::map<juce::String, float> all_values()
    {
        std::map<juce::String, float> values;
        for (const auto& id : model()._param_registry->get_all_host_param_ids())
            values[id] = param (id)->value->get_value_01();
        return values;
    }

    // Counts the undo steps that carry the dice's name, so steps of other kinds in the history
    // don't disturb the count.
    int dice_steps()
    {
        int steps = 0;
        for (const auto& name : history().getUndoDescriptions())
            steps += name == FreezeUix::dice_undo_name ? 1 : 0;
        return steps;
    }

    test::EditorFixture editor;
    FreezeUix* page = nullptr;
    // The fixed seed gives the same draws on each run, so the statistical check on the rolls
    // cannot pass once and fail the next time.
    juce::Random random { 87 };
};

TEST_F (SectionMenuWindow, EachSectionOffersItsItemsAndOnlyTheEightSectionsHaveAMenu)
{
    struct Case
    {
        const char* section;
        // An empty list expects a menu without items. The match is exact: "OSC1" has a menu,
        // "osc1" has none.
        juce::StringArray texts;
    };
    const Case cases[] = {
        { "OSC1", { "SAVE OSC AS PRESET ... ", "--", "REMOVE ALL MODULES", "--", "REVEAL DIR" } },
        { "FX2", { "SAVE FX AS PRESET ... ", "--", "REMOVE ALL MODULES", "--", "REVEAL DIR" } },
        { "ARP", { "SAVE ARP AS PRESET ... ", "--", "REVEAL DIR" } },
        { "ROZO2", { "SAVE ROZO AS PRESET ... ", "--", "RESET TRANSFORMERS", "--", "REVEAL DIR" } },
        { "MOD", {} },
        { "osc1", {} },
        { "", {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ (texts_of (page->create_section_menu (c.section)).joinIntoString ("|"), c.texts.joinIntoString ("|"))
            << c.section;

    // Factory presets first, then the user's, each after its own separator; the folder is
    // revealed through the desktop.
    FreezeUix::get_section_dir (TheVST::section_preset_factory_dir(), "FIL").getChildFile ("WARM").create();
    FreezeUix::get_section_dir (TheVST::section_preset_user_dir(), "FIL").getChildFile ("mine").create();
    // Built after both files exist, because the preset items come from the folders' content.
    const auto menu = page->create_section_menu ("FIL");
    EXPECT_EQ (texts_of (menu).joinIntoString ("|"),
               "SAVE FIL AS PRESET ... |--|REMOVE ALL MODULES|--|" + as_typed ("WARM") + "|--|" + as_typed ("MINE")
                   + "|--|REVEAL DIR");
    juce::File revealed;
    // Takes the desktop's place, so the test opens no file window and learns which folder was
    // asked for.
    FreezeUix::_tested_reveal = [&revealed] (const juce::File& folder) { revealed = folder; };
    pick (menu, "REVEAL DIR");
    // The user's folder is the one revealed, even though a factory preset is listed too.
    EXPECT_EQ (revealed, FreezeUix::get_section_dir (TheVST::section_preset_user_dir(), "FIL"));
}

TEST_F (SectionMenuWindow, RemoveAllModulesEmptiesTheStripAsOneStepThatUndoBringsBack)
{
    for (const auto* section : { "OSC1", "FIL", "FX1" })
    {
        SCOPED_TRACE (section);
        auto& strip = *(juce::String (section) == "OSC1" ? model()._osc1_strip
                        : juce::String (section) == "FIL" ? model()._fil_strip
                                                           : model()._fx1_strip);
        // The fill gets a transaction of its own. Without it the blocks and their removal could
        // end up in one step, and the undo below would not bring the strip back to its filled
        // state.
        history().start_new_transaction ("Fill");
        // Takes the first two blocks of the pool that the strip accepts. A refused block returns
        // an invalid tree and isn't counted, so the loop tries the next one.
        int added = 0;
        for (const auto& block : strip._reference_chain->_pool)
            if (added < 2 && strip.user_action_append_block (*block).isValid())
                ++added;
        history().stop_transaction();
        // Read from the strip rather than taken as two, so blocks already in it are counted as
        // well.
        const int before = strip._tree.getNumChildren();
        ASSERT_GE (before, 2);

        pick (page->create_section_menu (section), "REMOVE ALL MODULES");
        EXPECT_EQ (strip._tree.getNumChildren(), 0);
        EXPECT_EQ (history().getUndoDescription(), "Reset section " + juce::String (section));
        undo();
        EXPECT_EQ (strip._tree.getNumChildren(), before);
    }

    // No strip behind the second effect: nothing happens, no step.
    const auto steps = history().getUndoDescriptions().size();
    page->remove_all_modules ("FX2");
    EXPECT_EQ (history().getUndoDescriptions().size(), steps);
}

TEST_F (SectionMenuWindow, ARollMovesAboutOneInTenEligibleParametersWithinTheirBoundsAndUndoRestoresIt)
{
    auto& registry = *model()._param_registry;
    juce::StringArray eligible, others;
    // Splits the host parameters by section: those in the page's sections may move, the others
    // must keep their value exactly. Both lists have to be filled, or half of the checks below
    // would test nothing.
    for (const auto& id : registry.get_all_host_param_ids())
        (page->_sections.contains (param (id)->description.section) ? eligible : others).add (id);
    ASSERT_FALSE (eligible.isEmpty());
    ASSERT_FALSE (others.isEmpty());
    // Switched on first, since the check after each roll that the oscillator stays on needs it on
    // at the start.
    page->set_param_01 ("osc1_active", 1.0f);

    constexpr int rolls = 60;
    int moves = 0;
    for (int r = 0; r < rolls; ++r)
    {
        // Taken anew for each roll, because the bounds apply to one roll's move and not to the
        // drift over all sixty.
        const auto before = all_values();
        const int moved = page->roll_dice();
        moves += moved;
        EXPECT_EQ (history().getUndoDescription(), FreezeUix::dice_undo_name);
        const auto after = all_values();
        for (const auto& id : others)
            ASSERT_EQ (after.at (id), before.at (id)) << id << " is not the dice's";
        for (const auto& id : eligible)
        {
            const auto& description = param (id)->description;
            const float v = after.at (id);
            EXPECT_TRUE (v >= 0.0f && v <= 1.0f) << id;
            if (description.choices.isEmpty())
            {
                // Oscillator gain and pan move by at most 0.1, other continuous values by 0.3.
                // From 0.50, osc1_pan may land in 0.40 to 0.60, another dial in 0.20 to 0.80; the
                // 1e-5 absorbs float rounding.
                const bool fine = id.startsWith ("osc") && (id.endsWith ("_gain") || id.endsWith ("_pan"));
                EXPECT_LE (std::abs (v - before.at (id)), (fine ? 0.1f : 0.3f) + 1e-5f) << id;
            }
            else if (description.choices.size() > 1)
            {
                // A choice lands on one of its own places, k / (n - 1).
                const float place = v * float (description.choices.size() - 1);
                // With four choices the places are 0, 1/3, 2/3 and 1: a value of 2/3 gives 2.0 and
                // passes, 0.5 gives 1.5 and fails. A single choice never gets here, as n - 1 would
                // be zero.
                EXPECT_NEAR (place, std::round (place), 1e-4f) << id;
            }
        }
        EXPECT_GT (param ("osc1_active")->value->get_value_01(), 0.5f) << "the oscillator stays on";

        if (r == 0)
        {
            // The roll made after this undo isn't added to the moves; the next round starts from
            // its result with a fresh snapshot.
            undo();
            EXPECT_EQ (all_values(), before) << "one undo takes the whole roll back";
            page->roll_dice();
        }
    }
    // With 100 eligible parameters, sixty rolls make 6000 draws. At one in ten, independent draws
    // would spread by about 0.004, well inside the 0.03 allowed.
    const double share = double (moves) / double (rolls * eligible.size());
    EXPECT_NEAR (share, 0.1, 0.03);
}

TEST_F (SectionMenuWindow, TheDiceRollsOnTheTickAfterThePressAndEveryFifthTickWhileHeld)
{
    // Pressed and released before the next tick: no roll.
    const int start = dice_steps();
    page->_dice_held = true;
    // A countdown of zero makes a roll due on the next tick, provided the dice is still held then.
    page->_dice_countdown = 0;
    page->_dice_held = false;
    page->timer_callback();
    EXPECT_EQ (dice_steps(), start);

    // Held for a second (20 ticks): rolls at the first, sixth, eleventh and sixteenth.
    page->_dice_held = true;
    page->_dice_countdown = 0;
    juce::Array<int> rolled_at;
    for (int tick = 1; tick <= 20; ++tick)
    {
        const int before = dice_steps();
        page->timer_callback();
        // A tick counts as a roll when the history gained a dice step, so this also shows that
        // successive rolls don't merge into one step.
        if (dice_steps() > before)
            rolled_at.add (tick);
    }
    EXPECT_EQ (rolled_at, juce::Array<int> ({ 1, 6, 11, 16 }));
    page->_dice_held = false;
    // This is tick 21, when a held dice would roll again (16 + 5). The total staying at four shows
    // that the release stops it.
    page->timer_callback();
    EXPECT_EQ (dice_steps(), start + 4);
}

TEST_F (SectionMenuWindow, ARandomPresetFromAnEmptyListIsLoggedAndChangesNothing)
{
    auto& browser = *model()._preset_browser;
    browser.text_search.text = "NO PRESET IS CALLED LIKE THIS 87";
    // The new search text reaches the shown list through this call, so it has to come before the
    // check that the list is empty.
    browser.update_filtered();
    ASSERT_TRUE (browser.get_shown().isEmpty());

    const auto steps = history().getUndoDescriptions();
    TheLog::log_static_msg ("probe " + juce::Uuid().toString());
    test::LogCapture capture;
    EXPECT_FALSE (page->load_random_preset());
    EXPECT_TRUE (capture.texts().joinIntoString ("\n").contains (
        "Cant pick random preset - as there is no preset in the selection list!"));
    // Compares the descriptions themselves and not just their number, so a step that replaced
    // another would be noticed.
    EXPECT_EQ (history().getUndoDescriptions(), steps);
}

} // namespace section_menu_test
} // namespace tlvn
