// The source page provider and the pages it hands out, on a real instance with its editor open:
// the pages are built from the product's layout script and reach the model through the editor,
// as on the modulation page.

#include "the_editor/modulation_page/mod_src_page_provider.h"

#include "modulation/linear_curve_data.h"
#include "modulation/mod_src_registry.h"
#include "params/param_registry.h"
#include "params/plugin_param.h"
#include "state/ids.h"
#include "state/tlvn_undo_manager.h"
#include "support/log_capture.h"
#include "support/source_page_fixture.h"
#include "the_editor/modulation_page/mod_src_adsr_page.h"
#include "the_editor/modulation_page/mod_src_cfo_widget.h"
#include "the_editor/modulation_page/mod_src_exp_page.h"
#include "the_editor/modulation_page/mod_src_keytrack_page.h"
#include "the_editor/modulation_page/mod_src_macro_page.h"
#include "the_editor/modulation_page/mod_src_math_page.h"
#include "the_editor/modulation_page/mod_src_midi_page.h"
#include "the_editor/sound_pages/block_strip_widget.h"
#include "the_editor/the_ui.h"
#include "the_plugin/the_model.h"
#include "ui_kit/syncable.h"
#include "widgets/labeled_slider.h"
#include "widgets/modulation_editors/analog_adsr_widget.h"
#include "widgets/modulation_editors/linear_curve_widget.h"
#include "widgets/text_label.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace tlvn
{
namespace mod_src_page_provider_test
{

// Builds pages through the provider's factory and hands them to the base fixture's show_page.
// Tests then work on `page` and recover its concrete class with page_as. Undo and log checks
// depend on trees being prepared without the undo manager.
class SourcePageProviderWindow : public test::SourcePageTest
{
protected:
    /** A source tree of the kind as the product makes new ones (a bare tree of the type for kinds
        it does not register), numbered n. */
    juce::ValueTree source (const juce::String& type, int n)
    {
        auto tree = model->_mod_src_registry->get_fresh_value_tree (type);
        if (! tree.isValid())
            tree = juce::ValueTree (type);
        // The null undo manager keeps this preparation out of the history, so tests that count
        // undo steps see only what the page does.
        tree.setProperty (ID::MOD_SRC_INDEX, n, nullptr);
        return tree;
    }

    /** The provider's page for the tree, shown in a window. */
    juce::Component& show (juce::ValueTree tree)
    {
        // A ValueTree is a handle to a shared node, so moving it in hands over the handle and not
        // the data. A test that keeps its own handle sees the page's edits, and the page sees
        // property changes made by the test.
        return show_page (ModSrcPageProvider2::create_mod_src_page (ui, &*fixture.instance.processor, std::move (tree)));
    }

    // Null when the provider made another class. Tests that dereference the result directly rely
    // on the type table being right for that source.
    template <typename T>
    T* page_as()
    {
        return dynamic_cast<T*> (page.get());
    }
};

/** What the log gained, without the count of repeats of a line written before. */
juce::String logged (const test::LogCapture& log)
{
    juce::StringArray lines;
    for (const auto& line : log.new_lines())
        if (! line.contains ("last line repeated"))
            lines.add (line);
    return lines.joinIntoString ("\n");
}

/** The text of the kit's label, or a note that it is missing. */
juce::String label_text (UiKit& kit, const juce::String& name)
{
    // A missing label comes back as text such as "<no label src>", so a comparison fails with the
    // widget's name instead of dereferencing null.
    auto* label = kit.get_as<TextLabel> (name);
    return label != nullptr ? label->_text : juce::String ("<no label " + name + ">");
}

TEST_F (SourcePageProviderWindow, EachTypeGetsItsPageAndOthersALabelWithTheTypesName)
{
    // Each row carries its own check because the page classes have nothing in common to compare.
    // An ASSERT inside a check returns from that lambda alone, so the loop still goes on to the
    // remaining rows.
    struct Case
    {
        juce::ValueTree tree;
        std::function<void (juce::Component&)> check;
    };

    // The inner lambda copies the text. The outer parameter is a reference to a temporary that is
    // gone by the time the check runs.
    const auto shows_text = [] (const juce::String& text) {
        return [text] (juce::Component& made) {
            auto* label = dynamic_cast<TextLabel*> (&made);
            ASSERT_NE (label, nullptr);
            EXPECT_EQ (label->_text, text);
        };
    };

    const Case cases[] = {
        { source ("KEYTRACK", 1),
          [] (juce::Component& made) {
              auto* keytrack = dynamic_cast<ModSrcKeytrackWidget*> (&made);
              ASSERT_NE (keytrack, nullptr);
              EXPECT_EQ (label_text (keytrack->_kit, "src"), "KEYTRACK 1");
          } },
        { source ("EXP", 2),
          [this] (juce::Component& made) {
              auto* exp = dynamic_cast<ModSrcExpWidget*> (&made);
              ASSERT_NE (exp, nullptr);
              EXPECT_EQ (exp->_index, 2);
              // Source numbers start at 1 and the chain array at 0, so EXP 2 belongs to
              // _exp_chains[1].
              EXPECT_EQ (exp->_kit.get_as<BlockStripWidget> ("blockchain")->_chain, model->_exp_chains[1]);
              EXPECT_EQ (label_text (exp->_kit, "midi_src"), "MODWHEEL");
          } },
        { source ("MAC", 1),
          [] (juce::Component& made) {
              auto* macro = dynamic_cast<ModSrcMacroWidget*> (&made);
              ASSERT_NE (macro, nullptr);
              EXPECT_EQ (macro->getNumChildComponents(), 0);
          } },
        { source ("CFO", 2),
          [this] (juce::Component& made) {
              // Bound before the page came back: every widget naming a parameter has LFO 2's.
              auto* lfo = dynamic_cast<ModSrcCfoWidget*> (&made);
              ASSERT_NE (lfo, nullptr);
              EXPECT_EQ (lfo->_kit.get_as<LabeledSlider> ("rate")->_bound_param,
                         model->_param_registry->get_param ("cfo2_RATE"));
              for (const auto* name : { "sync", "retrig", "loop", "bipolar", "poly" })
              {
                  auto* button = lfo->_kit.get_as<SyncableButton> (name);
                  ASSERT_NE (button, nullptr) << name;
                  // The prefix is checked apart from the bound parameter: a button could name the
                  // right LFO and still have found no parameter, or have found the parameter of
                  // another LFO.
                  EXPECT_TRUE (button->_sync_to.startsWith ("cfo2_")) << name;
                  EXPECT_NE (button->_param, nullptr) << name;
              }
          } },
        { source ("MIDI", 1),
          [] (juce::Component& made) {
              auto* midi = dynamic_cast<ModSrcMidi2Widget*> (&made);
              ASSERT_NE (midi, nullptr);
              EXPECT_EQ (label_text (midi->_kit, "midi_src"), "PRESSURE");
          } },
        { source ("MATH", 2),
          [] (juce::Component& made) {
              auto* math = dynamic_cast<ModSrcMathWidget*> (&made);
              ASSERT_NE (math, nullptr);
              EXPECT_EQ (label_text (math->_kit, "src"), "MATH 2");
          } },
        { juce::ValueTree ("STEPS"), shows_text ("STEPS") },
        { juce::ValueTree ("LFO"), shows_text ("LFO") },
        { juce::ValueTree(), shows_text ({}) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.tree.getType().toString());
        show (c.tree);
        c.check (*page);
    }
}

// Follows each slider from the page to its parameter and back through the registry. ADSR 3 covers
// an envelope without parameters: its page must still be built, with its sliders present but
// unbound.
TEST_F (SourcePageProviderWindow, EnvelopePagesComeBoundToTheirEnvelopesParameters)
{
    struct Case
    {
        const char* type;
        int n;
        const char* prefix; // null: the product declares no parameters for it
    };
    // Host parameters exist for the main envelope and two numbered ones.
    const Case cases[] = { { "MAIN_ADSR", 1, "z00_main_adsr_" }, { "ADSR", 2, "z01_ADSR_02_" }, { "ADSR", 3, nullptr } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.type) + " " + juce::String (c.n));
        show (source (c.type, c.n));
        auto* envelope = page_as<ModSrcMainAdsrWidget>();
        ASSERT_NE (envelope, nullptr);
        // Both kinds share one widget class, and this flag is what tells them apart.
        EXPECT_EQ (envelope->_is_main, juce::String (c.type) == "MAIN_ADSR");
        for (const auto* name : { "slider_A", "slider_D", "slider_S", "slider_R", "slider_ratio_A", "slider_ratio_DR",
                                  "slider_adsr_amt" })
        {
            auto* slider = envelope->_kit.get_as<LabeledSlider> (name);
            ASSERT_NE (slider, nullptr) << name;
            if (c.prefix == nullptr)
            {
                EXPECT_EQ (slider->_bound_param, nullptr) << name;
                // An unbound slider has no parameter to read an id from, so the checks below would
                // dereference null.
                continue;
            }
            ASSERT_NE (slider->_bound_param, nullptr) << name;
            // The id is read from the bound parameter and looked up again, which proves that the
            // slider holds the registry's own object. For ADSR 2 the id must start with
            // "z01_ADSR_02_".
            const auto id = slider->_bound_param->description.type_id;
            EXPECT_TRUE (id.startsWith (c.prefix)) << name << ": " << id;
            EXPECT_EQ (slider->_bound_param, model->_param_registry->get_param (id)) << name;
        }
        EXPECT_EQ (envelope->_display->has_params(), c.prefix != nullptr);
        if (c.prefix == nullptr)
            EXPECT_EQ (label_text (envelope->_kit, "a_time"), "");
    }
}

