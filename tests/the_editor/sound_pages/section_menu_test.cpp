/*
 * Each test opens the product editor on a live plugin instance through a shared fixture, then
 * drives the section menus, the dice and the random preset button. Two pages listen to that
 * editor: the tests call the editor's own page directly, while the recording page only notes which
 * menus a mouse press would open. Results are read back from the model, mostly as parameter
 * values, strip trees, modulations and undo descriptions. Because the fixture stops the page timer
 * and seeds the random draws, ticks and rolls happen only when a test asks for them.
 */
#include "blocks/block_chain.h"
#include "blocks/block_strip_state.h"
#include "blocks/voice_block.h"
#include "core/the_vst.h"
#include "modulation/modulation_registry.h"
#include "params/param_registry.h"
#include "params/plugin_param.h"
#include "presets/preset_browser.h"
#include "state/ids.h"
#include "state/the_state.h"
#include "state/tlvn_undo_manager.h"
#include "support/block_host.h"
#include "support/desktop_recorder.h"
#include "support/editor_fixture.h"
#include "support/log_capture.h"
#include "support/page_test_layout.h"
#include "support/test_environment.h"
#include "support/virtual_display.h"
#include "the_editor/sound_pages/freeze_uix.h"
#include "the_plugin/the_model.h"
#include "the_plugin/the_out.h"
#include "the_plugin/the_processor.h"
#include "ui_kit/look_and_feel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace tlvn
{
namespace section_menu_test
{

/** The page test layout with the section menus' three burgers beside the tab buttons. */
const char* layout_with_burgers()
{
    // The string is static because the caller receives a raw pointer into its buffer, and a local
    // string would leave that pointer dangling on return.
    static const juce::String script = juce::String (test::page_test_layout())
                                       + "                Burger = osc1_burger\n"
                                         "                Burger = fx1_burger\n"
                                         "                Burger = fil_burger\n";
    return script.toRawUTF8();
}

/** A second section-menu page that notes the menus it would open, in place of opening them. */
class RecordingSectionMenus : public FreezeUix
{
public:
    using FreezeUix::FreezeUix;
    // Unlinking here happens while this class's override and its list still exist; by the time the
    // base destructor runs, both are gone.
    ~RecordingSectionMenus() override { unlink_from_all(); }

    // The first item's text is enough to tell the menus apart. A menu with no items is noted as an
    // empty string, so it still counts as opened.
    void open_menu (juce::PopupMenu& menu, const juce::PopupMenu::Options&) override
    {
        juce::PopupMenu::MenuItemIterator it (menu);
        opened.add (it.next() ? it.getItem().text : juce::String());
    }

    /** The first item of each menu opened. */
    juce::StringArray opened;
};

/** The product editor on a real instance with the page test layout; the page's ticks come from
    the test alone, and its draws from a seeded generator. */
class SectionMenuWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! test::has_display())
            GTEST_SKIP() << "no display";
        // Each test starts with no section presets on disk, since the expected menu texts are
        // compared in full and a leftover preset would add an entry.
        TheVST::section_preset_user_dir().deleteRecursively();
        TheVST::section_preset_factory_dir().deleteRecursively();

        // The layout has to be set before the editor opens, or the three burgers would not be
        // there to press.
        editor.use_layout_script (layout_with_burgers());
        recorder = editor.open_with_page<RecordingSectionMenus>();
        ASSERT_NE (recorder, nullptr);
        // With the timer stopped, a test that counts ticks can call timer_callback itself, and no
        // stray tick runs down the dice countdown during a message loop.
        editor.ui()->stopTimer();
        page = editor.page<FreezeUix>();
        ASSERT_NE (page, nullptr);
        // A test must not start while the state is still in undo/redo mode, so the message loop
        // runs until the flag is down.
        ASSERT_TRUE (test::run_message_loop_until ([this] { return ! state()._undo_redo_mode; }));
        page->_random = &random;
    }

    TheModel& model() { return editor.instance.model(); }
    TheState& state() { return *model()._state; }
    TlvnUndoManager& history() { return *editor.instance.processor->_undo_manager; }
    std::shared_ptr<PluginParam> param (const juce::String& id) { return model()._param_registry->get_param (id); }

    // The mode flag goes up before the history steps back, and the transaction is ended
    // afterwards. Tests use this in place of calling the history directly, so that the state knows
    // the changes come from an undo.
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

    // Runs the item's action at once, so its effects can be checked on the next line. The text
    // must match exactly, trailing space included, and an item without an action counts as
    // missing. A miss is reported as a failure but does not stop the test.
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
        // Keyed by id, so two snapshots can be compared as a whole with ==, which demands exactly
        // equal floats.
        std::map<juce::String, float> values;
        for (const auto& id : model()._param_registry->get_all_host_param_ids())
            values[id] = param (id)->value->get_value_01();
        return values;
    }

    // Rolls are counted by their undo steps, so a roll that left no step would not be seen. Steps
    // with other names are ignored.
    int dice_steps()
    {
        int steps = 0;
        for (const auto& name : history().getUndoDescriptions())
            steps += name == FreezeUix::dice_undo_name ? 1 : 0;
        return steps;
    }

    test::EditorFixture editor;
    FreezeUix* page = nullptr;
    RecordingSectionMenus* recorder = nullptr;
    juce::Random random { 87 };
};

