#include "widgets/choice_widget.h"
#include "widgets/widget_keywords.h"

#include "params/param_def.h"
#include "state/ids.h"
#include "the_plugin/the_model.h"
#include "ui_kit/std_layouts.h"
#include "ui_kit/ui_kit.h"
#include "support/bound_widgets.h"
#include "support/colour_table.h"
#include "support/editor_fixture.h"
#include "support/instance_fixture.h"
#include "support/same_pixels.h"
#include "support/test_environment.h"
#include "support/virtual_display.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>
#include <vector>

namespace tlvn
{
namespace choice_widget_test
{

using Mods = juce::ModifierKeys;

/** Counts the repaints the bound value asks for. */
struct CountingChoice : ChoiceWidget
{
    using ChoiceWidget::ChoiceWidget;

    void on_value_changed (float ranged) override
    {
        ++value_changes;
        ChoiceWidget::on_value_changed (ranged);
    }

    int value_changes = 0;
};

/** A choice widget on a real instance, edits recorded by the instance's undo manager, with the
    host's record of the gestures and the widget's `changed` emissions. */
class ChoiceTest : public ::testing::Test
{
protected:
    ChoiceTest()
    {
        widget.changed.connect (&owner, [this] { ++changes; });
        undo().clearUndoHistory();
    }

    ~ChoiceTest() override { Mods::currentModifiers = {}; }

    TlvnUndoManager& undo() { return *instance.model().get_undo_manager(); }
    int undo_steps() { return undo().getUndoDescriptions().size(); }

    /** A host parameter of the instance; its gestures are kept in `heard`. */
    std::shared_ptr<PluginParam> host_param (const juce::String& id)
    {
        auto p = instance.model()._param_registry->get_param (id);
        EXPECT_NE (p, nullptr) << id;
        if (auto* host = dynamic_cast<HostParameter*> (p->value.get()))
            heard[id] = std::make_unique<test::HostGestures> (host->get_parameter());
        return p;
    }

    /** A value-tree parameter recorded by the instance's undo manager, with the given choices
        over the range 0..max (the last choice's index unless given). */
    std::shared_ptr<PluginParam> own_param (juce::StringArray choices, float max = -1.0f)
    {
        if (max < 0.0f)
            max = float (choices.size() - 1);
        auto description = ParamDef ("chw_t_mode", "MODE", "Mode").with_range (0.0f, max).with_centre (max / 2.0f).to_description();
        description.choices = choices;
        auto value = std::make_shared<ValueTreeParameter> (juce::ValueTree (ID::DYN_PARAM), description, &undo(), "Change mode");
        return std::make_shared<PluginParam> (description, value, 1);
    }

    /** Sets the index as a preset would, and for a host parameter waits until the instance's
        state holds it too, so that an undo step records it as the value before; the undo
        history starts empty. */
    void set_index (PluginParam& p, int index)
    {
        p.value->set_value_01_wo_um (p.value->convert_to_01 ((float) index));
        if (dynamic_cast<HostParameter*> (p.value.get()) == nullptr)
            return;
        const auto node = instance.model()._apvts->state.getChildWithProperty ("id", p.description.type_id);
        ASSERT_TRUE (node.isValid()) << p.description.type_id;
        ASSERT_TRUE (test::run_message_loop_until ([&] { return (float) node["value"] == (float) index; }));
        undo().clearUndoHistory();
    }

    /** A press as the framework reports it, with the buttons and keys the platform has set. */
    void press (Mods mods)
    {
        Mods::currentModifiers = mods;
        widget._observer._on_mouse_down.emit();
        Mods::currentModifiers = {};
    }

    test::Instance instance;
    CountingChoice widget { nullptr };
    test::ConnectionOwner owner;
    std::map<juce::String, std::unique_ptr<test::HostGestures>> heard;
    int changes = 0;
};

TEST_F (ChoiceTest, AClickStepsToTheNextChoiceAsOneUndoStepAndTheLastWraps)
{
    struct Case
    {
        const char* param;
        int from;
        int to;
        const char* text;
    };
    const Case cases[] = {
        { "three", 2, 0, "SINGLE" }, { "three", 0, 1, "PARALLEL" },  { "z04_Poly", 4, 0, "POLY 4" },
        { "z04_Poly", 1, 2, "POLY 12" }, { "osc_mix_mode", 1, 0, "FADE" }, { "osc_mix_mode", 0, 1, "RING" },
    };
    const auto three = own_param ({ "SINGLE", "PARALLEL", "SERIAL" });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.param) + " from " + juce::String (c.from));
        const bool is_host = juce::String (c.param) != "three";
        const auto p = is_host ? host_param (c.param) : three;
        set_index (*p, c.from);
        widget.sync_to (p, &undo());
        undo().clearUndoHistory();
        changes = 0;

