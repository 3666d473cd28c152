#include "core/the_vst.h"
#include "support/desktop_recorder.h"
#include "support/front_window.h"
#include "support/open_menu.h"
#include "support/product_editor_walk.h"
#include "support/test_environment.h"
#include "the_editor/dialogs/the_setup_uix.h"
#include "the_plugin/the_model.h"
#include "the_plugin/the_setup.h"
#include "the_plugin/the_synth.h"
#include "ui_kit/look_and_feel.h"
#include "widgets/text_label.h"

#include <gtest/gtest.h>

#include <functional>

namespace tlvn
{
namespace product_editor_footer_walk_test
{

using test::ProductEditorWalk;

// Each value of the setup bar, pressed through the window, opens its menu on the screen; the
// item picked there becomes the setup's value, shows in the bar, and reaches what it sets.
TEST_F (ProductEditorWalk, EachSetupValuePickedFromItsMenuBecomesTheSetupsValueAndShowsInTheBar)
{
    ASSERT_NE (fixture.open(), nullptr);
    ASSERT_TRUE (test::bring_to_front (*fixture.editor));
    auto& model = fixture.instance.model();
    auto* setup = model._setups._the_setup.get();
    ASSERT_NE (setup, nullptr);

    struct Case
    {
        const char* value_label;
        const char* caption; // pressing the caption opens the same menu
        const char* pick;
        std::function<double()> held;
        double expected;
    };
    const Case cases[] = {
        { "master_pitch", "master_label", "442", [setup] { return setup->master_tune.get(); }, 442.0 },
        { "glide_range", "glide_label", "24", [setup] { return setup->glide_range.get(); }, 24.0 },
        { "pb_range", "pb_label", "7", [setup] { return setup->pb_range.get(); }, 7.0 },
        { "cpu_value", "cpu_label", "ULTRA", [setup] { return setup->cpu_mode.get(); }, 3.0 },
        { "cpu_value", "cpu_label", "ECO", [setup] { return setup->cpu_mode.get(); }, 0.0 },
    };
    for (const auto& c : cases)
    {
        for (const auto* pressed : { c.caption, c.value_label })
        {
            SCOPED_TRACE (juce::String (pressed) + " " + c.pick);
            auto* target = find (pressed);
            ASSERT_NE (target, nullptr);
            click (*target);
            ASSERT_TRUE (test::run_message_loop_until ([&] { return test::open_menu_texts().contains (c.pick); }))
                << test::open_menu_texts().joinIntoString (", ");
            ASSERT_TRUE (test::pick_in_open_menu (c.pick));
            ASSERT_TRUE (test::run_message_loop_until ([] { return test::open_menu_items().empty(); }));
            EXPECT_TRUE (test::run_message_loop_until ([&] { return c.held() == c.expected; })) << c.held();
            auto* shown = dynamic_cast<TextLabel*> (find (c.value_label));
            ASSERT_NE (shown, nullptr);
            EXPECT_TRUE (test::run_message_loop_until ([&] { return shown->getText() == c.pick; })) << shown->getText();
        }
    }
    // The CPU mode reaches the voices' engine.
    EXPECT_TRUE (test::run_message_loop_until ([&] { return model._synth->_cpu_mode.load() == 0; }));
    const auto faults = faults_on_screen ("1280x800 after the setup menus");
    EXPECT_TRUE (faults.isEmpty()) << faults.joinIntoString ("\n");
}

// Every item of the setup bar's gear menu, picked through the window: SAVE writes the setup under
// its name, and the menu then offers OVERWRITE and the saved file; a pick of a saved or factory
// setup brings its values back; REVEAL SETUP DIR shows the user's setup folder.
TEST_F (ProductEditorWalk, EachItemOfTheSetupMenuSavesLoadsOrShowsTheSetupFiles)
{
    ASSERT_NE (fixture.open(), nullptr);
    ASSERT_TRUE (test::bring_to_front (*fixture.editor));
    auto* setup = fixture.instance.model()._setups._the_setup.get();
    ASSERT_NE (setup, nullptr);
    auto* gear = find ("setup_burger");
    ASSERT_NE (gear, nullptr);
    test::DesktopRecorder desktop;

    const auto pick = [&] (const juce::String& item) {
        click (*gear);
        ASSERT_TRUE (test::run_message_loop_until ([&] { return test::open_menu_texts().contains (item); }))
            << item << " not in: " << test::open_menu_texts().joinIntoString (", ");
        ASSERT_TRUE (test::pick_in_open_menu (item));
        ASSERT_TRUE (test::run_message_loop_until ([] { return test::open_menu_items().empty(); }));
    };
    const auto tune_becomes = [&] (double hz) { return test::run_message_loop_until ([&] { return setup->master_tune.get() == hz; }); };
    // The stored setup, as text to look for a value in.
    const auto tune_in = [] (const juce::File& file) {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        const auto tree = juce::ValueTree::readFromData (bytes.getData(), bytes.getSize());
        return tree.isValid() ? tree.toXmlString() : juce::String ("(unreadable)");
    };

    // A factory setup, as the product ships them.
    setup->setup_name.set ("STAGE");
    setup->master_tune.set (442.0);
    const auto factory = TheSetupUix::factory_setups_dir().getChildFile ("STAGE.synsetup");
    ASSERT_TRUE (factory.getParentDirectory().createDirectory());
    ASSERT_TRUE (setup->_setup->save_as_file (factory, false).startsWith ("Saved setup as ")) << factory.getFullPathName();

    // SAVE: the file takes the setup's name and values.
    setup->setup_name.set ("MY ROOM");
    setup->master_tune.set (445.0);
    const auto mine = TheVST::get_user_setup_files_dir().getChildFile ("MY ROOM.synsetup");
    ASSERT_FALSE (mine.exists());
    pick ("SAVE");
    ASSERT_TRUE (test::run_message_loop_until ([&] { return mine.existsAsFile(); }));
    EXPECT_TRUE (tune_in (mine).contains ("445")) << tune_in (mine);

    // Each saved setup loads from the menu.
    setup->master_tune.set (440.0);
    pick (as_typed ("STAGE"));
    EXPECT_TRUE (tune_becomes (442.0)) << setup->master_tune.get();
    EXPECT_EQ (setup->setup_name.get(), "STAGE");
    pick (as_typed ("MY ROOM"));
    EXPECT_TRUE (tune_becomes (445.0)) << setup->master_tune.get();
    EXPECT_EQ (setup->setup_name.get(), "MY ROOM");

    // OVERWRITE replaces the file of the setup's name, and the next load brings the new value.
    setup->master_tune.set (447.0);
    pick ("OVERWRITE");
    ASSERT_TRUE (test::run_message_loop_until ([&] { return tune_in (mine).contains ("447"); })) << tune_in (mine);
    setup->master_tune.set (440.0);
    pick (as_typed ("MY ROOM"));
    EXPECT_TRUE (tune_becomes (447.0)) << setup->master_tune.get();

    pick ("REVEAL SETUP DIR");
    ASSERT_TRUE (test::run_message_loop_until ([&] { return ! desktop.launches.empty(); }));
    EXPECT_EQ (desktop.targets(), juce::StringArray { TheVST::get_user_setup_files_dir().getFullPathName() });
    EXPECT_TRUE (fixture.errors_shown().isEmpty()) << fixture.errors_shown().joinIntoString ("\n");

    factory.deleteFile();
    mine.deleteFile();
}

// PANIC! pressed through the window asks the audio thread to stop every sound.
TEST_F (ProductEditorWalk, PanicPressedThroughTheWindowAsksForEverySoundToStop)
{
    ASSERT_NE (fixture.open(), nullptr);
    auto& model = fixture.instance.model();
    auto* panic = find ("panic");
    ASSERT_NE (panic, nullptr);
    model._panic_requested.store (false);
    click (*panic);
    bool asked = false;
    EXPECT_TRUE (test::run_message_loop_until (
        [&]
        {
            asked = asked || model._panic_requested.exchange (false);
            return asked;
        }));
}

} // namespace product_editor_footer_walk_test
} // namespace tlvn
