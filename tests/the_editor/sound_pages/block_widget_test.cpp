// A block panel at work in a real editor: its menu (strip actions, factory and user presets),
// its undo steps, saving presets through the name window, the clip light and a dial drag that
// reaches the sound.

#include "blocks/block_chain.h"
#include "blocks/block_preset_set.h"
#include "blocks/block_strip_state.h"
#include "blocks/gain_block.h"
#include "core/the_log.h"
#include "core/the_vst.h"
#include "params/float_value.h"
#include "params/param_registry.h"
#include "params/plugin_param.h"
#include "params/voice.h"
#include "state/ids.h"
#include "support/block_menus.h"
#include "support/desktop_window.h"
#include "support/editor_fixture.h"
#include "support/log_capture.h"
#include "support/test_blocks.h"
#include "the_editor/sound_pages/block_widget.h"
#include "the_editor/sound_pages/block_widget_factory.h"
#include "the_editor/the_ui.h"
#include "the_plugin/the_model.h"
#include "ui_kit/look_and_feel.h"
#include "widgets/labeled_slider.h"

#include <gtest/gtest.h>

#include <functional>

namespace tlvn
{
namespace block_widget_test
{

using test::PassBlock;

// The expected strings in the tests use this notation: "-" is a separator, "[X]" a heading, a
// trailing ">" an item with a submenu and a leading "*" a ticked item.
juce::String describe (const juce::PopupMenu& menu)
{
    return test::describe_menu (menu, " | ");
}

// The result points into the given menu, so the menu has to outlive it. Callers that keep the item
// past one statement first store the menu in a local.
const juce::PopupMenu::Item* find_item (const juce::PopupMenu& menu, const juce::String& text)
{
    return test::find_menu_item (menu, text);
}

/** A test chain "fx1" of one-instance pass-through types: (type id, name, sort order). Type ids
    must not be the product's: the definitions join the process's parameter catalogue. */
std::shared_ptr<BlockChainDef> make_def (std::initializer_list<std::tuple<const char*, const char*, int>> types)
{
    // All types share one block class and one parameter list, so two test types differ just in id,
    // name and sort order. With one instance per type the block's iid equals the type id, which is
    // why tests look up "MenuPlain" here but "GainBlock_1" in the product's chains.
    auto def = std::make_shared<BlockChainDef> ("FX1", "fx1", "Fx 1", true, true);
    def->_current_category = "TEST";
    for (const auto& [type_id, name, sort_order] : types)
        def->add_block_type ({ name, name, type_id, "Test.", {}, {} }, PassBlock::get_float_param_defs(), 1, {},
                             BlockNumbering::numbered, sort_order, test::make_pass_block);
    // Comes after the loop, since it works on the types that have been added by then.
    def->add_all_param_defs();
    return def;
}

/** Runs the item's action as a pick does. */
void pick (const juce::PopupMenu& menu, const juce::String& text)
{
    // The menu is never shown; the action is called directly. The id check still matters, because
    // JUCE uses 0 for a menu closed without a choice, so an item with id 0 could not be picked in
    // a real menu. A failed assertion leaves this helper but not the calling test.
    const auto* item = find_item (menu, text);
    ASSERT_NE (item, nullptr) << text << " in " << describe (menu);
    ASSERT_TRUE (item->action != nullptr) << text;
    ASSERT_NE (item->itemID, 0) << text;
    item->action();
}

/** The product editor of a real instance, with the product's layout script; its effect chain is
    switched on and its strip emptied, and the undo history starts empty. */
class BlockMenuWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! test::has_display())
            GTEST_SKIP() << "no display";
        ASSERT_NE (editor.open(), nullptr);