// The label drops the section's number, so OSC1 gives "SAVE OSC". Section names are
// case-sensitive: "osc1" gets an empty menu, just as an unknown or empty name does.
TEST_F (SectionMenuWindow, EachSectionOffersItsItemsAndOnlyTheEightSectionsHaveAMenu)
{
    struct Case
    {
        const char* section;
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
    // Joining the texts with "|" compares order and count in one go, and a failure prints both
    // menus whole.
    for (const auto& c : cases)
        EXPECT_EQ (texts_of (page->create_section_menu (c.section)).joinIntoString ("|"), c.texts.joinIntoString ("|"))
            << c.section;

    // Factory presets first, then the user's, each after its own separator; the folder is
    // revealed through the desktop.
    FreezeUix::get_section_dir (TheVST::section_preset_factory_dir(), "FIL").getChildFile ("WARM").create();
    // File::create also makes the missing parent folders, which SetUp has deleted. Both files must
    // exist before the menu is built.
    FreezeUix::get_section_dir (TheVST::section_preset_user_dir(), "FIL").getChildFile ("mine").create();
    const auto menu = page->create_section_menu ("FIL");
    EXPECT_EQ (texts_of (menu).joinIntoString ("|"),
               "SAVE FIL AS PRESET ... |--|REMOVE ALL MODULES|--|" + as_typed ("WARM") + "|--|" + as_typed ("MINE")
                   + "|--|REVEAL DIR");
    // The recorder has to be in place before the item is picked. The folder revealed is the
    // user's, although the menu lists factory presets too.
    test::DesktopRecorder desktop;
    pick (menu, "REVEAL DIR");
    EXPECT_EQ (desktop.targets(),
               juce::StringArray { FreezeUix::get_section_dir (TheVST::section_preset_user_dir(), "FIL").getFullPathName() });
}

TEST_F (SectionMenuWindow, RemoveAllModulesEmptiesTheStripAndItsModulationsAsOneStepThatUndoBringsBack)
{
    auto& modulations = *model()._modulation_registry;
    const auto lfos = model().get_all_active_lfo_vts();
    ASSERT_FALSE (lfos.isEmpty());
    const auto source = lfos[0][ID::OBJECT_ID].toString();
    // This modulation targets a parameter outside the three strips. It is the control that must
    // survive every removal below.
    modulations.user_action_create_modulation (source, "master_gain", 0.5f, true);

    for (const auto* section : { "OSC1", "FIL", "FX1" })
    {
        SCOPED_TRACE (section);
        auto& strip = *(juce::String (section) == "OSC1" ? model()._osc1_strip
                        : juce::String (section) == "FIL" ? model()._fil_strip
                                                           : model()._fx1_strip);
        // Filling is closed off as its own transaction, so that the undo further down takes back
        // the removal alone and returns to the filled strip.
        history().start_new_transaction ("Fill");
        juce::StringArray block_params;
        for (const auto& block : strip._reference_chain->_pool)
        {
            if (block_params.size() == 2)
                break;
            // A strip may turn a block down, which shows as an invalid node. The loop then tries
            // the next block in the pool until two have been added.
            const auto node = strip.user_action_append_block (*block);
            if (! node.isValid())
                continue;
            // The first parameter of each added block, modulated.
            const auto added = strip._reference_chain->get_fx_from_set (node);
            ASSERT_NE (added, nullptr);
            ASSERT_FALSE (added->_params.empty());
            block_params.add (added->_params[0]->description.type_id);
            modulations.user_action_create_modulation (source, block_params.getReference (block_params.size() - 1),
                                                       0.5f, false);
        }
        history().stop_transaction();
        // The count includes blocks the strip held beforehand, so it may exceed two, and the undo
        // is checked against this number.
        const int before = strip._tree.getNumChildren();
        ASSERT_GE (before, 2);
        // Without this check, the null checks after the removal would also pass if the modulations
        // had never been created.
        for (const auto& id : block_params)
            ASSERT_NE (modulations.get_modulation (source, id), nullptr) << id;

        pick (page->create_section_menu (section), "REMOVE ALL MODULES");
        EXPECT_EQ (strip._tree.getNumChildren(), 0);
        for (const auto& id : block_params)
            EXPECT_EQ (modulations.get_modulation (source, id), nullptr) << id;
        EXPECT_NE (modulations.get_modulation (source, "master_gain"), nullptr) << "not the strip's";
        EXPECT_EQ (history().getUndoDescription(), "Reset section " + juce::String (section));

        // A single undo must bring back both the blocks and their modulations, which proves that
        // they were removed in one transaction.
        undo();
        EXPECT_EQ (strip._tree.getNumChildren(), before);
        for (const auto& id : block_params)
            EXPECT_NE (modulations.get_modulation (source, id), nullptr) << id;
    }

    // No strip behind the second effect: nothing happens, no step.
    const auto steps = history().getUndoDescriptions().size();
    // The FX2 menu does offer REMOVE ALL MODULES, so this call can really come from a user.
    page->remove_all_modules ("FX2");
    EXPECT_EQ (history().getUndoDescriptions().size(), steps);
}

TEST_F (SectionMenuWindow, ARollMovesAboutOneInTenEligibleParametersWithinTheirBoundsAndUndoRestoresIt)
{
    auto& registry = *model()._param_registry;
    juce::StringArray eligible, others;
    // Parameters are split by whether the page lists their section. The second group must come
    // through each roll with exactly the same values.
    for (const auto& id : registry.get_all_host_param_ids())
        (page->_sections.contains (param (id)->description.section) ? eligible : others).add (id);
    ASSERT_FALSE (eligible.isEmpty());
    ASSERT_FALSE (others.isEmpty());
    // The oscillator has to be on to begin with, or the check that it stays on would have nothing
    // to protect.
    page->set_param_01 ("osc1_active", 1.0f);

    constexpr int rolls = 60;
    int moves = 0;
    for (int r = 0; r < rolls; ++r)
    {
        // The snapshot is taken anew for each roll because the limits below apply to one roll,
        // while drift over many rolls may be larger.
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
                // Oscillator gains and pans move by at most 0.1, other continuous parameters by at
                // most 0.3. From 0.5, osc1_gain may thus land between 0.4 and 0.6, and another one
                // between 0.2 and 0.8. The extra 1e-5 allows for float rounding.
                const bool fine = id.startsWith ("osc") && (id.endsWith ("_gain") || id.endsWith ("_pan"));
                EXPECT_LE (std::abs (v - before.at (id)), (fine ? 0.1f : 0.3f) + 1e-5f) << id;
            }
            else if (description.choices.size() > 1)
            {
                // A choice lands on one of its own places, k / (n - 1).
                const float place = v * float (description.choices.size() - 1);
                // With five choices the places are 0, 0.25, 0.5, 0.75 and 1: a value of 0.75 gives
                // place 3 and passes, while 0.6 gives 2.4 and fails. A single choice is left out,
                // since n - 1 would be zero.
                EXPECT_NEAR (place, std::round (place), 1e-4f) << id;
            }
        }
        EXPECT_GT (param ("osc1_active")->value->get_value_01(), 0.5f) << "the oscillator stays on";

        if (r == 0)
        {
            undo();
            EXPECT_EQ (all_values(), before) << "one undo takes the whole roll back";
            // This replacement roll is not added to the moves, so the total still covers exactly
            // 60 counted rolls.
            page->roll_dice();
        }
    }
    const double share = double (moves) / double (rolls * eligible.size());
    // With 100 eligible parameters there would be 6000 chances, and between 420 and 780 moves
    // would pass. The average over 60 rolls keeps the spread of single rolls out of the result.
    EXPECT_NEAR (share, 0.1, 0.03);
}

