// The filter blocks' own panel code in a real editor: each filter added through the filter strip
// gets its panel and its wiring once; the multimode filter's Offset greys with its routing; the
// resonator trains from a drop, its menu, the file chooser and its step buttons, each time as
// one undo step, and tells a file it cannot train from on the message line.

#include "blocks/mm_filter_block.h"
#include "blocks/reso_block.h"
#include "support/block_panel_window.h"
#include "support/file_chooser_stand_in.h"
#include "support/partials_wav.h"
#include "the_editor/sound_pages/block_panels/filter_panels.h"
#include "ui_kit/file_drop_layout.h"
#include "widgets/buttons/image_action_button.h"
#include "widgets/labeled_slider.h"
#include "widgets/text_label.h"

#include <gtest/gtest.h>

#include <functional>

namespace tlvn
{
namespace filter_panels_test
{

// Adds to the panel window what the resonator tests share: a temporary folder for samples to drop
// or choose, a list of files placed in the factory folder, and the block behind the panel.
class FilterPanelsWindow : public test::BlockPanelTest
{
protected:
    // The temporary folder belongs to this test and goes as a whole. The samples folder is shared,
    // so only the files the test put there are deleted, one by one.
    void TearDown() override
    {
        folder.deleteRecursively();
        for (const auto& f : factory_samples)
            f.deleteFile();
    }

    /** A resonator panel in the filter strip with its block. */
    BlockWidget* add_reso()
    {
        // Returns null when the strip gives no panel, and then leaves reso untouched, so callers
        // check the panel before they use either.
        auto* panel = add ("fil", "ResoBlock");
        if (panel != nullptr)
            reso = std::dynamic_pointer_cast<ResoBlock> (panel->_block);
        return panel;
    }

    // What the panel shows. It is compared with bank_name(), which reads the block, so a label
    // that lags behind the training is noticed.
    juce::String label (BlockWidget& panel) { return element<TextLabel> (panel, "src_label")->_text; }

    // The name is stored with the left channel's coefficients and keeps its spelling, "Bell",
    // where the label shows "BELL".
    juce::String bank_name() const { return ModalBank::get_name_from_var (reso->get_property (ResoBlock::coeffs_left)); }

    // Writes a real, readable sound of four partials, so that training has something to find; the
    // label later shows the file's name without its extension.
    juce::File sample (const juce::String& name)
    {
        return test::write_partials_wav (folder.getChildFile (name), { { 220.0f, 440.0f, 660.0f, 1100.0f } });
    }

    /** Presses the element as the mouse does, and lets the posted reaction run. */
    static void press (BlockWidget& panel, const juce::String& name)
    {
        auto* e = element<Layoutable> (panel, name);
        // Ends this helper only. The calling test goes on and fails at its own checks.
        ASSERT_NE (e, nullptr) << name;
        e->_observer._on_mouse_down.emit();
        test::run_message_loop_for (20);
    }