TEST_F (SourcePageProviderWindow, TypesWithoutAPageLogNothing)
{
    for (const auto& tree : { juce::ValueTree ("STEPS"), juce::ValueTree ("LFO"), juce::ValueTree() })
    {
        SCOPED_TRACE (tree.getType().toString());
        // Starts before the page is built, so lines logged during construction count as well. A
        // new capture per tree keeps one type's output from being blamed on the next.
        test::LogCapture log;
        show (tree);
        ASSERT_NE (page_as<TextLabel>(), nullptr);
        EXPECT_EQ (logged (log), "");
    }
}

TEST_F (SourcePageProviderWindow, TheKeytrackHeadingCarriesTheSourcesNumberAsReadOnce)
{
    struct Case
    {
        // An empty value stands for a source whose number property is absent, which differs from a
        // stored 0.
        std::optional<int> n;
        const char* heading;
    };
    // A missing property reads as a void var, and that converts to 0, hence "KEYTRACK 0". Negative
    // numbers are printed as they are.
    const Case cases[] = { { 1, "KEYTRACK 1" }, { -3, "KEYTRACK -3" }, { std::nullopt, "KEYTRACK 0" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.heading);
        auto tree = source ("KEYTRACK", 1);
        if (c.n)
            tree.setProperty (ID::MOD_SRC_INDEX, *c.n, nullptr);
        else
            tree.removeProperty (ID::MOD_SRC_INDEX, nullptr);
        show (tree);
        auto& kit = page_as<ModSrcKeytrackWidget>()->_kit;
        EXPECT_EQ (label_text (kit, "src"), c.heading);

        // The page shares this node, so the change to 7 does reach its tree. The heading must
        // still hold the number read when the page was built.
        tree.setProperty (ID::MOD_SRC_INDEX, 7, nullptr);
        EXPECT_EQ (label_text (kit, "src"), c.heading);
    }
}