TEST_F (SectionMenuWindow, TheDiceRollsOnTheTickAfterThePressAndEveryFifthTickWhileHeld)
{
    // Pressed and released before the next tick: no roll.
    const int start = dice_steps();
    page->_dice_held = true;
    page->_dice_countdown = 0;
    // The release comes before any tick has looked at the flag, so the countdown of zero alone
    // must not cause a roll.
    page->_dice_held = false;
    page->timer_callback();
    EXPECT_EQ (dice_steps(), start);

    // Held for a second (20 ticks): rolls at the first, sixth, eleventh and sixteenth.
    page->_dice_held = true;
    // Zero makes the very first tick roll. The next roll after the sixteenth tick would fall on
    // the twenty-first, just past the loop.
    page->_dice_countdown = 0;
    juce::Array<int> rolled_at;
    for (int tick = 1; tick <= 20; ++tick)
    {
        const int before = dice_steps();
        page->timer_callback();
        if (dice_steps() > before)
            rolled_at.add (tick);
    }
    EXPECT_EQ (rolled_at, juce::Array<int> ({ 1, 6, 11, 16 }));
    page->_dice_held = false;
    // This is the twenty-first tick, which would have rolled had the dice still been held, so a
    // total of four shows that the release took effect.
    page->timer_callback();
    EXPECT_EQ (dice_steps(), start + 4);
}

