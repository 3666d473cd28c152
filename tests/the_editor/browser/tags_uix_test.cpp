#include "the_editor/browser/tags_uix.h"

#include "core/the_log.h"
#include "presets/tag_groups.h"
#include "support/editor_fixture.h"
#include "support/log_capture.h"
#include "the_editor/the_ui.h"
#include "the_plugin/the_model.h"
#include "the_plugin/the_plugin_state.h"
#include "widgets/preset_widgets/tag_list_widget.h"
#include "widgets/text_label.h"

#include <gtest/gtest.h>

#include <memory>

namespace tlvn
{
namespace tags_uix_test
{

using Mods = juce::ModifierKeys;

template <typename... S>
juce::StringArray strs (const S&... texts)
{
    juce::StringArray list;
    (list.add (texts), ...);
    return list;
}

/** The product editor of a real instance with a save dialog's kit of its own: seven tag lists
    and their labels, and the tag editor on that kit, started as the dialog starts it. */
class TagsEditorWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! test::has_display())
            GTEST_SKIP() << "no display";
        ASSERT_NE (editor.open(), nullptr);
        ui = editor.product();
        groups = model()._tag_groups->get_groups();
        ASSERT_EQ (groups.size(), 7);
    }

    void TearDown() override { Mods::currentModifiers = {}; }

    TheModel& model() { return editor.instance.model(); }
    ThePluginState& state() { return *model()._plugin_state; }
    TlvnUndoManager& undo_manager() { return *model().get_undo_manager(); }

    /** The dialog's kit with every list and label, but for the names in `left_out`. */
    void build_kit (const juce::StringArray& left_out = {})
    {
        kit = std::make_unique<UiKit> ("save_dialog");
        for (int i = 0; i < 7; ++i)
        {
            const auto name = TagsUix::list_name (i);
            if (! left_out.contains (name))
                kit->add_initial_component (name, new TagListWidget (ui), true);
            if (! left_out.contains (name + "_label"))
                kit->add_initial_component (name + "_label", new TextLabel (ui, {}), true);
        }
    }

    /** The tag editor, started with the stored tags `tags` (and no undo history). It records
        each change as an undo step, as the editor's own does; `in_dialog` leaves it as the
        save dialog has it, without steps. */
    void start (const juce::StringArray& tags, const juce::StringArray& left_out = {}, bool in_dialog = false)
    {
        tags_editor.reset(); // before the kit it points at
        build_kit (left_out);
        state().get_value_tree().setProperty ("TAG_LIST", to_var (tags), nullptr);
        undo_manager().clearUndoHistory();
        tags_editor = std::make_unique<TagsDialogUix> (ui, kit.get());
        if (! in_dialog)
            tags_editor->_undoable_edits = true;
        tags_editor->init_respond_to_pluginstate();
        tags_editor->init_respond_to_useractions();
        tags_editor->init_the_ui();
    }

    static juce::var to_var (const juce::StringArray& list)
    {
        juce::Array<juce::var> items;
        for (const auto& s : list)
            items.add (s);
        return items;
    }

    TagListWidget* list (int group) { return component_as<TagListWidget> (kit->_try_get_as_component (TagsUix::list_name (group))); }

    /** A plain press on the chip of `tag` in group `group`, as the list box reports it. */
    void click (int group, const juce::String& tag, Mods mods = Mods::leftButtonModifier)
    {
        auto* tags = list (group);
        ASSERT_NE (tags, nullptr);
        const int row = groups[group].tags.indexOf (tag);
        ASSERT_GE (row, 0) << tag;
        const auto now = juce::Time::getCurrentTime();
        juce::Component holder;
        Mods::currentModifiers = mods;
        tags->listBoxItemClicked (row, juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 5.0f, 5.0f },
                                                          mods, juce::MouseInputSource::defaultPressure,
                                                          juce::MouseInputSource::defaultOrientation,
                                                          juce::MouseInputSource::defaultRotation,
                                                          juce::MouseInputSource::defaultTiltX,
                                                          juce::MouseInputSource::defaultTiltY, &holder, &holder, now,
                                                          { 5.0f, 5.0f }, now, 1, false));
        Mods::currentModifiers = {};
    }

    /** The tags whose chips are on, over all groups, in group and chip order. */
    juce::StringArray chips_on()
    {
        juce::StringArray on;
        for (int i = 0; i < 7; ++i)
            if (auto* tags = list (i))
                for (const auto& label : tags->labels)
                    if (label.selected)
                        on.add (label.text);
        return on;
    }

    /** Lets the posted refresh run; true once the chips show exactly `expected`. */
    bool chips_become (const juce::StringArray& expected)
    {
        return test::run_message_loop_until ([&] { return chips_on() == expected; });
    }

    juce::StringArray stored() { return ThePluginState::get_tags (state().get_value_tree()); }

    void undo()
    {
        model()._state->_undo_redo_mode = true;
        ASSERT_TRUE (undo_manager().undo());
        model()._state->end_undo_redo_transaction();
    }

    test::EditorFixture editor;
    TheUi* ui = nullptr;
    juce::Array<TagGroup> groups;
    std::unique_ptr<UiKit> kit;
    std::unique_ptr<TagsDialogUix> tags_editor;
};