TEST_F (SourcePageProviderWindow, TwoKeytrackPagesEditTheSourcesOwnCurveAsOneStep)
{
    auto tree = source ("KEYTRACK", 1);
    // Kept from before the edit, so the undo at the end can be compared with the exact stored
    // value and not just with a point count.
    const auto stored = tree[ID::LINEAR_CURVE];
    show (tree);
    // The second page is built directly on the same tree and undo manager. It can learn of the
    // edit only through the shared tree, since nothing connects the two widgets here.
    ModSrcKeytrackWidget other (ui, tree, ui->_undo_manager);
    other.setBounds (0, 0, 900, 360);

    auto* curve = page_as<ModSrcKeytrackWidget>()->_kit.get_as<LinearCurveWidget> ("curve_edit");
    auto* other_curve = other._kit.get_as<LinearCurveWidget> ("curve_edit");
    ASSERT_NE (curve, nullptr);
    ASSERT_NE (other_curve, nullptr);
    // The press positions are fractions of the widget's size, so without a real layout they would
    // all fall on nearly the same spot.
    ASSERT_GT (curve->getWidth(), 20);

    // A press in the middle, away from the line, adds a point; the drag moves it.
    const int steps = undo().getUndoDescriptions().size();
    curve->press ({ curve->getWidth() * 0.5f, curve->getHeight() * 0.2f });
    curve->drag ({ curve->getWidth() * 0.5f, curve->getHeight() * 0.1f });
    curve->release();
    EXPECT_FALSE (tree[ID::LINEAR_CURVE] == stored);
    // Two end points plus the one added by the press make three. The drag moves that point and
    // must not add a fourth.
    EXPECT_EQ (curve->read_curve().xs.size(), 3);
    EXPECT_EQ (other_curve->read_curve().xs, curve->read_curve().xs);
    // Press, drag and release together add one description, so a single undo has to bring back the
    // curve from before the press.
    EXPECT_EQ (undo().getUndoDescriptions().size(), steps + 1);

    ASSERT_TRUE (undo().undo());
    EXPECT_TRUE (tree[ID::LINEAR_CURVE] == stored);
}