        press (Mods::leftButtonModifier);
        EXPECT_EQ (widget.current_index(), c.to);
        EXPECT_EQ (widget.current_text(), c.text);
        EXPECT_EQ (undo_steps(), 1);
        EXPECT_EQ (changes, 1);
        if (is_host)
            EXPECT_EQ (heard.at (c.param)->events, (std::vector<bool> { true, false }));

        undo().undo();
        EXPECT_EQ (widget.current_index(), c.from);
    }
}

TEST_F (ChoiceTest, MenuItemsChooseTheirChoiceAsOneGestureAndActOnlyWhileTheWidgetLives)
{
    const auto poly = host_param ("z04_Poly");
    set_index (*poly, 1);
    widget.sync_to (poly, &undo());

    auto menu = widget.build_menu();
    std::vector<juce::PopupMenu::Item> items;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        items.push_back (it.getItem());
    ASSERT_EQ (items.size(), 5u);
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ (items[(size_t) i].text, poly->description.choices[i]);
        EXPECT_FALSE (items[(size_t) i].isTicked);
        EXPECT_FALSE (items[(size_t) i].isSeparator);
        EXPECT_EQ (items[(size_t) i].subMenu, nullptr);
    }

    items[3].action();
    EXPECT_EQ (widget.current_index(), 3);
    EXPECT_EQ (undo_steps(), 1);
    EXPECT_EQ (changes, 1);

    // The current choice again: a gesture that writes nothing, so no undo step.
    items[3].action();
    EXPECT_EQ (undo_steps(), 1);
    EXPECT_EQ (changes, 2);
    EXPECT_EQ (heard.at ("z04_Poly")->events, (std::vector<bool> { true, false, true, false }));

    // An action that runs after its widget went does nothing.
    auto doomed = std::make_unique<ChoiceWidget> (nullptr);
    doomed->sync_to (poly, &undo());
    auto late = doomed->build_menu();
    doomed.reset();
    for (juce::PopupMenu::MenuItemIterator it (late); it.next();)
        it.getItem().action();
    EXPECT_EQ (widget.current_index(), 3);
    EXPECT_EQ (undo_steps(), 1);
}

TEST_F (ChoiceTest, HostAutomationAndUndoOnlyRepaintAndAreNeverWrittenBack)
{
    const auto poly = host_param ("z04_Poly");
    set_index (*poly, 0);
    widget.sync_to (poly, &undo());
    // A second binding replaces the first: one delivery per change, not two.
    widget.sync_to (poly, &undo());
    undo().clearUndoHistory();

    auto& host = dynamic_cast<HostParameter&> (*poly->value).get_parameter();
    std::thread automation ([&] { host.setValueNotifyingHost (host.convertTo0to1 (3.0f)); });
    automation.join();
    ASSERT_TRUE (test::run_message_loop_until ([&] { return widget.value_changes > 0; }));
    test::run_message_loop_for (5); // a second, stale delivery would come right behind
    EXPECT_EQ (widget.value_changes, 1);
    EXPECT_EQ (widget.current_text(), "POLY 16");
    // The widget opens no edit of its own (the instance's state may still record the host's).
    EXPECT_FALSE (undo().getUndoDescriptions().contains (poly->value->_undo_name)) << undo().getUndoDescriptions().joinIntoString ("|");
    EXPECT_EQ (changes, 0);
    EXPECT_TRUE (heard.at ("z04_Poly")->events.empty());
    EXPECT_EQ (poly->value->get_ranged_value(), 3.0f);
}