TEST_F (TagsEditorWindow, ListsShowEveryGroupsTagsWithTheStoredOnesOn)
{
    const auto mood = groups[4].tags[2];
    const auto type = groups[0].tags[5];
    start (strs (mood, "NOT A TAG OF ANY GROUP", type));

    for (int i = 0; i < 7; ++i)
    {
        SCOPED_TRACE (groups[i].name);
        auto* tags = list (i);
        ASSERT_NE (tags, nullptr);
        EXPECT_EQ (tags->items, groups[i].tags);
        auto* label = component_as<TextLabel> (kit->_try_get_as_component (TagsUix::list_name (i) + "_label"));
        ASSERT_NE (label, nullptr);
        EXPECT_EQ (label->_text, groups[i].name);
    }
    EXPECT_EQ (chips_on(), strs (type, mood));
    EXPECT_TRUE (undo_manager().getUndoDescriptions().isEmpty());

    // Filling twice (a layout rebuilt) gives the same chips, not twice as many.
    tags_editor->init_the_ui();
    EXPECT_EQ (list (0)->items, groups[0].tags);
}

TEST_F (TagsEditorWindow, AChipClickedTwiceReturnsAndEachClickIsOneUndoStep)
{
    const auto tag = groups[1].tags[3];
    start ({});

    click (1, tag);
    EXPECT_EQ (stored(), juce::StringArray (tag));
    EXPECT_EQ (undo_manager().getUndoDescriptions(), juce::StringArray ("Add tag " + tag + " to tags"));
    ASSERT_TRUE (chips_become (strs (tag)));

    click (1, tag);
    EXPECT_TRUE (stored().isEmpty());
    // The latest step first.
    EXPECT_EQ (undo_manager().getUndoDescriptions(),
               strs ("Remove tag " + tag + " from tags", "Add tag " + tag + " to tags"));
    ASSERT_TRUE (chips_become ({}));

    // Undo takes each step back, and the chips follow the stored list.
    undo();
    EXPECT_EQ (stored(), juce::StringArray (tag));
    EXPECT_TRUE (chips_become (strs (tag)));
    undo();
    EXPECT_TRUE (stored().isEmpty());
    EXPECT_TRUE (chips_become ({}));
}

// The dialog covers the editor: a step made in it could only be undone once it closed, where no
// tag shows, and after a save it would take the saved file back with it.
TEST_F (TagsEditorWindow, InTheSaveDialogAddingRemovingAndSoloingLeaveNoUndoStep)
{
    const auto first = groups[0].tags[0];
    const auto second = groups[0].tags[1];
    start ({}, {}, true);

    click (0, first);
    click (0, second);
    EXPECT_EQ (stored(), strs (first, second));
    tags_editor->_is_solo_click = [] { return true; };
    click (0, first);
    tags_editor->_is_solo_click = [] { return false; };
    EXPECT_EQ (stored(), juce::StringArray (first));
    ASSERT_TRUE (chips_become (juce::StringArray (first)));
    click (0, first);
    EXPECT_TRUE (stored().isEmpty());
    EXPECT_TRUE (undo_manager().getUndoDescriptions().isEmpty()) << undo_manager().getUndoDescriptions().joinIntoString (", ");
}

TEST_F (TagsEditorWindow, ChipsOutOfStepWithTheStoredListChangeNothing)
{
    const auto stored_tag = groups[2].tags[0];
    const auto other = groups[2].tags[1];
    start (strs (stored_tag));

    // The chip shows off though the tag is stored: the click turns it on, which is no change.
    list (2)->labels.getReference (0).selected = false;
    click (2, stored_tag);
    EXPECT_EQ (stored(), juce::StringArray (stored_tag));

    // The chip shows on though the tag is not stored: the click turns it off, no change either.
    list (2)->labels.getReference (1).selected = true;
    click (2, other);
    EXPECT_EQ (stored(), juce::StringArray (stored_tag));

    EXPECT_TRUE (undo_manager().getUndoDescriptions().isEmpty());
}

TEST_F (TagsEditorWindow, RemovingATagRemovesEveryCopyInOneStep)
{
    const auto bass = groups[0].tags[1];
    const auto mood = groups[4].tags[0];
    start (strs (bass, mood, bass));

    click (0, bass);
    EXPECT_EQ (stored(), juce::StringArray (mood));
    EXPECT_EQ (undo_manager().getUndoDescriptions(), juce::StringArray ("Remove tag " + bass + " from tags"));
    EXPECT_TRUE (chips_become (strs (mood)));

    undo();
    EXPECT_EQ (stored(), strs (bass, mood, bass));
}

