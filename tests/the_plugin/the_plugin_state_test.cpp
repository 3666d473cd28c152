/*
 * Tests the plugin's own part of the model state: its initial properties, the undo steps its
 * setters record, the signals it emits and what a saved preset takes from it. Each test sets up a
 * Fixture before it builds a ThePluginState, so that the part starts with a small placeholder
 * instead of real sample data. Edits go through the setters or straight to the value tree, and the
 * results are read from the tree, the undo descriptions and the tally in SignalCounts.
 */
#include "core/var_converter.h"
#include "state/vt_helpers.h"
#include "support/model_fixture.h"
#include "support/test_environment.h"
#include "the_plugin/empty_sample.h"
#include "the_plugin/the_model_state_hooks.h"
#include "the_plugin/the_plugin_state.h"

#include <gtest/gtest.h>

#include <functional>
#include <regex>

namespace tlvn
{
namespace the_plugin_state_test
{

// The checks with equalsWithSameType compare type as well as content, so expected lists go through
// the converter to get the stored form.
juce::var strings (const juce::StringArray& list)
{
    return VarConverter<juce::StringArray>::to_var (list);
}

// A small stand-in for the placeholder set, so its presence is easy to see.
const juce::var placeholder = juce::Array<juce::var> { "PLACEHOLDER", 0 };

// The provider is set through a static function and so outlasts this object; the destructor clears
// it to keep the placeholder out of later tests. Tests declare the Fixture before the part, so the
// part is destroyed first and its undo manager is still alive at that point.
struct Fixture
{
    Fixture()
    {
        EmptySample::set_provider ([] { return placeholder; });
    }
    ~Fixture() { EmptySample::set_provider ({}); }

    TlvnUndoManager undo_manager;
};

// Counts the emissions of each of the part's six signals.
struct SignalCounts : Receiver
{
    explicit SignalCounts (ThePluginState& part)
    {
        // The order fixes the meaning of each slot in counts and must match the key order in the
        // signal test: slot 0 is the author, slot 3 the notes, slot 5 the macro names.
        Signal<>* signals[] { &part.author_changed,       &part.sample_1_changed, &part.sample_2_changed,
                              &part.preset_notes_changed, &part.tags_changed,     &part.macro_names_changed };
        for (int i = 0; i < 6; ++i)
            signals[i]->connect (this, [this, i] { ++counts[size_t (i)]; });
    }
    // The connected lambdas hold a pointer to this object, so they are unlinked before counts goes
    // away.
    ~SignalCounts() override { unlink_from_all(); }

