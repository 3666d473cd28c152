/*
 * Runs a whole plugin instance in fresh folders and checks how its model saves, loads and resets
 * patches. A test drives the model directly and then compares what the calls left behind in the
 * parameter values, the state tree, the settings, the files on disk, the undo history and the
 * captured log. Several tests first move a value away from the expected result, so that a call
 * that does nothing cannot pass. State reaches the tree or settles partly on timers, so some tests
 * run the message loop before they look.
 */
#include "the_plugin/the_model.h"

#include "core/the_vst.h"
#include "params/float_value.h"
#include "params/param_registry.h"
#include "params/plugin_param.h"
#include "state/checked_tree_reader.h"
#include "state/ids.h"
#include "state/the_state.h"
#include "state/tlvn_undo_manager.h"
#include "support/instance_fixture.h"
#include "support/log_capture.h"
#include "support/test_environment.h"
#include "the_plugin/the_plugin_state.h"
#include "the_plugin/the_processor.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace tlvn
{
namespace the_model_patches_test
{

// Owns the one instance under test and ties its life to the folders. Tests reach the model and the
// settings through the live instance, but read the last-save file from disk, so that memory and
// file can be compared.
class TheModelPatches : public test::FreshInstanceFolders
{
protected:
    TheModel& model() { return instance->model(); }
    SettingsFile& settings() { return instance->processor->_settings; }

    /** "last_time" as the file holds it now. */
    static juce::String stored_last_time()
    {
        // Read from disk and not asked of the model, so a save that only updated memory is
        // noticed.
        const auto file = TheVST::get_plugin_user_dir().getChildFile (TheModel::last_saved_file_name);
        const auto xml = juce::parseXML (file);
        // A missing or malformed file gives null and so an empty text, which getLargeIntValue()
        // later turns into 0, smaller than any real save time.
        if (xml == nullptr)
            return {};
        for (auto* value : xml->getChildIterator())
            if (value->getStringAttribute ("name") == TheModel::last_time_key)
                return value->getStringAttribute ("val");
        return {};
    }

    // The folders come first because an instance reads files from them while it is being built.
    void SetUp() override
    {
        test::FreshInstanceFolders::SetUp();
        instance = std::make_unique<test::Instance>();
    }

    // The reverse of SetUp: the instance goes while its folders are still in place, since gtest
    // destroys the fixture's members only after TearDown.
    void TearDown() override
    {
        instance.reset();
        test::FreshInstanceFolders::TearDown();
    }

    std::unique_ptr<test::Instance> instance;
};

// Comparing the shared pointers compares addresses, so equal but separately built definitions
// would fail here.
TEST_F (TheModelPatches, TheModelSharesTheChainDefinitionsAndReducesEveryStateWithFixedIds)
{
    // Both sides are references to the live objects; a copy taken here would itself raise the use
    // counts measured below.
    const auto& own = model()._blocks;
    const auto& processors = instance->processor->_blocks;
    EXPECT_EQ (own._midi_def, processors._midi_def);
    EXPECT_EQ (own._osc1_def, processors._osc1_def);
    EXPECT_EQ (own._fx1_def, processors._fx1_def);
    ASSERT_EQ (own._all_defs.size(), processors._all_defs.size());
    for (int i = 0; i < own._all_defs.size(); ++i)
        EXPECT_EQ (own._all_defs[i], processors._all_defs[i]);

    // A copy lets go of its references when it goes; the definitions stay with their holders.
    const long held = processors._osc1_def.use_count();
    {
        const TheBlocks copy = processors;
        EXPECT_EQ (processors._osc1_def.use_count(), held + 2) << "its own reference and the one in its list";
    }
    EXPECT_EQ (processors._osc1_def.use_count(), held);

    // The second check only shows that a reducer is set, not what it does to a state.
    EXPECT_TRUE (model()._state->_enforce_eternal_object_ids);
    EXPECT_TRUE (bool (model()._state->_state_reducer));
}

// Two answers must be kept apart: an empty text means directly in the user folder, while "<>"
// means that no sub-folder one level below it applies.
TEST_F (TheModelPatches, TheUserPresetSubFolderIsFoundOnlyOneLevelDeep)
{
    const auto user = TheVST::get_user_presets_dir();
    // The sibling whose name is the user folder's plus "X" begins with the same text as the user
    // folder, so a bare comparison of path prefixes would wrongly find "Bass" in it. The user
    // folder itself also gives "<>", as it is not a file inside itself.
    const struct
    {
        juce::File file;
        const char* expected;
    } cases[] = {
        { user.getChildFile ("Bass/Deep.gravok"), "Bass" },
        { user.getChildFile ("Top.gravok"), "" },
        { user.getChildFile ("Bass/sub/Deeper.gravok"), "<>" },
        { TheVST::get_plugin_factory_dir().getChildFile ("FACTORY/Pad.gravok"), "<>" },
        { user, "<>" },
        { user.getSiblingFile (user.getFileName() + "X").getChildFile ("Bass/Near.gravok"), "<>" },
        { juce::File ("/elsewhere/Bass/Far.gravok"), "<>" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (model().get_user_sub_dir_for_preset (c.file), juce::String (c.expected)) << c.file.getFullPathName();
}

TEST_F (TheModelPatches, SavesRememberTheUserSubFolderAndTheTimeOfTheSave)
{
    test::TempFolder elsewhere;
    const auto user = TheVST::get_user_presets_dir();
    const auto key = ID::LAST_USER_PRESET_SUBDIR.toString();

    struct Case
    {
        const char* name;
        juce::File file;
        const char* sub_dir_after; // "LAST_USER_PRESET_SUBDIR" after the save
    };

    // The order of the rows matters, because the setting carries over from one save to the next.
    // The export finds "" left by the row before and must leave it so; the save into Lead/Old
    // finds "Lead" and must keep it, although a file two levels deep has no sub-folder of its own.
    // The last rows also leave "Lead" for the check of the settings file.
    const Case cases[] = {
        { "into Bass", user.getChildFile ("Bass/Low.gravok"), "Bass" },
        { "into the top folder", user.getChildFile ("Top.gravok"), "" },
        { "elsewhere", elsewhere.file ("Export.gravok"), "" },
        { "into Lead", user.getChildFile ("Lead/Saw.gravok"), "Lead" },
        { "into a sub-folder of Lead", user.getChildFile ("Lead/Old/Saw.gravok"), "Lead" },
    };

    // The model lives until TearDown, longer than this local receiver, so the destructor unlinks
    // it; otherwise the signal could still call into a dead object.
    struct Ear : Receiver
    {
        ~Ear() override { unlink_from_all(); }
        std::vector<std::pair<juce::File, bool>> heard; // the file, and whether it existed then
    } ear;
    // Whether the file exists is noted inside the callback, since after the save it exists in
    // either order.
    model()._on_patch_saved.connect (&ear, [&ear] (juce::File f) { ear.heard.emplace_back (f, f.existsAsFile()); });

    juce::int64 last = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ear.heard.clear();
        // Taken right before the save, it is the lower bound for the stored time; both are in
        // milliseconds since the epoch.
        const auto before = juce::Time::currentTimeMillis();

        ASSERT_TRUE (model().save_state_as_file (c.file, true));

        EXPECT_TRUE (c.file.existsAsFile());
        // The fallback "unset" tells a missing key from a stored empty text, which two of the rows
        // expect.
        EXPECT_EQ (settings().getValue (key, "unset"), juce::String (c.sub_dir_after));
        ASSERT_EQ (ear.heard.size(), size_t (1));
        EXPECT_EQ (ear.heard[0].first, c.file);
        // This can show the order only because no row names a file that an earlier row has already
        // written.
        EXPECT_FALSE (ear.heard[0].second) << "announced before the file is written";

        const auto stored = stored_last_time().getLargeIntValue();
        EXPECT_GE (stored, before);
        // Equal times are allowed, as two saves may fall into the same millisecond.
        EXPECT_GE (stored, last);
        EXPECT_EQ (model()._last_save_time, stored);
        last = stored;

        EXPECT_EQ (model().get_current_patch_filename(), c.file);
        EXPECT_EQ (model()._state->get_current_preset_file(), c.file);
    }

    // The settings file itself holds the last sub-folder, for the next instance.
    EXPECT_TRUE (SettingsFile::get_file().loadFileAsString().contains ("Lead"));
}

// Provokes the failure with a folder at the target path, then checks that neither the stored time,
// the time in memory nor the current patch name has moved.
TEST_F (TheModelPatches, AFailedSaveStoresNoSaveTimeAndReportsIt)
{
    const auto user = TheVST::get_user_presets_dir();
    const auto taken = user.getChildFile ("Bass/Taken.gravok");
    // Creating a file below Taken.gravok makes Taken.gravok itself a folder, with its parents, so
    // no patch file can take its place.
    ASSERT_TRUE (taken.getChildFile ("inside").create().wasOk());
    const auto time_before = stored_last_time();
    const auto saved_before = model()._last_save_time;
    const test::LogCapture log;

    EXPECT_FALSE (model().save_state_as_file (taken, true));

    EXPECT_EQ (stored_last_time(), time_before);
    EXPECT_EQ (model()._last_save_time, saved_before);
    EXPECT_TRUE (log.texts().joinIntoString ("\n").contains ("Can't save current state - failed to"));
    EXPECT_TRUE (taken.getChildFile ("inside").existsAsFile()) << "what was there stays";
    // The refused target must not be taken for the current patch; the name remains the empty file.
    EXPECT_EQ (model().get_current_patch_filename(), juce::File());
}

TEST_F (TheModelPatches, TheCurrentStateBecomesTheUserInitPatch)
{
    auto& gain = *model()._param_registry->get_param ("master_gain")->value;
    gain.set_value_01_wo_um (0.25f);

    ASSERT_TRUE (model().make_current_state_the_init_preset());

    const auto file = TheVST::get_user_presets_dir().getChildFile ("USER_INIT.gravok");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (settings().getValue (ID::INIT_PATCH.toString()), file.getFullPathName());

    juce::MemoryBlock data;
    ASSERT_TRUE (file.loadFileAsData (data));
    juce::String why;
    // The file is read straight into a tree and not loaded into the model, so the live gain cannot
    // hide a wrong stored one.
    const auto stored = CheckedTreeReader::read (data.getData(), data.getSize(), why);
    bool found = false;
    for (const auto& child : stored)
        if (child[ID::PARAM_ID].toString() == "master_gain")
        {
            found = true;
            // The tree holds the value in the parameter's own range, so it is converted back to
            // 0..1 before it is compared with 0.25.
            EXPECT_NEAR (gain.convert_to_01 (float (child[ID::VALUE])), 0.25f, 1e-6f);
        }
    // Without this check a file lacking the gain entry would pass, as the comparison in the loop
    // would not run.
    EXPECT_TRUE (found);
}

TEST_F (TheModelPatches, AnInitPatchThatCannotBeWrittenKeepsTheSetting)
{
    // A recognisable path goes in first, so that an emptied or overwritten setting shows.
    settings().setValue (ID::INIT_PATCH.toString(), "/kept/INIT.gravok");
    const auto user = TheVST::get_user_presets_dir();
    user.deleteRecursively();
    // With a plain file at the folder's path, nothing can be created below it and the write has to
    // fail.
    ASSERT_TRUE (user.replaceWithText ("a file where the folder belongs"));

    EXPECT_FALSE (model().make_current_state_the_init_preset());
    EXPECT_EQ (settings().getValue (ID::INIT_PATCH.toString()), "/kept/INIT.gravok");
    user.deleteFile();
}

TEST_F (TheModelPatches, TheCurrentPatchFileIsNamedOnlyByAnAbsolutePath)
{
    // A ValueTree is a handle to shared data, so setting a property on this local one changes the
    // model's state. The null undo manager keeps these edits out of the history.
    auto parts = model()._state->get_parts_tree();
    const struct
    {
        const char* stored;
        juce::File expected;
    } cases[] = {
        { "", juce::File() },
        { "relative/Pad.gravok", juce::File() },
        { "/presets/Pad.gravok", juce::File ("/presets/Pad.gravok") },
    };

    for (const auto& c : cases)
    {
        parts.setProperty (ID::PATCH_FILENAME, c.stored, nullptr);
        EXPECT_EQ (model().get_current_patch_filename(), c.expected) << c.stored;
    }
    // The last row is still in the tree here: an absolute path is returned although no such file
    // exists, so the name alone does not promise a file.
    EXPECT_FALSE (model().get_current_patch_filename().exists());
}

TEST_F (TheModelPatches, ResettingACockpitIsOneUndoStepThatUndoesAllSeventeenValues)
{
    auto& um = *model()._undo_manager;
    auto& registry = *model()._param_registry;
    ASSERT_EQ (model()._osc_param_templates.size(), 17);

    // Holds the value read back after the change, not the one asked for, so undo is compared with
    // what the parameter really took.
    struct Entry
    {
        std::shared_ptr<PluginParam> param;
        float changed;
    };
    std::vector<Entry> entries;
    for (const auto& pattern : model()._osc_param_templates)
    {
        // The "$" in a template stands for the oscillator number, so this resolves the names for
        // oscillator 1.
        auto param = registry.get_param (pattern.replace ("$", "1"));
        ASSERT_NE (param, nullptr) << pattern;
        const float d = param->description.default_01;
        // Moves 0.3 towards the far side, which stays within 0..1 and always differs from the
        // default: 0.8 becomes 0.5, 0.2 becomes 0.5 and 0.5 becomes 0.8.
        const float changed = d > 0.5f ? d - 0.3f : d + 0.3f;
        param->value->set_value_01_wo_um (changed);
        entries.push_back ({ param, param->value->get_value_01() });
    }
    // The parameter-state object writes the changed values into the tree on its timer.
    test::run_message_loop_for (700);
    // Cleared only after the wait, so that the reset is the only step that can be in the history.
    um.clearUndoHistory();

    const test::LogCapture log;
    model().user_action_reset_cockpit (1, true);

    // The whole list is compared, so a second step beside the reset would fail as well.
    EXPECT_EQ (um.getUndoDescriptions(), juce::StringArray ("Reset cockpit for OSC 1"));
    for (const auto& e : entries)
        EXPECT_NEAR (e.param->value->get_value_01(), e.param->description.default_01, 1e-6f)
            << e.param->description.type_id;
    EXPECT_FALSE (log.texts().joinIntoString ("\n").contains ("ERROR"));

    ASSERT_TRUE (um.undo());
    for (const auto& e : entries)
        EXPECT_FLOAT_EQ (e.param->value->get_value_01(), e.changed) << e.param->description.type_id;
}

TEST_F (TheModelPatches, ResettingACockpitWithoutParametersChangesNothingAndSaysSo)
{
    auto& um = *model()._undo_manager;
    um.clearUndoHistory();
    const test::LogCapture log;

    model().user_action_reset_cockpit (2);

    const auto texts = log.texts();
    EXPECT_TRUE (texts.contains ("TlvnUndoManager: transaction started: Reset cockpit for OSC 2"));
    EXPECT_TRUE (texts.contains ("TlvnUndoManager: transaction ended: Reset cockpit for OSC 2"));
    // Counting the lines shows that the missing parameters are reported together in one line, not
    // in a line for each.
    int error_lines = 0;
    for (const auto& t : texts)
        if (t.startsWith ("ERROR - Reset cockpit for OSC 2: no such parameters: osc2_p0, osc2_p1"))
            ++error_lines;
    EXPECT_EQ (error_lines, 1);
    // A transaction that was started and ended without a change must not leave an empty step to
    // undo.
    EXPECT_FALSE (um.canUndo());
}

TEST_F (TheModelPatches, TheModelCountsTheExpressionAndMacroSourcesOfLoadedStates)
{
    auto& state = *model()._state;
    juce::MemoryBlock blob;
    state.get_plugin_state (blob, false);
    juce::String why;
    // Going through the stored form gives a tree detached from the live one, which can be counted
    // now and loaded again below.
    auto tree = CheckedTreeReader::read (blob.getData(), blob.getSize(), why);
    ASSERT_TRUE (tree.isValid()) << why;

    int exp_trees = 0, mac_trees = 0;
    // Counts a node and then everything below it. The std::function is captured by reference so
    // that the lambda can call itself.
    std::function<void (const juce::ValueTree&)> count = [&] (const juce::ValueTree& t)
    {
        exp_trees += t.hasType (ID::EXPRESSION_TYPE_ID) ? 1 : 0;
        mac_trees += t.hasType (ID::MACRO_TYPE_ID) ? 1 : 0;
        for (const auto& child : t)
            count (child);
    };
    count (tree.getChildWithName (ID::PARTS));

    // Counted from the start: the sources an instance begins with, then every load's removals
    // and additions.
    EXPECT_EQ (model()._num_exp, exp_trees);
    EXPECT_EQ (model()._num_mac, mac_trees);

    const test::LogCapture log;
    // Loading the same state again takes its sources out and puts as many back. A count that
    // missed the removals would end up too high, one that missed the additions too low.
    state.set_plugin_state (tree, "switch sound", {}, false);
    // Runs the loop a little past the settling time, so that work put off by the load is done
    // before the counts are read.
    test::run_message_loop_for (TheState::load_settling_ms + 50);
    EXPECT_EQ (model()._num_exp, exp_trees);
    EXPECT_EQ (model()._num_mac, mac_trees);
    const auto text = log.texts().joinIntoString ("\n");
    EXPECT_FALSE (text.contains ("Mod src") || text.contains ("ModSrc") || text.contains ("Mod_Src_Idx")) << text;
}

/** The value of "master_gain", normalised. */
float master_gain (TheModel& model)
{
    return model._param_registry->get_param ("master_gain")->value->get_value_01();
}

void set_master_gain (TheModel& model, float value_01)
{
    model._param_registry->get_param ("master_gain")->value->set_value_01_wo_um (value_01);
}

TEST_F (TheModelPatches, AnUnusableUserInitPatchFallsBackToTheFactoryOneAndTheUserBecomesTheAuthor)
{
    // The factory init patch: the current sound at gain 0.3.
    const auto factory = TheVST::get_init_patch_file();
    set_master_gain (model(), 0.3f);
    ASSERT_TRUE (model()._state->save_state_as_file (factory, false));
    // This folder really exists, so its row shows that an existing path is not enough: it has to
    // be a file.
    const auto folder = TheVST::get_user_presets_dir().getChildFile ("A Folder");
    ASSERT_TRUE (folder.createDirectory().wasOk());

    const struct
    {
        const char* name;
        std::function<void (SettingsFile&)> arrange;
    } cases[] = {
        { "unset", [] (SettingsFile& s) { s.removeValue (ID::INIT_PATCH.toString()); } },
        { "empty", [] (SettingsFile& s) { s.setValue (ID::INIT_PATCH.toString(), ""); } },
        { "deleted", [] (SettingsFile& s) { s.setValue (ID::INIT_PATCH.toString(), "/gone/USER_INIT.gravok"); } },
        { "a folder", [&] (SettingsFile& s) { s.setValue (ID::INIT_PATCH.toString(), folder.getFullPathName()); } },
        { "not a path", [] (SettingsFile& s) { s.setValue (ID::INIT_PATCH.toString(), "USER_INIT.gravok"); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.arrange (settings());
        // The gain and the author are changed before each load, so 0.3 and the model's own author
        // can only have come from it.
        set_master_gain (model(), 0.9f);
        model()._plugin_state->set_patch_author ("Someone Else", false);
        const test::LogCapture log;

        ASSERT_TRUE (model().load_init_patch ({}));

        EXPECT_NEAR (master_gain (model()), 0.3f, 1e-5f);
        EXPECT_TRUE (log.texts().contains ("There is no init patch specified by user - use the one from factory instead"));
        EXPECT_EQ (ThePluginState::get_author_name (model()._plugin_state->get_value_tree()),
                   model()._author.get_name());
        EXPECT_NE (model()._undo_manager->getUndoDescription(), "Set author name.") << "no undo step of its own";
        EXPECT_EQ (model().get_current_patch_filename(), factory);
    }
}

TEST_F (TheModelPatches, TheUserInitPatchRoundTrips)
{
    set_master_gain (model(), 0.6f);
    ASSERT_TRUE (model().make_current_state_the_init_preset());
    // The gain is moved away from the saved 0.6, so the load has to bring it back.
    set_master_gain (model(), 0.1f);
    const test::LogCapture log;

    ASSERT_TRUE (model().load_init_patch ({}));

    EXPECT_NEAR (master_gain (model()), 0.6f, 1e-5f);
    EXPECT_FALSE (log.texts().contains ("There is no init patch specified by user - use the one from factory instead"));
    EXPECT_EQ (model().get_current_patch_filename(), TheVST::get_user_presets_dir().getChildFile ("USER_INIT.gravok"));
}

TEST_F (TheModelPatches, WithoutAnyInitPatchFileTheEmbeddedDefaultPatchLoads)
{
    // Takes away both sources, the factory file here and the user's setting below, so only the
    // embedded patch is left.
    TheVST::get_init_patch_file().deleteFile();
    settings().removeValue (ID::INIT_PATCH.toString());
    // Holds the gain the instance started with, read before the change. The new value lies at
    // least 0.4 away: a start of 0.5 goes to 0.9, one of 0.8 to 0.1.
    const auto edited = master_gain (model());
    set_master_gain (model(), edited > 0.5f ? 0.1f : 0.9f);
    model()._plugin_state->set_patch_author ("Someone Else", false);
    model()._state->set_and_validate_patch_name ("Edited", false);
    const test::LogCapture log;

    EXPECT_TRUE (model().load_init_patch ({}));

    EXPECT_NEAR (master_gain (model()), edited, 1e-5f);
    EXPECT_EQ (model()._state->get_patch_name(), "THE GRAVOK");
    // The embedded patch comes from no file, so there is no current file name, unlike after the
    // factory fallback.
    EXPECT_EQ (model().get_current_patch_filename(), juce::File());
    EXPECT_EQ (ThePluginState::get_author_name (model()._plugin_state->get_value_tree()), model()._author.get_name());
    EXPECT_TRUE (log.texts().contains ("The init file does not exist - use the embedded default patch instead"));
}

} // namespace
} // namespace tlvn