        auto& state = *model()._state;
        // Opening the editor may leave the undo-redo mode on for a while, so the message loop runs
        // until it is off. Edits made before that would not be ordinary user edits.
        ASSERT_TRUE (test::run_message_loop_until ([&] { return ! state._undo_redo_mode; }));
        fx1().user_action_remove_all();
        param ("fx1_on")->value->set_value_01_wo_um (1.0f);
        state.set_has_unsaved_changes (true);
        // Has to stay last: whatever the lines above recorded is dropped, so a test that counts
        // steps starts from zero.
        undo().clearUndoHistory();
    }

    TheModel& model() { return editor.instance.model(); }
    PluginUi* ui() { return editor.ui(); }
    TlvnUndoManager& undo() { return *editor.instance.processor->_undo_manager; }
    BlockStripState& fx1() { return *model()._fx1_strip; }
    std::shared_ptr<BlockChain> fx1_chain() { return fx1()._reference_chain; }
    std::shared_ptr<PluginParam> param (const juce::String& id) { return model().get_param_registry()->get_param (id); }

    /** An undo or a redo as the undo buttons make it. */
    void step (bool back)
    {
        auto& state = *model()._state;
        state._undo_redo_mode = true;
        if (back)
            undo().undo();
        else
            undo().redo();
        state.end_undo_redo_transaction();
    }

    /** Puts the block into the strip unless the patch has it there already. */
    void append (BlockStripState& strip, const juce::String& iid)
    {
        auto block = strip._reference_chain->find_pooled_block (iid);
        ASSERT_NE (block, nullptr) << iid;
        if (strip._tree.getChildWithProperty (ID::BLOCK_IID, iid).isValid())
            return;
        ASSERT_TRUE (strip.user_action_append_block (*block).isValid()) << iid;
    }

    // Reads the order from the strip's value tree, while sequence_iids reads it from the chain's
    // latest block sequence. Comparing both shows that an edit of the tree also reached the chain.
    static juce::String strip_iids (const BlockStripState& strip)
    {
        juce::StringArray iids;
        for (const auto& child : strip._tree)
            iids.add (child[ID::BLOCK_IID].toString());
        return iids.joinIntoString (" ");
    }

    static juce::String sequence_iids (const BlockChain& chain)
    {
        juce::StringArray iids;
        for (auto* block : chain.get_latest_sequence()->_blocks)
            iids.add (block->_iid);
        return iids.joinIntoString (" ");
    }

    // Builds a panel that belongs to the caller and not to a page of the editor. An unknown iid
    // fails the test without stopping it and gives nullptr, so callers assert on the result before
    // using it.
    std::unique_ptr<BlockWidget> panel_of (const std::shared_ptr<BlockChain>& chain, const juce::String& iid)
    {
        auto block = chain->find_pooled_block (iid);
        EXPECT_NE (block, nullptr) << iid;
        return block != nullptr ? BlockWidgetFactory (chain).create_new_component (ui(), block->to_value_tree())
                                : nullptr;
    }

    // A fixture member is destroyed after the locals of the test body, so panels, which are given
    // the editor's ui pointer, go before the editor does.
    test::EditorFixture editor;
};