TEST_F (SourcePageProviderWindow, AMathPageWithoutParameterOrChainShowsItselfAndLogsEachOnce)
{
    // Opened before the page is made, because both expected errors are logged while it is being
    // built.
    test::LogCapture log;
    show (source ("MATH", 2));
    auto& math = *page_as<ModSrcMathWidget>();

    EXPECT_EQ (label_text (math._kit, "src"), "MATH 2");
    auto* input = math._kit.get_as<LabeledSlider> ("input");
    ASSERT_NE (input, nullptr);
    EXPECT_EQ (input->_bound_param, nullptr);
    // The block strip widget itself exists in the layout, but it gets no chain and no object to
    // drive it. The timer call further down therefore runs with this pointer null.
    EXPECT_EQ (math._block_strip_uix, nullptr);
    EXPECT_EQ (math._kit.get_as<BlockStripWidget> ("blockchain")->_chain, nullptr);
    EXPECT_NE (math._kit.get_as<LinearCurveWidget> ("curve_edit"), nullptr);

    const auto errors = log.static_errors_but_missing_colours();
    // The order matters because the entries are checked by index: the first names the source as
    // "MATH 2", the second the chain as "math2". A repeated message would raise the count above
    // two.
    ASSERT_EQ (errors.size(), 2) << errors.joinIntoString ("\n");
    EXPECT_TRUE (errors[0].contains ("MATH 2")) << errors[0];
    EXPECT_TRUE (errors[1].contains ("math2")) << errors[1];

    // Ticks with nothing to tick, and a curve edit still lands in the source's tree.
    math.timerCallback();
    auto* curve = math._kit.get_as<LinearCurveWidget> ("curve_edit");
    curve->press ({ curve->getWidth() * 0.5f, curve->getHeight() * 0.2f });
    curve->release();
    // Read from the page's tree and not from the widget, so the check fails if the edit stayed in
    // the widget.
    EXPECT_EQ (LinearCurveData (math._tree[ID::LINEAR_CURVE]).xs.size(), 3);
}

TEST_F (SourcePageProviderWindow, AMacroPageIsEmptyAndReactsToNothing)
{
    auto tree = source ("MAC", 1);
    show (tree);
    auto& macro = *page_as<ModSrcMacroWidget>();
    tree.setProperty (ID::MOD_SRC_INDEX, 4, nullptr);
    tree.setProperty (ID::LINEAR_CURVE, "anything", nullptr);
    // Gives queued or timed reactions a chance to run. Without it the checks below would pass
    // before a late reaction could add anything.
    test::run_message_loop_for (20);

    EXPECT_EQ (macro.getNumChildComponents(), 0);
    EXPECT_EQ (macro._block_strip_uix, nullptr);
}

} // namespace mod_src_page_provider_test
} // namespace tlvn