    std::array<int, 6> counts {};
};

TEST (ThePluginState, StartsWithItsInitialValues)
{
    Fixture f;
    ThePluginState part (&f.undo_manager);
    const auto tree = part.get_value_tree();

    EXPECT_EQ (tree.getType(), ID::KELB_SPECIFIC_STATE);
    // regex_match has to match the whole string, so the id must be exactly 32 lowercase hex
    // digits.
    EXPECT_TRUE (std::regex_match (tree["object_id"].toString().toStdString(), std::regex ("[0-9a-f]{32}")));

    const std::pair<const char*, juce::var> initial[] {
        { "AUTHOR_NAME", "UNKNOWN HEROINE" },
        { "NMFSET_1", placeholder },
        { "NMFSET_2", placeholder },
        { "PRESET_INFO", "" },
        { "TAG_LIST", strings ({}) },
        { "MACRO_NAMES", strings ({ "MACRO 1", "MACRO 2", "MACRO 3", "MACRO 4" }) },
    };

    // The six listed properties plus object_id. An ASSERT, because the loop below addresses
    // properties by index.
    ASSERT_EQ (tree.getNumProperties(), 7);
    for (int i = 0; i < 6; ++i)
    {
        const auto& [key, value] = initial[i];
        // Offset by one because object_id takes index 0; AUTHOR_NAME is expected at 1 and
        // MACRO_NAMES at 6.
        EXPECT_EQ (tree.getPropertyName (i + 1).toString(), key) << "in this order";
        EXPECT_TRUE (tree[key].equalsWithSameType (value)) << key;
    }

    EXPECT_EQ (f.undo_manager.getNumActionsInCurrentTransaction(), 0) << "the initial values are no edit";
    EXPECT_TRUE (part.get_sample_1().equalsWithSameType (placeholder));
}

// Runs each edit on a fresh part whose tag list holds just "Dark". The boolean argument does not
// work alike in both setters: notes set with false still get a step of their own, while an author
// set with false joins the step that is already open.
TEST (ThePluginState, EditsRecordTheirNamedUndoSteps)
{
    struct Case
    {
        const char* name;
        std::function<void (ThePluginState&)> edit;
        // Compared with the complete list of undo descriptions; an empty list means that the edit
        // must leave no step at all.
        juce::StringArray steps; // the undo steps the edit adds
        const char* key;
        juce::var stored;
    };

    // Edits that change nothing must record nothing: unchanged notes, a tag already listed, a tag
    // not listed and an equal tag list. Tags match by case, so removing "dark" leaves "Dark"
    // alone. A new tag goes to the end, and a colon is dropped from the author, so "Ada: L" is
    // stored as "Ada L".
    const std::vector<Case> cases {
        { "notes",
          [] (auto& p) { p.set_preset_notes ("Warm pad", false); },
          { "Set Preset-Notes" },
          "PRESET_INFO",
          "Warm pad" },
        { "unchanged notes", [] (auto& p) { p.set_preset_notes ("", true); }, {}, "PRESET_INFO", "" },
        { "author as a step",
          [] (auto& p) { p.set_patch_author ("Ada: L", true); },
          { "Set author name." },
          "AUTHOR_NAME",
          "Ada L" },
        { "author in another step",
          [] (auto& p)
          {
              p.get_undo_manager()->start_new_transaction ("Load init patch");
              // Joins the transaction opened just above, so only "Load init patch" appears in the
              // list.
              p.set_patch_author ("", false);
          },
          { "Load init patch" },
          "AUTHOR_NAME",
          "UNKNOWN HERO" },
        { "new tag",
          [] (auto& p) { p.add_tag ("Bass"); },
          { "Add tag Bass to tags" },
          "TAG_LIST",
          strings ({ "Dark", "Bass" }) },
        { "listed tag", [] (auto& p) { p.add_tag ("Dark"); }, {}, "TAG_LIST", strings ({ "Dark" }) },
        { "tag listed twice",
          [] (auto& p)
          {
              // Written without an undo manager, so the doubled tag adds no step. remove_tag must
              // then take out both copies of "Dark" in a single step.
              p.get_value_tree().setProperty ("TAG_LIST", strings ({ "Dark", "Bass", "Dark" }), nullptr);
              p.remove_tag ("Dark");
          },
          { "Remove tag Dark from tags" },
          "TAG_LIST",
          strings ({ "Bass" }) },
        { "unlisted tag", [] (auto& p) { p.remove_tag ("dark"); }, {}, "TAG_LIST", strings ({ "Dark" }) },
        { "whole tag list",
          [] (auto& p) { p.set_tags ({ "Bass", "Dark" }, "Set tag 'Dark' as only tag in group "); },
          { "Set tag 'Dark' as only tag in group " },
          "TAG_LIST",
          strings ({ "Bass", "Dark" }) },
        { "equal tag list", [] (auto& p) { p.set_tags ({ "Dark" }, "Same"); }, {}, "TAG_LIST", strings ({ "Dark" }) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Fixture f;
        ThePluginState part (&f.undo_manager);
        // Bypasses the undo manager, so that the descriptions checked below come from the edit
        // alone.
        part.get_value_tree().setProperty ("TAG_LIST", strings ({ "Dark" }), nullptr);

        c.edit (part);

        EXPECT_EQ (f.undo_manager.getUndoDescriptions(), c.steps);
        EXPECT_TRUE (part.get_value_tree()[c.key].equalsWithSameType (c.stored))
            << part.get_value_tree()[c.key].toString();
    }
}

// Passing true asks for a separate undo step even though no manager exists; the setters must cope
// with that and still write the value.
TEST (ThePluginState, WithoutAnUndoManagerEditsStillApply)
{
    Fixture f;
    ThePluginState part (nullptr);

    part.set_patch_author ("Ada", true);
    part.set_preset_notes ("Notes", true);
    part.add_tag ("Bass");

    const auto tree = part.get_value_tree();
    EXPECT_EQ (ThePluginState::get_author_name (tree), "Ada");
    EXPECT_EQ (ThePluginState::get_preset_notes (tree), "Notes");
    EXPECT_EQ (ThePluginState::get_tags (tree), juce::StringArray ("Bass"));
}

TEST (ThePluginState, EachPropertyHasItsSignalWhoeverChangesIt)
{
    Fixture f;
    ThePluginState part (&f.undo_manager);
    SignalCounts signals (part);
    // A juce::ValueTree is a handle to shared data, so changes made through this copy reach the
    // part.
    auto tree = part.get_value_tree();

    // As a load or an undo changes them: on the tree itself.
    const char* keys[] { "AUTHOR_NAME", "NMFSET_1", "NMFSET_2", "PRESET_INFO", "TAG_LIST", "MACRO_NAMES" };
    for (int i = 0; i < 6; ++i)
    {
        tree.setProperty (keys[i], "changed", nullptr);
        // Slots 0 to i must stand at one and the rest at zero: after NMFSET_2, with i = 2, that is
        // 1, 1, 1, 0, 0, 0. A signal wired to the wrong key or fired twice breaks the pattern.
        std::array<int, 6> expected {};
        for (int j = 0; j <= i; ++j)
            expected[size_t (j)] = 1;
        EXPECT_EQ (signals.counts, expected) << keys[i];
    }

    tree.setProperty ("OTHER", 1, nullptr);
    tree.setProperty ("AUTHOR_NAME", "changed", nullptr); // no change, no signal
    EXPECT_EQ (signals.counts, (std::array<int, 6> { 1, 1, 1, 1, 1, 1 })) << "only the part's own six keys count";
}

TEST (ThePluginState, UndoRestoresTheNotesAndAnnouncesThemAgain)
{
    Fixture f;
    ThePluginState part (&f.undo_manager);
    SignalCounts signals (part);

    part.set_preset_notes ("Before", false);
    part.set_preset_notes ("After", false);
    // Takes back only "After", so two calls in direct succession must have formed separate undo
    // steps.
    ASSERT_TRUE (f.undo_manager.undo());

    EXPECT_EQ (ThePluginState::get_preset_notes (part.get_value_tree()), "Before");
    // Three emissions in the notes slot: one for each of the two edits and one for the undo.
    EXPECT_EQ (signals.counts, (std::array<int, 6> { 0, 0, 0, 3, 0, 0 }));
}

// The static getters must return their fallbacks for a tree without properties, and the one for
// tags also for an invalid tree.
TEST (ThePluginState, GettersAndSanitizeReadAnySubtree)
{
    const juce::ValueTree bare ("KELB_SPECIFIC_STATE");
    EXPECT_EQ (ThePluginState::get_author_name (bare), "UNKNOWN HEROINE");
    EXPECT_EQ (ThePluginState::get_preset_notes (bare), "");
    EXPECT_TRUE (ThePluginState::get_tags (bare).isEmpty());
    EXPECT_TRUE (ThePluginState::get_tags (juce::ValueTree()).isEmpty());

    Fixture f;
    ThePluginState part (&f.undo_manager);
    // Acceptance goes by the tree's type: an empty tree of the right type passes, while another
    // type or an invalid tree is refused.
    EXPECT_TRUE (part.sanitize (bare));
    EXPECT_FALSE (part.sanitize (juce::ValueTree ("mod_strip")));
    EXPECT_FALSE (part.sanitize (juce::ValueTree()));

    // With the property gone, get_sample_1 has to fall back to what the provider supplies.
    part.get_value_tree().removeProperty ("NMFSET_1", nullptr);
    EXPECT_TRUE (part.get_sample_1().equalsWithSameType (placeholder));
}

// Follows the metadata from the part to a file and back: the save signal makes the connected hook
// copy tags, notes and author to the root, which is then written and read again.
TEST (ThePluginState, APresetSaveCarriesTheTagsInTheirOrderTheNotesAndTheAuthor)
{
    Fixture f;
    test::ModelFixture model;
    // Uses the model's undo manager instead of the Fixture's, so the step count below covers the
    // edits and the save together.
    auto part = std::make_shared<ThePluginState> (&model.undo_manager);
    model.state->attach_part (part.get());
    Receiver owner;
    TheModelStateHooks::connect_preset_metadata (owner, *model.state, part);

    part->add_tag ("Dark");
    part->add_tag ("Bass");
    part->set_preset_notes ("Low and slow", false);
    part->set_patch_author ("Ada", true);
    // Taken after the edits and before the signal, so a step recorded by the hook itself would
    // show as a difference.
    const int steps = model.undo_manager.getUndoDescriptions().size();

    // What the preset writer does right before it writes the root.
    model.state->_on_before_saving_as_file.emit();
    test::TempFolder folder;
    const auto file = folder.file ("p.gravok");
    ASSERT_TRUE (VTHelpers::save_as_file (model.root(), file));

    bool ok = false;
    juce::String message;
    const auto saved = VTHelpers::read_from_file (file, "Kelb_Plugin", ok, message);
    // Ends the test with the reader's message if the file could not be read, before any property
    // is looked up.
    ASSERT_TRUE (ok) << message;
    // The list must come back from the file with its type and order intact, "Dark" before "Bass"
    // as they were added.
    EXPECT_TRUE (saved["Q_TAGS"].equalsWithSameType (strings ({ "Dark", "Bass" })));
    EXPECT_EQ (saved["Q_NOTES"].toString(), "Low and slow");
    EXPECT_EQ (saved["Q_AUTHOR"].toString(), "Ada");
    EXPECT_EQ (model.undo_manager.getUndoDescriptions().size(), steps) << "no undo step of its own";
}

} // namespace
} // namespace tlvn