//==============================================================================
TEST_F (BlockMenuWindow, TheStripActionsDependOnWhereTheBlockStandsAndOnItsKind)
{
    // MenuPlain and MidiMenu have the same sort order and the same class, so the shorter menu of
    // the second can come just from its id or name. The orders -1 and 1000 make the fixed front
    // and end.
    test::StripFixture f { make_def ({ { "MenuFront", "FRONT", -1 },
                                       { "MenuPlain", "PLAIN", 0 },
                                       { "MidiMenu", "MIDI", 0 },
                                       { "MenuEnd", "END", 1000 },
                                       { "MenuLoose", "LOOSE", 0 } }) };
    // MenuLoose is left out on purpose: it exists in the chain's pool but not in its strip, which
    // is the last case below.
    for (const auto* iid : { "MenuFront", "MenuPlain", "MidiMenu", "MenuEnd" })
        f.append (iid);

    // The item's text ends in a space. Joined with " | " it therefore gives two spaces before the
    // bar, and a lookup without the trailing space would not match.
    const juce::String save = "SAVE MODULE PRESET AS ... ";
    struct Case
    {
        const char* iid;
        juce::String menu;
    };
    const Case cases[] = {
        { "MenuPlain", save + " | - | RESET TO DEFAULTS | REMOVE MODULE | EXCHANGE MODULE > | -" },
        // The MIDI chain's blocks are never removed or exchanged.
        { "MidiMenu", save + " | - | RESET TO DEFAULTS" },
        // The fixed ends may go, but nothing else can take their place.
        { "MenuFront", save + " | - | RESET TO DEFAULTS | REMOVE MODULE" },
        { "MenuEnd", save + " | - | RESET TO DEFAULTS | REMOVE MODULE" },
        // A block outside the chain's sequence has only its presets, and here none.
        { "MenuLoose", "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.iid);
        auto panel = panel_of (f.chain, c.iid);
        ASSERT_NE (panel, nullptr);
        const auto menu = panel->create_block_menu();
        EXPECT_EQ (describe (menu), c.menu);
        if (const auto* exchange = find_item (menu, "EXCHANGE MODULE"))
        {
            ASSERT_NE (exchange->subMenu, nullptr);
            EXPECT_EQ (describe (*exchange->subMenu),
                       describe (BlockWidgetFactory (f.chain).create_plus_menu ({})));
            // The four types already in the strip stand in brackets, as each has a single instance
            // and it is in use. LOOSE is still free and has none.
            EXPECT_EQ (describe (*exchange->subMenu), "[TEST] | (FRONT) | (PLAIN) | (MIDI) | (END) | LOOSE");
        }
    }
}

TEST_F (BlockMenuWindow, ResetIsOneNamedStepThatUndoTakesBack)
{
    append (fx1(), "GainBlock_1");
    auto panel = panel_of (fx1_chain(), "GainBlock_1");
    ASSERT_NE (panel, nullptr);
    auto& gain = *panel->_block->_params[0]->value;
    auto& on = *panel->_block->_on_param->value;

    undo().start_new_transaction ("Set up");
    // Gain goes to 0.9 and the on switch to 0, both away from their reset values, so the checks
    // below can't pass unless the reset changed each of them. The history is cleared afterwards to
    // leave the reset as its one entry.
    for (auto* value : { &gain, &on })
    {
        value->begin_gesture();
        value->set_value_01_as_part_of_gesture (value == &gain ? 0.9f : 0.0f);
        value->end_gesture();
    }
    undo().stop_transaction();
    undo().clearUndoHistory();

    pick (panel->create_block_menu(), "RESET TO DEFAULTS");
    EXPECT_FLOAT_EQ (gain.get_value_01(), gain.get_default_value_01());
    EXPECT_FLOAT_EQ (on.get_value_01(), 1.0f);
    EXPECT_EQ (undo().getUndoDescriptions(), juce::StringArray ("Reset module fx1_GainBlock_1 GainBlock_1"));

    step (true);
    // The undone value may arrive through the message loop, so the test waits for the gain to be
    // within 0.0001 of 0.9. The on switch is not waited for; it has to be back by the same moment.
    EXPECT_TRUE (test::run_message_loop_until ([&] { return std::abs (gain.get_value_01() - 0.9f) < 1e-4f; }));
    EXPECT_NEAR (on.get_value_01(), 0.0f, 1e-6f);
}

TEST_F (BlockMenuWindow, ExchangingIsOneStepAndUndoBringsTheOldBlockBackToItsPlace)
{
    // The block to exchange stands in the middle, so a replacement that was merely appended, or an
    // undo that put the old block at the end, would show up as a wrong order.
    for (const auto* iid : { "DelayFx_1", "GainBlock_1", "PhaserFx_1" })
        append (fx1(), iid);
    undo().clearUndoHistory();

    // The page deletes a panel whose block leaves the strip, in the middle of the exchange.
    auto panel = panel_of (fx1_chain(), "GainBlock_1");
    ASSERT_NE (panel, nullptr);
    struct PageStandIn : Receiver
    {
        ~PageStandIn() override { unlink_from_all(); }
    } page;
    // The panel dies while its own menu action is running, so the action may not touch the panel
    // once the block has left the strip. On a later undo or redo the pointer is already null and
    // reset does nothing.
    fx1()._on_fx_removed.connect (&page, [&panel] (juce::ValueTree&, int) { panel.reset(); });

    // Kept in a local because the submenu and the running action belong to it. They have to
    // survive the panel, which is deleted during the pick.
    const auto menu = panel->create_block_menu();
    const auto* exchange = find_item (menu, "EXCHANGE MODULE");
    ASSERT_NE (exchange, nullptr);
    ASSERT_NE (exchange->subMenu, nullptr);
    pick (*exchange->subMenu, "REVERB");

    EXPECT_EQ (panel, nullptr);
    EXPECT_EQ (strip_iids (fx1()), "DelayFx_1 ReverbFx_1 PhaserFx_1");
    EXPECT_EQ (sequence_iids (*fx1_chain()), "DelayFx_1 ReverbFx_1 PhaserFx_1");
    // A single entry means that taking out the old block and putting in the new one share a
    // transaction. The name ends in a space.
    EXPECT_EQ (undo().getUndoDescriptions(), juce::StringArray ("Exchange module "));

    step (true);
    EXPECT_EQ (strip_iids (fx1()), "DelayFx_1 GainBlock_1 PhaserFx_1");
    EXPECT_EQ (sequence_iids (*fx1_chain()), "DelayFx_1 GainBlock_1 PhaserFx_1");
    step (false);
    EXPECT_EQ (strip_iids (fx1()), "DelayFx_1 ReverbFx_1 PhaserFx_1");
}

TEST_F (BlockMenuWindow, RemovingTakesTheBlockOutAsOneStepEvenWhenThePanelGoesWithIt)
{
    for (const auto* iid : { "DelayFx_1", "GainBlock_1" })
        append (fx1(), iid);
    undo().clearUndoHistory();

    auto panel = panel_of (fx1_chain(), "DelayFx_1");
    ASSERT_NE (panel, nullptr);
    struct PageStandIn : Receiver
    {
        ~PageStandIn() override { unlink_from_all(); }
    } page;
    fx1()._on_fx_removed.connect (&page, [&panel] (juce::ValueTree&, int) { panel.reset(); });

    // The temporary menu lives until the end of this statement, so the action stays valid although
    // the panel that made the menu is deleted halfway through.
    pick (panel->create_block_menu(), "REMOVE MODULE");
    EXPECT_EQ (panel, nullptr);
    EXPECT_EQ (strip_iids (fx1()), "GainBlock_1");
    EXPECT_EQ (undo().getUndoDescriptions().size(), 1);
    step (true);
    EXPECT_EQ (strip_iids (fx1()), "DelayFx_1 GainBlock_1");
}

//==============================================================================
TEST_F (BlockMenuWindow, TheClipLightFollowsTheBlockAndForAVoiceBlockOnlyItsSoundingVoices)
{
    append (*model()._osc1_strip, "GainBlock_1");
    append (fx1(), "GainBlock_1");
    auto voice_panel = panel_of (model()._osc1_strip->_reference_chain, "GainBlock_1");
    auto global_panel = panel_of (fx1_chain(), "GainBlock_1");
    ASSERT_NE (voice_panel, nullptr);
    ASSERT_NE (global_panel, nullptr);
    // The cases below use the copy at index 5, so at least six voices are needed. The global block
    // has one copy.
    ASSERT_GT (voice_panel->_voice_twins.size(), 5);
    ASSERT_EQ (global_panel->_voice_twins.size(), 1);

    // Puts all copies back to the clean start count and their voices to idle, then ticks the panel
    // by hand so that the light is out. Without it, a count left by the previous case could light
    // the next one. The null check is for the global block, whose copy has no voice.
    const auto quiet = [] (BlockWidget& panel) {
        for (auto* twin : panel._voice_twins)
        {
            twin->_samples_since_over.store (VoiceBlock::samples_since_over_at_start);
            if (twin->_voice != nullptr)
                twin->_voice->_note_state.store (Voice::note_idle);
        }
        panel.timerCallback();
        ASSERT_EQ (panel._line->_frame_clr._name, "frame_clr");
    };

    struct Case
    {
        const char* what;
        int note_state;
        long long since_over;
        bool lit;
    };
    // The second and third cases stand on either side of the limit: 9999 samples since the last
    // over keep the light on, 10000 put it out. The last has a count of 0 but an idle voice, so
    // the voice panel stays dark.
    const Case cases[] = {
        { "a playing voice's copy clipped just now", Voice::note_playing, 0, true },
        { "a releasing voice's copy clipped 9999 samples ago", Voice::note_released, 9999, true },
        { "10000 clean samples later", Voice::note_released, 10000, false },
        { "a silent voice's copy is not heard", Voice::note_idle, 0, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        quiet (*voice_panel);
        // A copy other than the first, so the panel has to look through its copies and can't pass
        // by checking the first one alone.
        auto* twin = voice_panel->_voice_twins[5];
        ASSERT_NE (twin->_voice, nullptr);
        twin->_voice->_note_state.store (c.note_state);
        twin->_samples_since_over.store (c.since_over);
        voice_panel->timerCallback();
        EXPECT_EQ (voice_panel->_line->_frame_clr._name, c.lit ? "block_clip_clr" : "frame_clr");
        EXPECT_EQ (voice_panel->_clip_shown, c.lit);

        // A global block has no voices: its own count decides.
        quiet (*global_panel);
        // The same counts give a different answer here in the last case: with a count of 0 the
        // global panel lights, though the voice panel does not, since no note state is asked.
        global_panel->_block->_samples_since_over.store (c.since_over);
        global_panel->timerCallback();
        EXPECT_EQ (global_panel->_clip_shown, c.since_over < 10000);
    }
    quiet (*voice_panel);
    quiet (*global_panel);
}

TEST_F (BlockMenuWindow, ANoteDrivenIntoClippingLightsTheLineAtTheNextTickAndTenThousandCleanSamplesPutItOut)
{
    auto& processor = *editor.instance.processor;
    constexpr int block = 32;
    // In JUCE prepareToPlay does not itself store the rate and block size that the processor
    // reports, so both calls are made with the same numbers.
    processor.setRateAndBufferSizeDetails (48000.0, block);
    processor.prepareToPlay (48000.0, block);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;

    append (*model()._osc1_strip, "WaveGenBlock_1");
    append (fx1(), "GainBlock_1");
    param ("fx1_wet")->value->set_value_01_wo_um (1.0f);
    auto panel = panel_of (fx1_chain(), "GainBlock_1");
    ASSERT_NE (panel, nullptr);
    auto& gain = *panel->_block->_params[0]->value;
    gain.set_value_01_wo_um (1.0f);

    // The start-up panic first, then a loud note.
    for (int i = 0; i < 20; ++i)
        processor.processBlock (buffer, midi);
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
    int blocks = 0;
    // The count falls below the hold length once a sample goes over. The limit of 2000 blocks of
    // 32 samples is 64000 samples, about 1.3 seconds at 48 kHz, so a note that never clips fails
    // the test and doesn't hang it.
    for (; blocks < 2000 && panel->_block->_samples_since_over.load() >= BlockWidget::clip_hold_samples; ++blocks)
    {
        processor.processBlock (buffer, midi);
        // Clearing after each block sends the note-on just once; otherwise it would start again in
        // every block.
        midi.clear();
    }
    ASSERT_LT (blocks, 2000) << "the note never clipped";
    panel->timerCallback();
    EXPECT_EQ (panel->_line->_frame_clr._name, "block_clip_clr");

    // Quiet again: the light stays on until 10000 samples have passed without an over.
    gain.set_value_01_wo_um (0.0f);
    midi.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
    bool seen_lit_while_counting = false;
    // Going dark takes 10000 clean samples, which is 313 blocks of 32, after the sound has
    // dropped. The limit of 4000 blocks leaves room for that. Audio and ticks run in turn on this
    // thread, so the count can't move between a tick and the check after it.
    for (blocks = 0; blocks < 4000 && panel->_block->_samples_since_over.load() < BlockWidget::clip_hold_samples;
         ++blocks)
    {
        processor.processBlock (buffer, midi);
        midi.clear();
        panel->timerCallback();
        seen_lit_while_counting = seen_lit_while_counting || panel->_clip_shown;
        if (panel->_block->_samples_since_over.load() < BlockWidget::clip_hold_samples)
            EXPECT_TRUE (panel->_clip_shown) << panel->_block->_samples_since_over.load();
    }
    ASSERT_LT (blocks, 4000);
    EXPECT_TRUE (seen_lit_while_counting);
    panel->timerCallback();
    EXPECT_EQ (panel->_line->_frame_clr._name, "frame_clr");
    processor.releaseResources();
}

TEST_F (BlockMenuWindow, ADialDragReachesTheSoundAtTheNextAudioBlock)
{
    auto& processor = *editor.instance.processor;
    processor.setRateAndBufferSizeDetails (48000.0, 32);
    processor.prepareToPlay (48000.0, 32);
    juce::AudioBuffer<float> buffer (2, 32);
    juce::MidiBuffer midi;

    append (fx1(), "GainBlock_1");
    auto panel = panel_of (fx1_chain(), "GainBlock_1");
    ASSERT_NE (panel, nullptr);
    auto* block = dynamic_cast<GainBlock*> (panel->_block.get());
    ASSERT_NE (block, nullptr);
    // One block is run before the drag so that the smoother's target already holds the gain at its
    // starting value; that is what the later target is compared with.
    processor.processBlock (buffer, midi);
    const float before = block->_gain_smoother.target;

    test::DesktopWindow window ({ 100, 100, 300, 400 });
    window.add (*panel, { 0, 0, 300, 400 });
    // The dial has no usable size until the layout has run. The height check below guards the
    // drag, which starts from the middle of the slider.
    panel->update_layout();
    auto* dial = component_as<LabeledSlider> (panel->_kit._try_get_as_component ("p_0"));
    ASSERT_NE (dial, nullptr);
    ASSERT_GT (dial->slider->getHeight(), 10);
    const auto from = window.at (*dial->slider, dial->slider->getLocalBounds().getCentre().toFloat());
    const int steps_before = undo().getUndoDescriptions().size();
    // Negative y is upwards on the screen, so this drags the dial up by 60 pixels.
    window.drag (from, from + juce::Point<float> (0.0f, -60.0f));

    const auto& gain = *panel->_block->_params[0]->value;
    EXPECT_NE (gain.get_value_01(), gain.get_default_value_01()) << "the drag moved nothing";
    // One step of its own, named after the dial's parameter.
    EXPECT_EQ (undo().getUndoDescriptions().size(), steps_before + 1);
    EXPECT_EQ (undo().getUndoDescription(), "Change Param Fx1Gain1Gain");

    processor.processBlock (buffer, midi);
    EXPECT_NE (block->_gain_smoother.target, before);
    // The target is compared, not the smoothed gain, so a single audio block is enough whatever
    // time the smoothing takes.
    EXPECT_FLOAT_EQ (block->_gain_smoother.target, GainBlock::linear_gain (gain.get_ranged_value()));
    // The window does not own the panel, so the panel is taken out of it before either is
    // destroyed.
    window.window.removeAllChildren();
    processor.releaseResources();
}


//==============================================================================
/** Presets of a test type, written where the product keeps them: the factory file as it ships,
    the user file as the program saves it. Both go when this does. */
struct PresetFiles
{
    explicit PresetFiles (const juce::String& type_id)
        : set (type_id)
    {
    }

    ~PresetFiles()
    {
        // Deletes recursively because one test puts a folder with a file in it where the user file
        // belongs, and a plain delete would leave that behind.
        set.user_file().deleteRecursively();
        set.factory_file().deleteFile();
    }

    void add_user (const BlockPreset& preset)
    {
        juce::String message;
        ASSERT_TRUE (set.add_user_preset (preset, message)) << message;
    }

    // Writes an array of the magic, the type id and one flat list in which names and presets
    // alternate, so two presets make a list of four entries. An empty array still gives a valid
    // file with an empty list.
    void write_factory (const juce::Array<BlockPreset>& presets)
    {
        juce::Array<juce::var> list;
        for (const auto& preset : presets)
        {
            list.add (preset._preset_name);
            list.add (block_preset_to_var (preset));
        }
        const juce::var file (juce::Array<juce::var> { BlockPresetSet::file_magic, set._block_tid, list });
        ASSERT_TRUE (set.factory_file().getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (set.factory_file().replaceWithText (juce::JSON::toString (file)));
    }

    BlockPresetSet set;
};

TEST_F (BlockMenuWindow, PresetsFollowTheStripActionsAndTheMatchingOneIsTickedAFactoryOneFirst)
{
    test::StripFixture f { make_def ({ { "PresetPass", "PASS", 0 } }) };
    f.append ("PresetPass");
    auto& block = f.block ("PresetPass");
    const auto amount = block._params[0];
    // Taking a state moves the block's parameter as a side effect. After the five presets the
    // amount stands at 0.4, so each case below sets its own value first.
    const auto state_at = [&] (float amount_01, const juce::String& name) {
        f.set_01 (amount->description.type_id, amount_01);
        return block.get_current_state_as_block_preset (name);
    };

    PresetFiles files ("PresetPass");
    files.write_factory ({ state_at (0.1f, "Soft"), state_at (0.7f, "Hard") });
    files.add_user (state_at (0.1f, "U1"));
    files.add_user (state_at (0.7f, "U2"));
    files.add_user (state_at (0.4f, "U3"));

    auto panel = panel_of (f.chain, "PresetPass");
    ASSERT_NE (panel, nullptr);
    const juce::String strip_items = "SAVE MODULE PRESET AS ...  | - | RESET TO DEFAULTS | REMOVE MODULE | "
                                     "EXCHANGE MODULE > | - | ";
    struct Case
    {
        float amount_01;
        const char* presets;
    };
    // At 0.7 both Hard and U2 match, but just Hard is ticked. At 0.4 no factory preset matches, so
    // the tick goes to U3, and at 0.3 nothing is ticked.
    const Case cases[] = {
        { 0.7f, "Soft | *Hard | - | U1 | U2 | U3" }, // a factory and a user preset match
        { 0.4f, "Soft | Hard | - | U1 | U2 | *U3" },
        { 0.3f, "Soft | Hard | - | U1 | U2 | U3" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.amount_01);
        f.set_01 (amount->description.type_id, c.amount_01);
        EXPECT_EQ (describe (panel->create_block_menu()), strip_items + c.presets);
    }

    // Names come from files: the look shows them as they are, whatever marks they hold.
    const auto menu = panel->create_block_menu();
    ASSERT_NE (find_item (menu, "U2"), nullptr);
    EXPECT_EQ (find_item (menu, "U2")->text, as_typed ("U2"));

    // A pick loads the preset into the block as one step.
    f.model.undo_manager.clearUndoHistory();
    pick (menu, "Hard");
    EXPECT_NEAR (amount->value->get_value_01(), 0.7f, 1e-5f);
    EXPECT_EQ (f.model.undo_manager.getUndoDescriptions(),
               juce::StringArray ("Set module-props for Module " + block._uid));
    pick (menu, "U1");
    EXPECT_NEAR (amount->value->get_value_01(), 0.1f, 1e-5f);
}

TEST_F (BlockMenuWindow, TheSaveWindowProposesANameNoPresetHasYet)
{
    test::StripFixture f { make_def ({ { "ProposePass", "Delay", 0 } }) };
    f.append ("ProposePass");
    auto& block = f.block ("ProposePass");

    struct Case
    {
        juce::StringArray user, factory;
        const char* proposed;
    };
    // The name is put in capitals and, if taken, gets the first free number from 2 up. Both lists
    // count together: with DELAY from the factory and DELAY 2 from the user, the proposal is DELAY
    // 3.
    const Case cases[] = {
        { {}, {}, "DELAY" },
        // "Delay" in capitals is taken: saving it would replace the preset.
        { { "DELAY" }, {}, "DELAY 2" },
        { { "DELAY", "DELAY 2" }, {}, "DELAY 3" },
        { {}, { "DELAY" }, "DELAY 2" },
        { { "DELAY 2" }, { "DELAY" }, "DELAY 3" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.proposed);
        // Made anew for each case, so its destructor removes both files and no name carries over
        // into the next case.
        PresetFiles files ("ProposePass");
        juce::Array<BlockPreset> factory;
        for (const auto& name : c.factory)
            factory.add (block.get_current_state_as_block_preset (name));
        files.write_factory (factory);
        for (const auto& name : c.user)
            files.add_user (block.get_current_state_as_block_preset (name));

        auto panel = panel_of (f.chain, "ProposePass");
        ASSERT_NE (panel, nullptr);
        EXPECT_EQ (panel->propose_preset_name(), c.proposed);
    }
}

class BlockPresetSaveWindow : public BlockMenuWindow
{
protected:
    void TearDown() override
    {
        // A window a failed test left open goes with its test.
        while (auto* modal = juce::Component::getCurrentlyModalComponent())
        {
            modal->exitModalState (-1);
            test::run_message_loop_for (20);
        }
    }
};

TEST_F (BlockPresetSaveWindow, ATypedNameIsSavedInCapitalsAndListedLast)
{
    test::StripFixture f { make_def ({ { "SavePass", "Delay", 0 } }) };
    f.append ("SavePass");
    auto& block = f.block ("SavePass");
    PresetFiles files ("SavePass");
    files.add_user (block.get_current_state_as_block_preset ("DELAY"));

    auto panel = panel_of (f.chain, "SavePass");
    ASSERT_NE (panel, nullptr);
    // Moves the block away from the state stored as DELAY, so that afterwards just the new preset
    // matches and gets the tick.
    f.set_01 (block._params[0]->description.type_id, 0.6f);
    pick (panel->create_block_menu(), "SAVE MODULE PRESET AS ... ");

    auto* window = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getTextEditorContents ("preset_name"), "DELAY 2");
    window->getTextEditor ("preset_name")->setText ("my tone");
    // Ends the window with the result that saves. JUCE delivers it later through the message loop,
    // hence the wait for the second preset; the window pointer is not used after this.
    window->exitModalState (1);
    ASSERT_TRUE (test::run_message_loop_until ([&] { return panel->_presets._user_presets.size() == 2; }));

    // A separate set reads the file again, which shows that the name was written to disk and not
    // just added to the panel's own list.
    BlockPresetSet reread ("SavePass");
    reread.read_all();
    EXPECT_EQ (reread._get_all_presets (reread._user_presets), juce::StringArray ("DELAY", "MY TONE"));
    const auto menu = panel->create_block_menu();
    EXPECT_TRUE (describe (menu).endsWith ("- | DELAY | *MY TONE")) << describe (menu);

    // A panel that goes while its window is open saves nothing.
    pick (panel->create_block_menu(), "SAVE MODULE PRESET AS ... ");
    ASSERT_NE (juce::Component::getCurrentlyModalComponent(), nullptr);
    panel.reset();
    test::run_message_loop_for (50);
    reread.read_all();
    EXPECT_EQ (reread._get_all_presets (reread._user_presets).size(), 2);
}

TEST_F (BlockMenuWindow, AFailedWriteIsLoggedAndShownOnTheMessageLineAndTheListStays)
{
    test::StripFixture f { make_def ({ { "FailPass", "PASS", 0 } }) };
    auto& block = f.block ("FailPass");
    PresetFiles files ("FailPass");
    files.add_user (block.get_current_state_as_block_preset ("KEPT"));
    // The panel is made while the file is still intact, so its list already holds KEPT. The last
    // check shows that the failed save neither added NEW to that list nor emptied it.
    auto panel = panel_of (f.chain, "FailPass");
    ASSERT_NE (panel, nullptr);

    // A folder standing where the file goes cannot be replaced.
    const auto user = files.set.user_file();
    ASSERT_TRUE (user.deleteFile());
    // Creating the inner file also creates the folder above it. The file inside keeps the folder
    // from being empty.
    ASSERT_TRUE (user.getChildFile ("inside").create().wasOk());

    TheLog::log_static_msg ("probe " + juce::Uuid().toString());
    test::LogCapture log;
    editor.messages.clear();
    EXPECT_FALSE (panel->save_user_preset ("NEW"));
    const auto expected = "Cant save user presets as file could not be written _block_tid=FailPass user.getFullPathName()="
                          + user.getFullPathName();
    ASSERT_FALSE (editor.messages.isEmpty());
    EXPECT_TRUE (editor.messages.getLast().text.startsWith (expected)) << editor.messages.getLast().text;
    EXPECT_TRUE (editor.messages.getLast().is_error);
    // The log holds exactly one error, and its text is the same as the one on the message line.
    EXPECT_EQ (log.static_errors(), juce::StringArray (editor.messages.getLast().text));
    EXPECT_EQ (panel->_presets._get_all_presets (panel->_presets._user_presets), juce::StringArray ("KEPT"));
}

} // namespace block_widget_test
} // namespace tlvn