TEST_F (SectionMenuWindow, ARandomPresetFromAnEmptyListIsLoggedAndChangesNothing)
{
    auto& browser = *model()._preset_browser;
    browser.text_search.text = "NO PRESET IS CALLED LIKE THIS 87";
    browser.update_filtered();
    ASSERT_TRUE (browser.get_shown().isEmpty());

    // The whole list of descriptions is kept, not just its size, so a step that replaced another
    // would also be noticed.
    const auto steps = history().getUndoDescriptions();
    TheLog::log_static_msg ("probe " + juce::Uuid().toString());
    test::LogCapture capture;
    EXPECT_FALSE (page->load_random_preset());
    EXPECT_TRUE (capture.texts().joinIntoString ("\n").contains (
        "Cant pick random preset - as there is no preset in the selection list!"));
    EXPECT_EQ (history().getUndoDescriptions(), steps);
}

TEST_F (SectionMenuWindow, ARandomPresetFromAListOfOneLoadsThatPresetEveryTime)
{
    auto& browser = *model()._preset_browser;
    const auto folder = TheVST::get_user_presets_dir();
    folder.createDirectory();
    const auto file = folder.getChildFile ("ONLY ONE 87" + juce::String (TheVST::_save_preset_suffix));
    // The preset is saved under the very name that the filter and the later check look for.
    state().set_and_validate_patch_name ("ONLY ONE 87", false);
    ASSERT_TRUE (state().save_state_as_file (file, false));
    // The list is told of the new file by hand and then filtered again. The size check makes sure
    // that no other preset matches the search text.
    browser.get_all_presets().handle_file_added (file);
    browser.text_search.text = "ONLY ONE 87";
    browser.update_filtered();
    ASSERT_EQ (browser.get_shown().size(), 1);

    // A draw may repeat the preset loaded last: with one to choose from, every press loads it.
    for (int press = 0; press < 2; ++press)
    {
        SCOPED_TRACE (press);
        // The name is changed before every press. Otherwise the second press would find the right
        // name already there and pass without loading anything.
        state().set_and_validate_patch_name ("ELSEWHERE", false);
        test::LogCapture capture;
        EXPECT_TRUE (page->load_random_preset());
        EXPECT_EQ (state().get_patch_name(), "ONLY ONE 87");
        EXPECT_TRUE (capture.texts().joinIntoString ("\n").contains ("Load random preset " + file.getFileName()));
    }
    // SetUp clears only the section preset folders, so the test has to remove its own file from
    // the user presets.
    file.deleteFile();
}

