/*
 * Checks how a handler lists, applies and saves envelope sub-presets through two JSON text files,
 * one in the factory folder and one in the user folder. A fixture builds a real plugin instance
 * and a handler whose lookup maps six slider names to main envelope parameters. Tests write a
 * file, build the menu and compare its lines, or run an item's action and read the parameters and
 * undo history back. Saving goes through save_as, or through the name window when a display
 * exists. The files lie on disk outside the fixture object, so they are deleted before and after
 * each test.
 */
#include "core/file_helper.h"
#include "core/the_vst.h"
#include "params/param_registry.h"
#include "params/plugin_param.h"
#include "state/tlvn_undo_manager.h"
#include "support/forked_child.h"
#include "support/instance_fixture.h"
#include "support/log_capture.h"
#include "support/menu_lines.h"
#include "support/test_environment.h"
#include "support/virtual_display.h"
#include "the_editor/sound_pages/sub_preset_handler.h"
#include "the_plugin/the_model.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace tlvn
{
namespace sub_preset_handler_test
{

// The order matters: a saved entry is expected to list its id and value pairs in exactly this
// sequence.
const juce::StringArray members { "slider_A", "slider_D", "slider_S", "slider_R", "slider_ratio_A", "slider_ratio_DR" };

/** The main envelope's parameters, by the slider names of its page. */
const std::map<juce::String, juce::String> param_of_member {
    { "slider_A", "z00_main_adsr_A" },           { "slider_D", "z00_main_adsr_D" },
    { "slider_S", "z00_main_adsr_S" },           { "slider_R", "z00_main_adsr_R" },
    { "slider_ratio_A", "z00_main_adsr_ratio_a" }, { "slider_ratio_DR", "z00_main_adsr_ratio_dr" },
};

juce::File user_file() { return TheVST::get_plugin_user_dir().getChildFile ("user_sub_presets.txt"); }
juce::File factory_file() { return TheVST::get_plugin_factory_dir().getChildFile ("factory_sub_presets.txt"); }

// Text goes to disk unchanged: no UTF-16, no byte-order mark, and a null line-feed argument keeps
// the line ends as given. The ASSERT inside needs a void function and leaves only this helper, so
// the calling test carries on after a failed write.
void write (const juce::File& file, const juce::String& text)
{
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (file.replaceWithText (text, false, false, nullptr));
}

/** A real instance and the handler of its main envelope, with no sub-preset files around. */
class SubPresets : public ::testing::Test
{
protected:
    // The files go first, so that a handler never starts beside leftovers of an earlier test. The
    // lookup passed to it captures this fixture and is called with slider names, not parameter
    // ids.
    void SetUp() override
    {
        clear();
        handler = std::make_unique<SubPresetHandler> (
            &instance.model(), nullptr,
            [this] (const juce::String& id) -> std::shared_ptr<PluginParam> {
                // An id outside the map yields null, which is how a name in a file that belongs to
                // no slider looks to the handler.
                const auto found = param_of_member.find (id);
                return found == param_of_member.end() ? nullptr : param (found->second);
            },
            members, "ADSR");
    }

    void TearDown() override
    {
        // The handler was given a raw pointer to the instance's model, so it has to go while the
        // instance is alive.
        handler.reset();
        clear();
    }

    static void clear()
    {
        // The wildcard also catches copies such as "user_sub_presets 2.txt", which saving puts
        // beside an unreadable file. Left behind, one would occupy the name a later test expects.
        for (const auto& file : TheVST::get_plugin_user_dir().findChildFiles (juce::File::findFiles, false, "user_sub_presets*"))
            file.deleteFile();
        factory_file().deleteFile();
    }

    std::shared_ptr<PluginParam> param (const juce::String& id) const
    {
        return instance.model().get_param_registry()->get_param (id);
    }

    float ranged (const juce::String& member) const { return param (param_of_member.at (member))->value->get_ranged_value(); }

    // Takes a value in the parameter's own range and stores it as a 0 to 1 position. Reading it
    // back converts the other way, so tests compare with a small tolerance instead of for
    // equality.
    void set_ranged (const juce::String& member, float value)
    {
        auto& v = *param (param_of_member.at (member))->value;
        v.set_value_01_wo_um (v.convert_to_01 (value));
    }

    TlvnUndoManager& undo_manager() const { return *instance.model().get_undo_manager(); }

    // Each call builds a new menu, so it also reads the files again; tests use it to see the state
    // on disk at that moment.
    juce::StringArray lines() { return test::menu_lines (handler->build_menu (nullptr)); }

    /** Picks the menu's item of that text, as a user would. */
    void pick (const juce::String& text)
    {
        // The menu has to stay in a local variable, because the item found is a pointer into it.
        // The item's action is then called directly, without showing a popup.
        const auto menu = handler->build_menu (nullptr);
        const auto* item = test::find_menu_item (menu, juce::StringArray { text });
        ASSERT_NE (item, nullptr) << text;
        item->action();
    }

    // Text that doesn't parse gives a void var, whose size is 0. Tests therefore check the size
    // before they index into the result.
    juce::var user_json() const { return juce::JSON::parse (user_file().loadFileAsString()); }

    // Declared before the handler so that it is destroyed after it, even if TearDown didn't reset
    // the handler.
    test::Instance instance;
    std::unique_ptr<SubPresetHandler> handler;
};

TEST_F (SubPresets, TheMenuListsTheGroupsValidEntriesOfTheFactoryThenTheUserFile)
{
    // The tail shared by several entries: all six sliders, each an id followed by its value. The
    // cases put a group and a name in front.
    const juce::String six = R"("slider_A", 1, "slider_D", 2, "slider_S", 0.5, "slider_R", 3, "slider_ratio_A", 1, "slider_ratio_DR", 1)";
    const struct
    {
        const char* what;
        juce::String factory;
        juce::String user;
        // The expected menu from top to bottom, where "--" stands for a separator. The save item
        // and the first separator are there in every case, even when no entry is valid.
        juce::StringArray lines;
    } cases[] = {
        { "no files", {}, {}, { "SAVE SUB-PRESET AS ...", "--" } },
        { "empty files", " \r\n", "", { "SAVE SUB-PRESET AS ...", "--" } },
        { "user entries only follow the first separator", {}, R"([["ADSR", "Soft", )" + six + "]]",
          { "SAVE SUB-PRESET AS ...", "--", "Soft" } },
        { "factory and user entries are parted", R"([["ADSR", "PLUCK", )" + six + "]]", R"([["ADSR", "Soft", )" + six + "]]",
          { "SAVE SUB-PRESET AS ...", "--", "PLUCK", "--", "Soft" } },
        { "other groups, short and non-list elements are skipped", {},
          R"([["LFO", "WOBBLE", "x", 1], ["adsr", "LOWER", "slider_A", 1], ["ADSR"], 7, {"a": 1}, ["ADSR", "A", "slider_A", 1]])",
          { "SAVE SUB-PRESET AS ...", "--", "A" } },
        { "counts that differ, no values, an empty id or name are not listed", {},
          R"([["ADSR", "ODD", "slider_A", 1, "slider_D"], ["ADSR", "NONE"], ["ADSR", "EMPTY ID", "", 1], ["ADSR", "", "slider_A", 1]])",
          { "SAVE SUB-PRESET AS ...", "--", "ODD" } },
        { "two entries of one name are both listed", {}, R"([["ADSR", "TWIN", "slider_A", 1], ["ADSR", "TWIN", "slider_A", 2]])",
          { "SAVE SUB-PRESET AS ...", "--", "TWIN", "TWIN" } },
        { "an object root lists nothing", {}, R"({"ADSR": ["X", "slider_A", 1]})", { "SAVE SUB-PRESET AS ...", "--" } },
        { "a name that looks like an option stays as typed", {}, R"([["ADSR", "50% MIX$", "slider_A", 1]])",
          { "SAVE SUB-PRESET AS ...", "--", "50% MIX$" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        clear();
        // An empty text means the file is not created at all, so these cases cover an absent file.
        if (c.factory.isNotEmpty())
            write (factory_file(), c.factory);
        if (c.user.isNotEmpty())
            write (user_file(), c.user);
        EXPECT_EQ (lines(), c.lines);
    }
}

TEST_F (SubPresets, EveryOpeningReadsTheFilesAnew)
{
    // Two lines are the save item and its separator. The same handler then sees a file appear and
    // vanish again, which would fail if it kept a list from an earlier opening.
    EXPECT_EQ (lines().size(), 2);
    write (user_file(), R"([["ADSR", "LATE", "slider_A", 1]])");
    EXPECT_EQ (lines(), juce::StringArray ({ "SAVE SUB-PRESET AS ...", "--", "LATE" }));
    user_file().deleteFile();
    EXPECT_EQ (lines().size(), 2);
}

TEST_F (SubPresets, AnEntryNamingOnlyTheAttackResetsTheOtherFiveInOneUndoStep)
{
    // Moves the sliders to known places first, so that a reset to the defaults is a visible change
    // and the undo has something to bring back.
    for (const auto& member : members)
        set_ranged (member, member == "slider_S" ? 0.9f : 0.05f);
    // Read back after setting rather than taken from the constants above, so the comparison after
    // the undo starts from what the parameters really held.
    std::map<juce::String, float> before;
    for (const auto& member : members)
        before[member] = ranged (member);
    // Drops whatever the set-up recorded, so that the single description expected below can only
    // come from the pick.
    undo_manager().clearUndoHistory();

    // Holds one known id and one that belongs to no slider. The unknown one must not stop the
    // entry from being listed or applied, and the five sliders it leaves out go to their defaults.
    write (user_file(), R"([["ADSR", "SNAP", "slider_A", 2.5, "slider_unknown", 4]])");
    pick ("SNAP");

    EXPECT_NEAR (ranged ("slider_A"), 2.5f, 1.0e-4f);
    for (const auto& member : members)
    {
        if (member == "slider_A")
            continue;
        auto& value = *param (param_of_member.at (member))->value;
        EXPECT_NEAR (value.get_value_01(), value.get_default_value_01(), 1.0e-6f) << member;
    }
    // The comparison is with a list of exactly one text, so six parameter changes have to share
    // one undo step, labelled with group and name.
    EXPECT_EQ (undo_manager().getUndoDescriptions(), juce::StringArray ("Used Subpreset from ADSR::SNAP"));

    ASSERT_TRUE (undo_manager().undo());
    for (const auto& member : members)
        EXPECT_NEAR (ranged (member), before[member], 1.0e-4f) << member;
}

TEST_F (SubPresets, SavingThenApplyingRestoresTheSamePositions)
{
    // Six different values across small and large ranges, so a pair written under the wrong id, or
    // a value cut to few digits, shows up.
    const std::map<juce::String, float> shape {
        { "slider_A", 0.37f }, { "slider_D", 4.2f },           { "slider_S", 0.61f },
        { "slider_R", 12.5f }, { "slider_ratio_A", 0.0123f }, { "slider_ratio_DR", 37.0f },
    };
    for (const auto& [member, value] : shape)
        set_ranged (member, value);
    // Kept as 0 to 1 positions, since that is what has to come back after the trip through ranged
    // values in the file.
    std::map<juce::String, float> positions;
    for (const auto& member : members)
        positions[member] = param (param_of_member.at (member))->value->get_value_01();

    // The comma and the full stop are dropped and the letters raised, so the entry is stored and
    // listed as "MY ENV V2".
    ASSERT_TRUE (handler->save_as ("My env, v2."));

    // The file as the format has it: a multi-line list with CR LF line ends and no byte-order
    // mark, the ranged values as numbers.
    const auto bytes = user_file().loadFileAsString();
    EXPECT_TRUE (bytes.startsWith ("["));
    EXPECT_TRUE (bytes.contains ("\r\n"));
    // With the CR LF pairs taken out, any line feed still there would have been a lone one.
    EXPECT_FALSE (bytes.replace ("\r\n", "").containsChar ('\n'));
    ASSERT_EQ (user_json().size(), 1);
    const auto entry = user_json()[0];
    // Group and name make 2 items, and six pairs of id and value make 12, which gives 14.
    ASSERT_EQ (entry.size(), 14);
    EXPECT_EQ (entry[0].toString(), "ADSR");
    EXPECT_EQ (entry[1].toString(), "MY ENV V2");
    // Pairs start at index 2: the first slider has its id at 2 and value at 3, the sixth its id at
    // 12 and value at 13. The tolerance is relative to the value, about 0.000037 for 0.37 and
    // 0.0037 for 37.
    for (int i = 0; i < members.size(); ++i)
    {
        EXPECT_EQ (entry[2 + 2 * i].toString(), members[i]);
        EXPECT_NEAR ((double) entry[3 + 2 * i], shape.at (members[i]), 1.0e-4 * std::abs (shape.at (members[i]))) << members[i];
    }

    // None of the saved values is 1.0, so every slider has to be moved by the pick for the
    // positions to match again.
    for (const auto& member : members)
        set_ranged (member, 1.0f);
    undo_manager().clearUndoHistory();
    pick ("MY ENV V2");

    for (const auto& member : members)
        EXPECT_NEAR (param (param_of_member.at (member))->value->get_value_01(), positions[member], 1.0e-5f) << member;
    EXPECT_EQ (undo_manager().getUndoDescriptions().size(), 1);
}

TEST_F (SubPresets, SavingAppendsAndKeepsWhatTheFileHeld)
{
    const struct
    {
        const char* what;
        juce::String before;
        juce::StringArray names; // the entries' second items after the save
    } cases[] = {
        { "no file", {}, { "NEW" } },
        { "another group survives", R"([["LFO", "WOBBLE", "x", 1]])", { "WOBBLE", "NEW" } },
        { "a name saved twice is there twice", R"([["ADSR", "NEW", "slider_A", 1]])", { "NEW", "NEW" } },
        { "an object root becomes the first element", R"({"note": "mine"})", { "", "NEW" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        clear();
        if (c.before.isNotEmpty())
            write (user_file(), c.before);
        // Typed in small letters but stored as "NEW", which is why the second case ends with two
        // entries of that name: saving appends and does not replace.
        ASSERT_TRUE (handler->save_as ("new"));
        const auto json = user_json();
        ASSERT_TRUE (json.isArray());
        ASSERT_EQ (json.size(), c.names.size());
        // An element that is no list has no name to read and counts as an empty string here, which
        // is what the last case expects for its first element.
        for (int i = 0; i < c.names.size(); ++i)
            EXPECT_EQ (json[i].isArray() ? json[i][1].toString() : juce::String(), c.names[i]) << i;
        // Both sides are printed on one line from parsed JSON, so only the content is compared and
        // not the layout that saving gave the file.
        if (c.before.isNotEmpty() && ! c.before.startsWith ("["))
            EXPECT_EQ (juce::JSON::toString (json[0], true), juce::JSON::toString (juce::JSON::parse (c.before), true));
    }
    // The loop clears at the start of a round, so the last case's file is still there: the old
    // object, then a complete new entry of 14 items.
    ASSERT_EQ (user_json().size(), 2);
    EXPECT_EQ (user_json()[1].size(), 14);
}

TEST_F (SubPresets, TypedNamesAreCleaned)
{
    // Brackets, quotes, commas and full stops are removed and letters raised, while spaces stay,
    // even at the ends. A name with nothing left is refused and no file is written.
    const struct
    {
        juce::String typed;
        juce::String stored; // empty: nothing saved
    } cases[] = {
        { "Soft, slow.", "SOFT SLOW" },
        { "[a]'b\"c", "ABC" },
        { "  lead  ", "  LEAD  " },
        { "[.,'\"]", {} },
        { "", {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        clear();
        EXPECT_EQ (handler->save_as (c.typed), c.stored.isNotEmpty());
        // Sizes are checked before the name is read, so a malformed file is reported with its text
        // instead of being indexed.
        if (c.stored.isEmpty())
            EXPECT_FALSE (user_file().exists());
        else if (user_json().size() == 1 && user_json()[0].size() == 14)
            EXPECT_EQ (user_json()[0][1].toString(), c.stored);
        else
            ADD_FAILURE() << user_file().loadFileAsString();
    }
}

TEST_F (SubPresets, AnUnreadableUserFileIsKeptBesideTheNewOneAndReported)
{
    // The doubled comma and the loose word make the whole text invalid JSON, so even the
    // well-formed entry at its start is not listed.
    const juce::String broken = "[[\"ADSR\", \"MINE\", \"slider_A\", 1],, oops";
    write (user_file(), broken);
    test::LogCapture log;

    EXPECT_EQ (lines(), juce::StringArray ({ "SAVE SUB-PRESET AS ...", "--" }));
    EXPECT_TRUE (log.static_errors().joinIntoString ("\n").contains ("Can't read the sub-presets in " + user_file().getFullPathName()))
        << log.static_errors().joinIntoString ("\n");

    ASSERT_TRUE (handler->save_as ("fresh"));
    // The broken file moves to this name with its content unchanged, and the new file starts with
    // only the fresh entry.
    const auto kept = user_file().getSiblingFile ("user_sub_presets 2.txt");
    ASSERT_TRUE (kept.existsAsFile());
    EXPECT_EQ (kept.loadFileAsString(), broken);
    EXPECT_TRUE (log.static_errors().joinIntoString ("\n").contains ("was kept as " + kept.getFullPathName()));
    EXPECT_EQ (user_json().size(), 1);
    EXPECT_EQ (lines(), juce::StringArray ({ "SAVE SUB-PRESET AS ...", "--", "FRESH" }));
}

TEST_F (SubPresets, AFileThatIsNoSmallRegularFileIsRefusedAtOnceAndSavingLeavesItAlone)
{
    // A pipe would keep the message thread waiting for a writer; a file far beyond what a menu
    // shows would cost seconds at every opening. Both are refused unread.
    struct Case
    {
        const char* what;
        std::function<bool (const juce::File&)> make;
        const char* reason;
        // The two cases part here: a huge file is moved aside and the save succeeds, while for a
        // pipe the save returns false and the pipe stays in place.
        bool save_keeps_it_beside;
    };
    const Case cases[] = {
        { "a pipe", [] (const juce::File& f) { return test::make_fifo (f); }, "it is not a regular file", false },
        { "a huge file",
          [] (const juce::File& f) {
              // Sparse: the size without the writing.
              juce::FileOutputStream out (f);
              // Seeking to one past the limit and writing one byte gives a size of max_file_bytes
              // + 2, just over what is accepted.
              return out.openedOk() && out.setPosition (tlvn::SubPresets::max_file_bytes + 1) && out.writeByte (' ');
          },
          "it is too big", true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        clear();
        // Both places get the odd file, because the check below wants an error that names each of
        // them.
        for (const auto& file : { user_file(), factory_file() })
        {
            file.getParentDirectory().createDirectory();
            ASSERT_TRUE (c.make (file));
        }

        // The child hands back one bool, so the conditions are joined rather than written as
        // EXPECTs. Its memory is its own, but its file changes are real: the save in the second
        // child meets the files this one leaves.
        EXPECT_TRUE (test::passes_in_child ([this, &c] {
            const test::LogCapture log;
            const auto menu_ok = lines() == juce::StringArray ({ "SAVE SUB-PRESET AS ...", "--" });
            const auto errors = log.static_errors().joinIntoString ("\n");
            return menu_ok && errors.contains ("Can't read the sub-presets in " + user_file().getFullPathName() + ": " + c.reason)
                   && errors.contains (factory_file().getFullPathName());
        })) << "the menu waits or reads what it should refuse";

        EXPECT_TRUE (test::passes_in_child ([this, &c] {
            const bool saved = handler->save_as ("fresh");
            if (! c.save_keeps_it_beside)
                return ! saved && ! FileHelper::is_regular_file (user_file());
            return saved && user_json().size() == 1
                   && user_file().getSiblingFile ("user_sub_presets 2.txt").getSize() > tlvn::SubPresets::max_file_bytes;
        })) << "saving waits on the file or loses it";
    }
    clear();
}

TEST_F (SubPresets, MembersThatDoNotResolveAreSkipped)
{
    // Replaces the fixture's handler with one whose lookup knows only the sustain slider, so the
    // saved entry has 4 items: group, name and a single pair.
    handler = std::make_unique<SubPresetHandler> (
        &instance.model(), nullptr,
        [this] (const juce::String& id) { return id == "slider_S" ? param ("z00_main_adsr_S") : nullptr; }, members,
        "ADSR");
    set_ranged ("slider_S", 0.25f);
    ASSERT_TRUE (handler->save_as ("only s"));
    ASSERT_EQ (user_json().size(), 1);
    EXPECT_EQ (user_json()[0].size(), 4);

    // With no slider resolved there is nothing to store and save_as returns false. The earlier
    // file stays, so its entry can still be picked.
    handler = std::make_unique<SubPresetHandler> (
        &instance.model(), nullptr, [] (const juce::String&) { return nullptr; }, members, "ADSR");
    EXPECT_FALSE (handler->save_as ("nothing"));
    pick ("ONLY S"); // resolves nothing, changes nothing
}

/** The name window of the save item, on the screen. */
class SubPresetNameWindow : public SubPresets
{
protected:
    // The skip returns before the base set-up, so no handler exists then. TearDown still runs and
    // copes with that, since resetting an empty pointer does nothing.
    void SetUp() override
    {
        if (! test::has_display())
            GTEST_SKIP() << "no display";
        SubPresets::SetUp();
    }

    void TearDown() override
    {
        // A window a failed test left open goes with its test.
        while (auto* modal = juce::Component::getCurrentlyModalComponent())
        {
            // Leaving the modal state is finished on the message loop. Running it briefly lets the
            // window's callback come before the base class destroys the handler.
            modal->exitModalState (-1);
            test::run_message_loop_for (20);
        }
        SubPresets::TearDown();
    }
};

TEST_F (SubPresetNameWindow, OkSavesTheTypedNameAndCancelSavesNothing)
{
    // Cancel goes first, because the file must still be absent after it; the other way round, the
    // file saved by OK would be found.
    for (const bool ok : { false, true })
    {
        SCOPED_TRACE (ok ? "OK" : "CANCEL");
        pick ("SAVE SUB-PRESET AS ...");
        auto* window = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
        ASSERT_NE (window, nullptr);
        EXPECT_EQ (window->getName(), "ADSR");
        auto* field = window->getTextEditor ("preset_name");
        ASSERT_NE (field, nullptr);
        EXPECT_EQ (field->getText(), "NEW PRESET");
        field->setText ("Warm pad", false);
        // The answer arrives on the loop, just before the window goes.
        juce::Component::SafePointer<juce::AlertWindow> shown (window);
        // The window is deleted once its answer has been handled, which turns the safe pointer
        // null. Waiting for that means the save is over when the file is checked; the raw pointer
        // must not be used after this.
        window->exitModalState (ok ? 1 : -1);
        ASSERT_TRUE (test::run_message_loop_until ([&shown] { return shown == nullptr; }));
        EXPECT_EQ (user_file().existsAsFile(), ok);
    }
    ASSERT_EQ (user_json().size(), 1);
    EXPECT_EQ (user_json()[0][1].toString(), "WARM PAD");
}

} // namespace sub_preset_handler_test
} // namespace tlvn