    // The random part keeps runs at the same time, or one that was broken off, from sharing files.
    const juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                  .getChildFile ("filter_panels_test_" + juce::Uuid().toString());
    // Each file written to the samples folder must be added here, or it would stay on disk and
    // appear in the menus and step order of later tests.
    juce::Array<juce::File> factory_samples;
    std::shared_ptr<ResoBlock> reso;
};

TEST_F (FilterPanelsWindow, EachFilterAddedThroughTheStripBuildsItsOwnPanelAndRunsItsHookOnce)
{
    // The resonator has both hooks.
    expect_panels ("fil", {
        { "AnalogFil", "ThreePlusOne", 1, [] (BlockWidget& panel) { expect_value_while_moving (panel, "p_0"); } },
        { "MultiFil", "MultiModeFilter", 1,
          [] (BlockWidget& panel) {
              expect_value_while_moving (panel, "p_0");
              EXPECT_TRUE (element<juce::Component> (panel, "p_2")->isVisible()) << "Track has a note to follow";
              // The routing test below depends on this start: its first row has to change a greyed
              // dial.
              EXPECT_TRUE (greyed (panel, "p_3")) << "the routing starts SINGLE";
          } },
        { "CombFil", "CombBlock", 1, [] (BlockWidget& panel) { expect_value_while_moving (panel, "p_1"); } },
        { "ResoBlock", "ResoBlockWid", 2,
          [] (BlockWidget& panel) {
              for (const auto* name : { "prev", "next" })
              {
                  auto* button = element<ImageActionButton> (panel, name);
                  ASSERT_NE (button, nullptr) << name;
                  EXPECT_TRUE (panel.isParentOf (button)) << name;
                  EXPECT_TRUE (button->_off_image.isValid()) << name;
              }
              // A new resonator shows the name of its built-in bank, to which DEFAULT and a full
              // undo also return.
              EXPECT_EQ (element<TextLabel> (panel, "src_label")->_text, "OVERTONES");
              EXPECT_EQ (element<LabeledSlider> (panel, "p_3")->get_label_text(), "PITCH");
              EXPECT_TRUE (element<juce::Component> (panel, "p_2")->isVisible());
              auto* zone = element<FileDropLayout<V_Layout>> (panel, "drop_lo");
              ASSERT_NE (zone, nullptr);
              EXPECT_EQ (zone->_text, "DROP WAV TO TRAIN");
              EXPECT_TRUE (panel.isParentOf (element<juce::Component> (panel, "p_0")));
          } },
    });
}

TEST_F (FilterPanelsWindow, MultimodeOffsetGreysWhileTheRoutingIsSingleFromThePanelAndTheHost)
{
    auto* panel = add ("fil", "MultiFil");
    ASSERT_NE (panel, nullptr);
    // The enum gives the routing's place in the block's parameter list.
    const auto routing = panel->_block->_params[(size_t) MmFilterBlock::routing_param];

    struct Case
    {
        bool by_host;
        float value_01;
        bool offset_greyed;
    };
    // Each row flips the greying left by the one before, starting from greyed, so the poll below
    // cannot succeed on an old state. The middle and the last routing, 0.5 and 1.0, both free the
    // dial; only 0.0 greys it.
    for (const auto& c : { Case { false, 0.5f, false }, Case { true, 0.0f, true }, Case { true, 1.0f, false },
                           Case { false, 0.0f, true } })
    {
        SCOPED_TRACE (juce::String (c.by_host ? "host " : "panel ") + juce::String (c.value_01));
        if (c.by_host)
            host_sets (routing, c.value_01);
        else
            user_sets (routing, c.value_01);
        EXPECT_TRUE (test::run_message_loop_until ([&] { return greyed (*panel, "p_3") == c.offset_greyed; }));
    }
}

TEST_F (FilterPanelsWindow, ADroppedSampleTrainsAsOneUndoStepAndABadOneLeavesTheBankWithTheBlocksText)
{
    auto* panel = add_reso();
    ASSERT_NE (panel, nullptr);
    auto* zone = element<FileDropLayout<V_Layout>> (*panel, "drop_lo");
    ASSERT_NE (zone, nullptr);

    const auto bell = sample ("Bell.wav");
    const auto text = folder.getChildFile ("notes.txt");
    text.replaceWithText ("not a sound");
    EXPECT_FALSE (zone->isInterestedInFileDrag ({ text.getFullPathName() }));
    EXPECT_FALSE (zone->isInterestedInFileDrag ({ folder.getFullPathName() }));
    // One audio file among those dragged is enough for the zone to accept, while a text file or a
    // folder alone is refused above.
    ASSERT_TRUE (zone->isInterestedInFileDrag ({ bell.getFullPathName(), text.getFullPathName() }));

    const int steps = undo_steps();
    zone->filesDropped ({ bell.getFullPathName() }, 5, 5);
    // Checked without running the message loop: the training and the label are done when
    // filesDropped() returns.
    EXPECT_EQ (bank_name(), "Bell");
    EXPECT_EQ (label (*panel), "BELL");
    EXPECT_EQ (undo_steps(), steps + 1);

    // Audio by its name, not by its content.
    const auto fake = folder.getChildFile ("fake.wav");
    fake.replaceWithText ("RIFF but no sound");
    // The drag is judged by the extension, so this file is accepted and fails only when the drop
    // tries to read it.
    ASSERT_TRUE (zone->isInterestedInFileDrag ({ fake.getFullPathName() }));
    // The count is taken before the drop so that the wait below ends on a new message and not on
    // one already there.
    const int messages_before = editor.messages.size();
    zone->filesDropped ({ fake.getFullPathName() }, 5, 5);
    EXPECT_EQ (bank_name(), "Bell");
    EXPECT_EQ (label (*panel), "BELL");
    // The failed drop adds no step, and the bank and label above keep the last good sample.
    EXPECT_EQ (undo_steps(), steps + 1);
    EXPECT_TRUE (test::run_message_loop_until ([&] { return editor.messages.size() > messages_before; }));
    // Stops the test if no message came, since the lines below read the last one.
    ASSERT_GT (editor.messages.size(), messages_before);
    EXPECT_TRUE (editor.messages.getLast().is_error);
    EXPECT_TRUE (editor.messages.getLast().text.startsWith ("Could not train the resonator from fake.wav"))
        << editor.messages.getLast().text;

    // As the failed drop left nothing to undo, this takes back the Bell training and restores the
    // built-in bank.
    step_back();
    EXPECT_EQ (bank_name(), "OVERTONES");
    EXPECT_EQ (label (*panel), "OVERTONES");
}

TEST_F (FilterPanelsWindow, TheSourceMenuResetsChoosesAndListsTheFactorySamples)
{
    auto* panel = add_reso();
    ASSERT_NE (panel, nullptr);
    // Written out of order and in mixed case on purpose: the menu must list ANVIL before GLASS,
    // while a plain character sort would put the capital G first.
    for (const auto* name : { "Glass.wav", "anvil.wav" })
        factory_samples.add (test::write_partials_wav (ResoBlock::get_samples_folder().getChildFile (name), { { 300.0f, 900.0f } }));
    // A file that is no sound must stay out of the menu, yet is added to the list so that it gets
    // deleted.
    factory_samples.add (ResoBlock::get_samples_folder().getChildFile ("readme.txt"));
    factory_samples.getLast().replaceWithText ("no sound");

    auto& page = panel->_uix;
    // Built directly, without a click, so the items can be read and run at once.
    auto menu = create_reso_source_menu (page, reso);
    EXPECT_EQ (test::describe_menu (menu, " | "), "DEFAULT | - | CHOOSE WAV ... | - | ANVIL | GLASS");

    const int steps = undo_steps();
    test::pick_item (menu, "GLASS");
    EXPECT_EQ (label (*panel), "GLASS");
    test::pick_item (create_reso_source_menu (page, reso), "DEFAULT");
    EXPECT_EQ (label (*panel), "OVERTONES");
    // Going back to the default bank is an undo step just as training is.
    EXPECT_EQ (undo_steps(), steps + 2);

    // The chooser starts in the documents while no training folder is remembered, then in the
    // folder of the last file chosen.
    test::FileChooserStandIn chooser;
    // A reference, so the check after the choice sees the value the panel has stored by then.
    auto& remembered = model()._uix_state._training_sample_folder;
    const auto bell = sample ("Bell.wav");
    // The answer is set before the item is picked, as the pick is what opens the chooser.
    chooser.answer_with (bell);
    test::pick_item (create_reso_source_menu (page, reso), "CHOOSE WAV ...");
    // The chooser answers later through the message loop, unlike the picks above, which had
    // finished when they returned.
    ASSERT_TRUE (test::run_message_loop_until ([&] { return label (*panel) == "BELL"; })) << label (*panel);
    ASSERT_EQ (chooser.requests.size(), 1u);
    EXPECT_EQ (chooser.requests[0].title, "Open Audio File for training");
    EXPECT_EQ (chooser.requests[0].patterns, "*.wav;*.aiff;*.aif;*.flac;*.ogg;*.mp3");
    EXPECT_EQ (chooser.requests[0].start, juce::File::getSpecialLocation (juce::File::userDocumentsDirectory));
    // What is remembered is the folder that holds the chosen file, not the file itself.
    EXPECT_EQ (remembered._value, folder);
    EXPECT_EQ (undo_steps(), steps + 3);

    chooser.cancel();
    test::pick_item (create_reso_source_menu (page, reso), "CHOOSE WAV ...");
    // A cancelled choice changes no label, so the test waits for the second answer instead before
    // it checks that nothing happened.
    ASSERT_TRUE (test::run_message_loop_until ([&] { return chooser.answered (2); }));
    ASSERT_EQ (chooser.requests.size(), 2u);
    // This request shows the remembered folder in use; the first one started in the documents.
    EXPECT_EQ (chooser.requests[1].start, folder);
    EXPECT_EQ (label (*panel), "BELL");
    EXPECT_EQ (undo_steps(), steps + 3);

    // A click on the label opens the same menu, and a pick from it trains.
    test::PanelMenuCatcher menus;
    press (*panel, "src_label");
    ASSERT_EQ (menus.opened, 1);
    EXPECT_EQ (test::describe_menu (menus.last, " | "), "DEFAULT | - | CHOOSE WAV ... | - | ANVIL | GLASS");
    menus.pick ("ANVIL");
    EXPECT_EQ (label (*panel), "ANVIL");
    // Reset, factory sample, chooser and this pick make four steps; the cancelled request made
    // none.
    EXPECT_EQ (undo_steps(), steps + 4);
}

TEST_F (FilterPanelsWindow, StepButtonsWalkTheFactorySamplesOneUndoStepEach)
{
    auto* panel = add_reso();
    ASSERT_NE (panel, nullptr);
    for (const auto* name : { "A.wav", "B.wav", "C.wav" })
        factory_samples.add (test::write_partials_wav (ResoBlock::get_samples_folder().getChildFile (name), { { 200.0f, 400.0f } }));

    const int steps = undo_steps();
    struct Case
    {
        const char* button;
        const char* shown;
    };
    // From the built-in bank, which is not in the list, "next" goes to the first sample, A, then
    // to B. "prev" returns to A, and once more wraps round to the last, C.
    for (const auto& c : { Case { "next", "A" }, Case { "next", "B" }, Case { "prev", "A" }, Case { "prev", "C" } })
    {
        SCOPED_TRACE (juce::String (c.button) + " to " + c.shown);
        press (*panel, c.button);
        // The label is polled, since the press runs the message loop for a fixed 20 ms and
        // training may take longer.
        EXPECT_TRUE (test::run_message_loop_until ([&] { return label (*panel) == c.shown; })) << label (*panel);
    }
    EXPECT_EQ (undo_steps(), steps + 4);
    // Takes back the wrap alone, from C to A, so each press can be undone by itself.
    step_back();
    EXPECT_EQ (label (*panel), "A");
}

} // namespace filter_panels_test
} // namespace tlvn