TEST_F (TagsEditorWindow, ASoloLeavesTheOtherGroupsAndTheClickedTagLastAsOneStep)
{
    const auto mood = groups[4].tags[1];
    const auto type_1 = groups[0].tags[0];
    const auto type_2 = groups[0].tags[1];
    const auto type_3 = groups[0].tags[2];
    start (strs (mood, type_1, type_2));
    tags_editor->_is_solo_click = [] { return true; }; // as a right click

    struct Case
    {
        juce::String clicked;
        juce::StringArray stored_after;
        juce::StringArray chips_after;
    };
    const Case cases[] {
        // An unselected chip: the group's tags go, the clicked one is appended.
        { type_3, strs (mood, type_3), strs (type_3, mood) },
        // The clicked chip is on (the list turns it off): it stays the only one, and shows on
        // again though the stored list did not change.
        { type_3, strs (mood, type_3), strs (type_3, mood) },
        { type_1, strs (mood, type_1), strs (type_1, mood) },
    };
    juce::StringArray steps;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.clicked);
        const auto before = stored();
        click (0, c.clicked);
        EXPECT_EQ (stored(), c.stored_after);
        if (before != c.stored_after)
            steps.insert (0, "Set tag '" + c.clicked + "' as only tag in group "); // latest first
        // An equal list records no step.
        EXPECT_EQ (undo_manager().getUndoDescriptions(), steps);
        EXPECT_TRUE (chips_become (c.chips_after));
    }

    undo();
    EXPECT_EQ (stored(), strs (mood, type_3));
    undo();
    EXPECT_EQ (stored(), strs (mood, type_1, type_2));
    EXPECT_TRUE (chips_become (strs (type_1, type_2, mood)));
}

TEST_F (TagsEditorWindow, TheRefreshRunsAfterTheClickThatCausedIt)
{
    const auto type_1 = groups[0].tags[0];
    const auto type_2 = groups[0].tags[1];
    start (strs (type_1));
    tags_editor->_is_solo_click = [] { return true; };

    click (0, type_2);
    // The list flipped only its own chip; the group's other chip waits for the posted refresh.
    EXPECT_EQ (chips_on(), strs (type_1, type_2));
    EXPECT_TRUE (chips_become (strs (type_2)));

    // A change from elsewhere (a load, undo) reaches the chips the same way.
    state().add_tag (type_1);
    EXPECT_TRUE (chips_become (strs (type_1, type_2)));

    // The editor gone before its posted refresh runs: nothing runs.
    state().remove_tag (type_1);
    tags_editor.reset();
    test::run_message_loop_for (20);
    EXPECT_EQ (chips_on(), strs (type_1, type_2));
}

TEST_F (TagsEditorWindow, HeldModifierKeysSoloAPlainClick)
{
    const auto mood = groups[4].tags[0];
    const auto tone_1 = groups[3].tags[0];
    const auto tone_2 = groups[3].tags[1];

    struct Case
    {
        const char* what;
        Mods mods;
        bool solo;
    };
    const Case cases[] {
        { "plain", Mods::leftButtonModifier, false },
        { "shift", Mods (Mods::leftButtonModifier | Mods::shiftModifier), true },
        { "alt", Mods (Mods::leftButtonModifier | Mods::altModifier), true },
        { "control", Mods (Mods::leftButtonModifier | Mods::ctrlModifier), true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        start (strs (tone_1, mood));
        click (3, tone_2, c.mods); // the product's own question, not the test's answer
        EXPECT_EQ (stored(), c.solo ? strs (mood, tone_2) : strs (tone_1, mood, tone_2));
    }
}

TEST_F (TagsEditorWindow, MissingWidgetsAreLoggedAndTheRestStillWorks)
{
    test::LogCapture log;
    TheLog::log_static_msg ("the tag editor on a kit without some of its widgets");
    const auto type = groups[0].tags[0];
    start (strs (type), { "tags3", "tags5_label" });

    EXPECT_TRUE (log.static_errors().contains ("UixSet failed"));
    EXPECT_EQ (list (3), nullptr);
    EXPECT_EQ (list (5)->items, groups[5].tags);
    EXPECT_EQ (chips_on(), juce::StringArray (type));

    click (0, type);
    EXPECT_TRUE (stored().isEmpty());
    EXPECT_TRUE (chips_become ({}));
}

TEST_F (TagsEditorWindow, TagsWithOddCharactersAreStoredAsTheyAre)
{
    // The owner of the lists, not the vocabulary, decides which texts are chips.
    start ({});
    auto* tags = list (6);
    tags->clear_all();
    const juce::StringArray odd { "A'B \"C\"", "tag, with; punctuation", juce::CharPointer_UTF8 ("\xc3\xa9t\xc3\xa9"), "  " };
    for (const auto& t : odd)
        tags->append_label (t, false);
    tags_editor->init_respond_to_tags_toggle ("tags6", odd);

    for (int row = 0; row < odd.size(); ++row)
        tags->_on_row_clicked.emit (row);
    // The first connection, made for the product's group, adds them as well: once each.
    EXPECT_EQ (stored(), odd);
}

} // namespace tags_uix_test
} // namespace tlvn
