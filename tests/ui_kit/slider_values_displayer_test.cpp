#include "ui_kit/slider_values_displayer.h"

#include "params/float_value_syncer.h"
#include "state/ids.h"

#include "support/bound_widgets.h"
#include "support/model_fixture.h"
#include "support/test_environment.h"

#include <gtest/gtest.h>

namespace tlvn
{
namespace slider_values_displayer_test
{

using test::ConnectionOwner;
using test::TextCell;

/** A parameter of its own description, at a ranged value. */
std::shared_ptr<PluginParam> make_param (float min, float max, int decimals, float ranged)
{
    ParamDescription description;
    description.type_id = "svd_test";
    description.short_name = "TEST";
    description.min = min;
    description.max = max;
    description.centre = (min + max) * 0.5f;
    description.decimals = decimals;
    auto value = std::make_shared<ValueTreeParameter> (juce::ValueTree (ID::DYN_PARAM), description, nullptr, "");
    value->set_value_01_wo_um (value->convert_to_01 (ranged));
    return std::make_shared<PluginParam> (description, value, 1);
}

/** A label written by the separate-label form of `enable`. */
struct Label : TextSettable
{
    void set_text (const juce::String& t) override { text = t; }
    juce::String text;
};

TEST (SliderValuesDisplayer, PrefixAndSuffixReadOuts)
{
    struct Case
    {
        float min, max;
        int decimals;
        float value;
        const char* prefix;
        const char* suffix;
        const char* expected;
    };

    const Case cases[] = {
        { -2, 2, 0, 1.0f, "OCT ", "", "OCT +1" },
        { -2, 2, 0, 0.0f, "OCT ", "", "OCT " },     // a zero shows no number
        { -2, 2, 0, -1.0f, "OCT ", "", "OCT -1" },
        { -2, 2, 0, 0.4f, "OCT ", "", "OCT " },     // rounds to 0
        { -2, 2, 0, -0.4f, "OCT ", "", "OCT " },    // no "-0"
        { -2, 2, 0, 1.5f, "OCT ", "", "OCT +2" },   // halves away from zero
        { -2, 2, 0, -1.5f, "OCT ", "", "OCT -2" },
        { 0, 4, 0, 2.0f, "OCT ", "", "OCT 2" },     // a range that never goes negative: no "+"
        { 0, 4, 0, 0.0f, "OCT ", "", "OCT " },
        { -1, 1, 2, 0.5f, "OCT ", "", "OCT +0.50" },
        { -1, 1, 2, -0.5f, "OCT ", "", "OCT -0.50" },
        { -1, 1, 2, 0.0f, "OCT ", "", "OCT 0.00" }, // only an integer zero disappears
        { -24, 24, 0, 5.0f, "TRANS ", " st", "TRANS +5 st" },
        { -24, 24, 0, -3.0f, "TRANS ", " st", "TRANS -3 st" },
    };

    for (const auto& c : cases)
    {
        TextCell cell;
        cell._bound_param = make_param (c.min, c.max, c.decimals, c.value);
        ConnectionOwner owner;

        SliderValuesDisplayer::show_always (&owner, &cell, c.prefix, c.suffix);
        EXPECT_EQ (cell.label, c.expected) << c.min << ".." << c.max << " d" << c.decimals << " v" << c.value;
    }
}

TEST (SliderValuesDisplayer, StandardTextsBoundAndUnbound)
{
    test::ModelFixture model;
    TextCell bound;
    bound._bound_param = model.registry->get_param ("master_gain");
    TextCell unbound;

    const auto bound_text = SliderValuesDisplayer::create_normal_conversion_function (&bound);
    const auto unbound_text = SliderValuesDisplayer::create_normal_conversion_function (&unbound);

    // The catalogue's text (one decimal for this parameter); unbound, one decimal always.
    EXPECT_EQ (bound_text (-12.34f), "-12.3");
    EXPECT_EQ (bound_text (0.0f), "0.0");
    EXPECT_EQ (unbound_text (0.5f), "0.5");
    EXPECT_EQ (unbound_text (2.0f), "2.0");

    // The binding is read at each call.
    unbound._bound_param = bound._bound_param;
    EXPECT_EQ (unbound_text (3.0f), "3.0");
    EXPECT_EQ (SliderValuesDisplayer::create_normal_conversion_function (nullptr) (1.26f), "1.3");
}

/** The three `enable` forms: what a drag and a release write, bound and unbound. */
TEST (SliderValuesDisplayer, EnableShowsTheValueFromDragToRelease)
{
    const auto param = make_param (0, 10, 1, 2.5f);
    const auto value_text = [] (float v) { return "v=" + juce::String (v, 1); };

    struct Case
    {
        const char* form;
        bool bound;
        const char* after_drag; // null: the label is left as it was
        const char* after_release;
    };
    const Case cases[] = {
        { "standard", true, "2.5", "TEST" },
        { "standard", false, nullptr, "unsynced" },
        { "value text", true, "v=2.5", "TEST" },
        { "value text", false, nullptr, "" },
        { "own label", true, "v=2.5", "normal" },
        { "own label", false, nullptr, "normal" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.form) + (c.bound ? " bound" : " unbound"));
        TextCell cell;
        if (c.bound)
            cell._bound_param = param;
        cell.label = "before";
        Label own;
        own.text = "before";
        ConnectionOwner owner;

        const juce::String form (c.form);
        if (form == "standard")
            SliderValuesDisplayer::enable (&owner, &cell);
        else if (form == "value text")
            SliderValuesDisplayer::enable (&owner, &cell, value_text);
        else
            SliderValuesDisplayer::enable (&owner, &cell, &own, [] { return juce::String ("normal"); }, value_text);

        auto& shown = form == "own label" ? own.text : cell.label;
        EXPECT_EQ (shown, "before"); // nothing before the first drag

        cell._observer._on_mouse_drag.emit();
        EXPECT_EQ (shown, c.after_drag != nullptr ? c.after_drag : "before");

        cell._observer._on_mouse_up.emit();
        EXPECT_EQ (shown, c.after_release);
    }
}

TEST (SliderValuesDisplayer, ShowAlwaysFollowsTheParameterBoundAtSetupAndWritesOnlyChanges)
{
    const auto first = make_param (-2, 2, 0, 1.0f);
    const auto second = make_param (-2, 2, 0, -2.0f);
    TextCell cell;
    cell._bound_param = first;
    ConnectionOwner owner;

    SliderValuesDisplayer::show_always (&owner, &cell, "OCT ", "");
    EXPECT_EQ (cell.label, "OCT +1");
    EXPECT_EQ (cell.writes.load(), 1);

    first->value->set_value_01_wo_um (first->value->convert_to_01 (-1.0f));
    EXPECT_EQ (cell.label, "OCT -1");
    EXPECT_EQ (cell.writes.load(), 2);

    // The same text again writes nothing: an unchanged read-out repaints nothing.
    first->value->set_value_01_wo_um (first->value->convert_to_01 (-1.2f));
    cell._observer._on_mouse_drag.emit();
    EXPECT_EQ (cell.writes.load(), 2);

    // Bound again: the connection stays with the first parameter, whose changes now write the
    // value of the slider's current one; changes of the new parameter are not followed.
    cell._bound_param = second;
    first->value->set_value_01_wo_um (first->value->convert_to_01 (0.0f));
    EXPECT_EQ (cell.label, "OCT -2");
    second->value->set_value_01_wo_um (second->value->convert_to_01 (2.0f));
    EXPECT_EQ (cell.label, "OCT -2");
    cell._observer._on_mouse_drag.emit();
    EXPECT_EQ (cell.label, "OCT +2");
}

TEST (SliderValuesDisplayer, UnboundAndMissingSlidersWriteNothing)
{
    ConnectionOwner owner;
    TextCell unbound;
    unbound.label = "label";

    SliderValuesDisplayer::show_always (&owner, &unbound, "OCT ", "");
    SliderValuesDisplayer::show_always (&owner, &unbound, [] (float) { return juce::String ("x"); });
    SliderValuesDisplayer::set_always_text (&unbound, [] (float) { return juce::String ("x"); });
    unbound._observer._on_mouse_drag.emit();
    EXPECT_EQ (unbound.label, "label");
    EXPECT_EQ (unbound.writes.load(), 0);

    SliderValuesDisplayer::show_always (&owner, nullptr, "OCT ", "");
    SliderValuesDisplayer::enable (&owner, nullptr);
    SliderValuesDisplayer::set_always_text (nullptr, [] (float) { return juce::String ("x"); });
    EXPECT_EQ (owner.num_links(), 2); // only the two drag handlers on the unbound cell
}

TEST (SliderValuesDisplayer, AnUndoUpdatesAPermanentReadOutWithoutMouseAction)
{
    test::ModelFixture model;
    const auto gain = model.registry->get_param ("master_gain");
    TextCell cell;
    cell._bound_param = gain;
    ConnectionOwner owner;
    SliderValuesDisplayer::show_always (&owner, &cell, "OUT ", " dB");
    const auto at_start = cell.label;
    EXPECT_EQ (at_start, "OUT +6.0 dB"); // the default
    model.undo_manager.clearUndoHistory();

    // A knob turn: one gesture in one undo step.
    FloatValueSyncer knob (gain->value, &model.undo_manager);
    knob.set_ranged_value_as_complete_gesture (-12.0f);
    EXPECT_EQ (cell.label, "OUT -12.0 dB");

    model.undo_manager.undo();
    EXPECT_TRUE (test::run_message_loop_until ([&] { return cell.label == at_start; })) << cell.label;
}

} // namespace slider_values_displayer_test
} // namespace tlvn