TEST_F (ChoiceTest, UnboundChoicelessAndOutOfRangeValuesShowNothingAndChangeNothing)
{
    // Unbound: "???", and no press of any kind does anything.
    EXPECT_EQ (widget.current_text(), "???");
    EXPECT_EQ (widget.current_index(), -1);
    press (Mods::leftButtonModifier);
    press (Mods::rightButtonModifier);
    EXPECT_EQ (widget.build_menu().getNumItems(), 0);
    widget.sync_to (nullptr, &undo());
    EXPECT_EQ (widget.current_text(), "???");

    // No choices: empty text, a click changes nothing.
    const auto none = own_param ({}, 3.0f);
    set_index (*none, 1);
    widget.sync_to (none, &undo());
    EXPECT_EQ (widget.current_text(), "");
    press (Mods::leftButtonModifier);
    EXPECT_EQ (widget.current_index(), 1);
    EXPECT_EQ (widget.build_menu().getNumItems(), 0);

    // A value past the choices shows no text; a click still lands on a choice.
    const auto wide = own_param ({ "A", "B", "C" }, 10.0f);
    set_index (*wide, 7);
    widget.sync_to (wide, &undo());
    EXPECT_EQ (widget.current_text(), "");
    press (Mods::leftButtonModifier);
    EXPECT_EQ (widget.current_index(), 2);
    EXPECT_EQ (widget.current_text(), "C");

    EXPECT_EQ (undo_steps(), 1);
    EXPECT_EQ (changes, 1);
}

/** The colours of a painted pixel, named for the checks below. */
char colour_at (const juce::Image& image, int x, int y)
{
    const auto c = image.getPixelAt (x, y).getARGB();
    return c == 0xff00ff00u ? 'N' : c == 0xff0000ffu ? 'F' : c == 0 ? '.' : '?';
}

/** Whether any pixel of the rows y0..y1 (exclusive) shows text: the text colours have red in
    them, the dot colours and their smoothed edges none. */
bool has_text_in_rows (const juce::Image& image, int y0, int y1)
{
    for (int y = y0; y < y1; ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getRed() > 0)
                return true;
    return false;
}

juce::Image paint (ChoiceWidget& widget, int w, int h)
{
    widget.setSize (w, h);
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    widget.paint (g);
    return image;
}

/** Colours of their own: dots on N, off F; text white, or grey for a switch that is off. */
void use_test_colours (ChoiceWidget& widget)
{
    test::add_colours ("chw_t_on = ff00ff00\nchw_t_off = ff0000ff\nchw_t_text = ffffffff\nchw_t_text_off = ff808080\n");
    widget._dot_on_clr._name = "chw_t_on";
    widget._dot_off_clr._name = "chw_t_off";
    widget._text_clr._name = "chw_t_text";
    widget._text_off_clr._name = "chw_t_text_off";
}

TEST_F (ChoiceTest, TextAboveARowOfDotsOrATextSwitchColouredByItsState)
{
    use_test_colours (widget);

    // 100 px high, "dot_area_h" 0.2: text in the top 80 px, five 20 px cells of 10 px dots.
    const auto poly = host_param ("z04_Poly");
    set_index (*poly, 2);
    widget.sync_to (poly, &undo());
    auto image = paint (widget, 100, 100);
    EXPECT_TRUE (has_text_in_rows (image, 0, 80));
    EXPECT_FALSE (has_text_in_rows (image, 80, 100));
    std::string dots;
    for (int i = 0; i < 5; ++i)
    {
        dots += colour_at (image, 10 + 20 * i, 90);
        EXPECT_EQ (colour_at (image, 10 + 20 * i, 83), '.') << "dot " << i << " is 10 px high";
        EXPECT_EQ (colour_at (image, 3 + 20 * i, 90), '.') << "dot " << i << " is 10 px wide";
    }
    EXPECT_EQ (dots, "FFNFF");

    // A value outside the choices lights no dot.
    set_index (*poly, 0);
    widget._dot_area_h = 0.5f; // 50 px cells: the row of five is 250 px, centred in 300
    image = paint (widget, 300, 100);
    EXPECT_EQ (colour_at (image, 25 + 25, 75), 'N');
    EXPECT_EQ (colour_at (image, 25 + 4 * 50 + 25, 75), 'F');
    EXPECT_EQ (colour_at (image, 20, 75), '.');

    // "as_switch" on two choices: the text fills the height, coloured by the 0..1 value.
    const auto mix = host_param ("osc_mix_mode");
    widget.sync_to (mix, &undo());
    widget._dot_area_h = 0.2f;
    widget._as_switch = 1.0f;
    for (const auto [index, text_colour] : { std::pair { 1, 0xffffffffu }, std::pair { 0, 0xff808080u } })
    {
        set_index (*mix, index);
        image = paint (widget, 100, 100);
        EXPECT_TRUE (widget.is_switch_mode());
        bool saw_text_colour = false;
        int lowest = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x)
            {
                const auto c = image.getPixelAt (x, y);
                EXPECT_NE (colour_at (image, x, y), 'N');
                EXPECT_NE (colour_at (image, x, y), 'F');
                saw_text_colour = saw_text_colour || c.getARGB() == text_colour;
                if (c.getAlpha() > 0)
                    lowest = y;
            }
        EXPECT_TRUE (saw_text_colour) << index;
        EXPECT_GT (lowest, 60) << "the text is centred in the whole height";
    }

    // On three choices "as_switch" changes nothing.
    widget.sync_to (own_param ({ "SINGLE", "PARALLEL", "SERIAL" }), &undo());
    EXPECT_FALSE (widget.is_switch_mode());
    image = paint (widget, 60, 100);
    EXPECT_EQ (colour_at (image, 10, 90), 'N');
}