TEST_F (SectionMenuWindow, ARollIsHeardInTheNextBlockOfAudio)
{
    test::BlockHost host (*editor.instance.processor);
    host.play_block();

    // The output gain, whose target the next block takes, is the one parameter the dice may move.
    page->_sections = juce::StringArray ("PRESET");
    auto gain = param ("master_gain");
    const float before = gain->value->get_value_01();
    // One roll moves the parameter only about one time in ten, so it is repeated until the value
    // changes. With that chance, 200 rolls without a move would come up less than once in a
    // billion runs.
    for (int roll = 0; roll < 200 && gain->value->get_value_01() == before; ++roll)
        page->roll_dice();
    ASSERT_NE (gain->value->get_value_01(), before);

    host.play_block();
    // The ramp's target is compared, not the gain currently applied, which may still be on its way
    // there. The ranged value is in decibels and is converted to a factor first.
    EXPECT_FLOAT_EQ (model()._out->_gain_ramp.target, TheOut::gain_factor_for_db (gain->value->get_ranged_value()));
}

TEST_F (SectionMenuWindow, BurgersOpenTheirMenuOnAnyPressAndTabButtonsOnlyOnAPopupClick)
{
    using Mods = juce::ModifierKeys;
    auto* peer = editor.editor->getPeer();
    ASSERT_NE (peer, nullptr);
    auto time = juce::Time::currentTimeMillis();
    // A press is three events at the widget's centre: a move with no buttons, the press itself,
    // and the release. The point is converted to the peer component's coordinates, and each event
    // is 10 ms later than the last. A missing widget ends only this lambda, not the whole test.
    const auto press = [&] (const juce::String& name, Mods mods) {
        auto* component = editor.ui()->_uikit._try_get_as_component (name);
        ASSERT_NE (component, nullptr) << name;
        const auto at = peer->getComponent().getLocalPoint (component, component->getLocalBounds().getCentre().toFloat());
        for (const auto m : { Mods(), mods, Mods() })
        {
            // The global modifiers are kept equal to those of the event, so code that reads either
            // one sees the same buttons and keys.
            Mods::currentModifiers = m;
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, m,
                                    juce::MouseInputSource::defaultPressure,
                                    juce::MouseInputSource::defaultOrientation, time += 10);
        }
        Mods::currentModifiers = {};
    };

    struct Case
    {
        const char* widget;
        Mods mods;
        const char* first_item; // empty: no menu
    };
    const Mods left = Mods::leftButtonModifier, right = Mods::rightButtonModifier;
    // JUCE treats a click with ctrl held as a popup click, the same as the right button.
    const Mods control_left (Mods::leftButtonModifier | Mods::ctrlModifier);
    const Case cases[] = {
        { "osc1_burger", left, "SAVE OSC AS PRESET ... " },  { "fx1_burger", right, "SAVE FX AS PRESET ... " },
        { "fil_burger", left, "SAVE FIL AS PRESET ... " },   { "midi_btn", left, "" },
        { "midi_btn", right, "SAVE ARP AS PRESET ... " },    { "osc1_btn", left, "" },
        { "osc1_btn", control_left, "SAVE OSC AS PRESET ... " }, { "fx1_btn", right, "SAVE FX AS PRESET ... " },
        { "fil_btn", left, "" },                             { "fil_btn", right, "SAVE FIL AS PRESET ... " },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.widget) + " " + juce::String (c.mods.getRawFlags()));
        recorder->opened.clear();
        press (c.widget, c.mods);
        // The absence of a menu can only be shown by waiting a fixed time, whereas an expected
        // menu ends the wait as soon as it is noted.
        if (juce::String (c.first_item).isEmpty())
            test::run_message_loop_for (100); // a menu that must not open has had its chance
        else
            test::run_message_loop_until ([&] { return ! recorder->opened.isEmpty(); });
        // Comparing the whole list also catches a menu that opened twice for one press.
        EXPECT_EQ (recorder->opened, juce::String (c.first_item).isEmpty() ? juce::StringArray() : juce::StringArray (c.first_item));

        // The editor's own page opened the same menu on the screen; it would take the next press.
        juce::PopupMenu::dismissAllActiveMenus();
        // Dismissed menus close through the message loop, so the next press waits until no modal
        // component is left.
        ASSERT_TRUE (test::run_message_loop_until (
            [] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; }));
    }
}

} // namespace section_menu_test
} // namespace tlvn