TEST_F (ChoiceTest, PaintDrawsTheValueTheLastDeliveryKeptNotWhatAHostThreadWroteSince)
{
    use_test_colours (widget);

    struct Case
    {
        const char* param;
        bool as_switch;
        int from;
        int to;
    };
    const Case cases[] = {
        { "z04_Poly", false, 2, 4 },
        { "osc_mix_mode", true, 0, 1 },
        { "osc_mix_mode", true, 1, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.param) + " from " + juce::String (c.from));
        const auto p = host_param (c.param);
        set_index (*p, c.from);
        widget._as_switch = c.as_switch ? 1.0f : 0.0f;
        widget.sync_to (p, &undo());
        widget.value_changes = 0;
        const auto before = paint (widget, 100, 100);

        // The parameter holds the host's value at once; the widget hears of it only when the
        // message thread announces it, and paints the old value until then.
        auto& host = dynamic_cast<HostParameter&> (*p->value).get_parameter();
        std::thread automation ([&] { host.setValueNotifyingHost (host.convertTo0to1 ((float) c.to)); });
        automation.join();
        ASSERT_EQ (p->value->get_ranged_value(), (float) c.to);
        EXPECT_EQ (widget.shown_index(), c.from);
        EXPECT_TRUE (test::same_pixels (paint (widget, 100, 100), before));

        ASSERT_TRUE (test::run_message_loop_until ([&] { return widget.value_changes > 0; }));
        EXPECT_EQ (widget.shown_index(), c.to);
        EXPECT_EQ (widget.shown_text(), p->description.choices[c.to]);
        const auto after = paint (widget, 100, 100);
        EXPECT_FALSE (test::same_pixels (after, before));

        // The same picture as a widget bound afresh to the new value.
        ChoiceWidget fresh (nullptr);
        use_test_colours (fresh);
        fresh._as_switch = widget._as_switch;
        fresh.sync_to (p, &undo());
        EXPECT_TRUE (test::same_pixels (after, paint (fresh, 100, 100)));
    }
}

TEST_F (ChoiceTest, PopupPressesOpenAMenuAtTheWidgetThatIsGoneWithIt)
{
    if (! test::has_display())
        GTEST_SKIP() << "no display";

    test::EditorFixture editor;
    ASSERT_NE (editor.open(), nullptr);
    auto* ui = editor.ui();

    // Items a thirtieth of the editor's height; without an editor the framework's own.
    for (const auto [height, item] : { std::pair { 600, 20 }, std::pair { 629, 20 }, std::pair { 630, 21 } })
    {
        ui->setSize (ui->getWidth(), height);
        ChoiceWidget in_editor (ui);
        EXPECT_EQ (in_editor.menu_options().getStandardItemHeight(), item) << height;
        EXPECT_EQ (in_editor.menu_options().getTargetComponent(), &in_editor);
    }
    EXPECT_EQ (widget.menu_options().getStandardItemHeight(), 0);

    auto window = std::make_unique<juce::Component>();
    window->setBounds (60, 60, 200, 100);
    auto choice = std::make_unique<ChoiceWidget> (ui);
    choice->setBounds (0, 0, 100, 50);
    window->addAndMakeVisible (*choice);
    window->addToDesktop (0);
    window->setVisible (true);

    const auto poly = host_param ("z04_Poly");
    set_index (*poly, 1);
    choice->sync_to (poly, &undo());
    choice->changed.connect (&owner, [this] { ++changes; });
    const int desktop_before = juce::Desktop::getInstance().getNumComponents();

    // A right press and a Ctrl press each open the menu and change nothing.
    for (const auto mods : { Mods (Mods::rightButtonModifier), Mods (Mods::leftButtonModifier | Mods::ctrlModifier) })
    {
        Mods::currentModifiers = mods;
        choice->_observer._on_mouse_down.emit();
        Mods::currentModifiers = {};
        EXPECT_GT (juce::Desktop::getInstance().getNumComponents(), desktop_before);
        EXPECT_EQ (choice->current_index(), 1);
        EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
        ASSERT_TRUE (test::run_message_loop_until (
            [&] { return juce::Desktop::getInstance().getNumComponents() == desktop_before; }));
    }
    EXPECT_EQ (undo_steps(), 0);
    EXPECT_EQ (changes, 0);

    // Deleting the widget while its menu is open closes the menu and changes nothing.
    Mods::currentModifiers = Mods::rightButtonModifier;
    choice->_observer._on_mouse_down.emit();
    Mods::currentModifiers = {};
    ASSERT_GT (juce::Desktop::getInstance().getNumComponents(), desktop_before);
    choice.reset();
    EXPECT_TRUE (test::run_message_loop_until (
        [&] { return juce::Desktop::getInstance().getNumComponents() == desktop_before; }));
    EXPECT_EQ (poly->value->get_ranged_value(), 1.0f);
    EXPECT_EQ (undo_steps(), 0);

    // A parameter without choices opens no menu.
    ChoiceWidget choiceless (ui);
    choiceless.sync_to (own_param ({}, 3.0f), &undo());
    Mods::currentModifiers = Mods::rightButtonModifier;
    choiceless._observer._on_mouse_down.emit();
    Mods::currentModifiers = {};
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), desktop_before);
    EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus());
}

TEST (ChoiceKeyword, TheLayoutScriptBuildsAChoiceWithItsKeys)
{
    LayoutReader reader (0);
    register_widget_keywords (reader);
    const juce::String script = "NL=page\n"
                                "    VL\n"
                                "        Choice = mode sync_to=\"osc_mix_mode\" dot_area_h=0.3 dot_size=0.8 text_h=0.7 "
                                "as_switch=1 zero_is_off=1 dot_on_clr=\"a\" dot_off_clr=\"b\" text_clr=\"c\" text_off_clr=\"d\"\n";
    juce::MemoryInputStream in (script.toRawUTF8(), script.getNumBytesAsUTF8(), false);
    reader._preprocess (in);

    UiKit kit ("page");
    kit.add_initial_component ("page", new V_Layout (nullptr, SizeHints()), true);
    reader.add (kit);

    auto* choice = dynamic_cast<ChoiceWidget*> (kit._try_get_as_component ("mode"));
    ASSERT_NE (choice, nullptr);
    EXPECT_EQ (choice->_sync_to, "osc_mix_mode");
    EXPECT_FLOAT_EQ (choice->_dot_area_h, 0.3f);
    EXPECT_FLOAT_EQ (choice->_dot_size, 0.8f);
    EXPECT_FLOAT_EQ (choice->_text_h, 0.7f);
    EXPECT_FLOAT_EQ (choice->_as_switch, 1.0f);
    EXPECT_FLOAT_EQ (choice->_zero_is_off, 1.0f);
    EXPECT_EQ (choice->_dot_on_clr._name + choice->_dot_off_clr._name + choice->_text_clr._name + choice->_text_off_clr._name,
               "abcd");
}

} // namespace choice_widget_test
} // namespace tlvn
