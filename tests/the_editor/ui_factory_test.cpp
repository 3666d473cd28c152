/*
 * Checks that the factory for the editor's components fills the editor with the right parts,
 * connected to the running instance, and that new parts can be made by keyword from the layout
 * script. The window tests open a real editor and read its kit, which finds built components by
 * name, and its layout reader, which maps keywords to functions that make a component. Expected
 * values sit in tables that loops compare with these two stores. One test runs a small script
 * through a reader and kit of its own, and another hides resources for a while to see how
 * components cope without their pictures. The last test needs no editor: it decodes the embedded
 * icons and samples single pixels.
 */
#include "the_editor/ui_factory.h"

#include "core/binary_image.h"
#include "core/the_vst.h"
#include "params/param_registry.h"
#include "presets/preset_collection.h"
#include "support/editor_fixture.h"
#include "support/log_capture.h"
#include "the_editor/the_ui.h"
#include "the_plugin/the_model.h"
#include "the_plugin/the_out.h"
#include "ui_kit/file_drop_layout.h"
#include "ui_kit/layout_reader.h"
#include "ui_kit/std_layouts.h"
#include "widgets/buttons/action_buttons.h"
#include "widgets/buttons/image_action_button.h"
#include "widgets/buttons/power_button.h"
#include "widgets/buttons/strip_widget.h"
#include "widgets/buttons/svg_action_button.h"
#include "widgets/buttons/text_toggle_button.h"
#include "widgets/message_lines.h"
#include "widgets/meters/level_display.h"
#include "widgets/meters/mpe_widget.h"
#include "widgets/meters/rozo_display.h"
#include "widgets/meters/rozo_pos_display.h"
#include "widgets/meters/voice_activity.h"
#include "widgets/preset_widgets/preset_list_widget.h"
#include "widgets/preset_widgets/tag_list_widget.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

namespace tlvn
{
namespace ui_factory_test
{

/** The product editor, open on the shared screen. */
class UiFactoryWindow : public ::testing::Test
{
protected:
    // Runs before the body of each window test. A skip or a fatal failure here keeps gtest from
    // running that body, so the tests can use ui without checking it for null.
    void SetUp() override
    {
        // Asked before the editor is opened, so a machine without a screen reports a skip and not
        // a failure.
        if (! test::has_display())
            GTEST_SKIP() << "no display";
        ASSERT_NE (fixture.open(), nullptr);
        ui = fixture.product();
    }

    /** The kind's factory as the editor's reader holds it. */
    std::function<juce::Component*()> factory (const juce::String& keyword) const
    {
        // The reader keeps names and functions in two arrays that match by index. An unknown
        // keyword gives -1 and so an empty function, which tests as false; the missing-icon test
        // relies on that to fall back to the code-built rows.
        const auto index = ui->_layout_reader._factory_names.indexOf (keyword);
        return index >= 0 ? ui->_layout_reader._factories[index] : nullptr;
    }

    // Holds the plugin instance and the open editor for one test. The pointer ui below only looks
    // into it and must not be deleted by a test.
    test::EditorFixture fixture;
    TheUi* ui = nullptr;
};

// One expected list is held against three things: the factory's table, the names registered in the
// kit, and the components the kit finds under those names. A new row therefore has to be added to
// the list at the same position as in the table, and the count below raised with it.
TEST_F (UiFactoryWindow, TheKitHoldsTheCodeBuiltComponentsInTableOrderAllOwnedButTheEditor)
{
    const auto& kit = ui->_uikit;
    // The order the pages and the layout script rely on: a row moved or lost shows here.
    const juce::StringArray expected {
        "plugin_ui",    "ogl_master",    "main_rows",     "tlvn_logo",    "gravok_logo",   "patch_layout",
        "patch_prev",   "patch_next",    "mpe_display",   "level_meter_L", "level_meter_R", "user_message",
        "tooltips",     "midi_strip",    "osc1_strip",    "fil_strip",    "fx1_strip",     "osc1_rozo",
        "osc1_rozo_pos", "osc1_layout",  "osc_mid_layout", "preset_notes", "exp1",          "exp2",
        "exp3",         "preset_list",   "browse_col_0",  "browse_col_1", "browse_col_2",  "browse_col_3",
        "browse_col_4", "fav_icon",      "fav_only",      "voice_indicator", "copy_to_r",  "copy_to_l",
        "wave_drag",    "clip_ind",      "mod_matrix",    "dice",         "random",        "freeze_prev",
        "freeze_next",  "fork1",
    };
    // Guards the list itself. With a comma lost between two names the compiler would join the
    // literals into one string, and the list would have 43 entries instead of 44.
    ASSERT_EQ (expected.size(), 44);
    juce::StringArray names;
    for (const auto& row : UiFactory::component_rows())
        names.add (row.name);
    // StringArray equality compares entry by entry, so two swapped rows fail as surely as a
    // missing one.
    EXPECT_EQ (names, expected);
    juce::StringArray registered;
    for (const auto& name : kit._initial_names)
        registered.add (name);
    EXPECT_EQ (registered, expected);

    // Looks for the component by address among those the kit keeps. The answer must match the
    // row's owned flag, since a component the kit keeps and one it merely knows by name differ in
    // who has to delete them.
    const auto owned = [&kit] (juce::Component* c) {
        for (const auto& held : kit._kept_components)
            if (held.get() == c)
                return true;
        return false;
    };
    for (const auto& row : UiFactory::component_rows())
    {
        auto* component = kit._try_get_as_component (row.name);
        ASSERT_NE (component, nullptr) << row.name;
        EXPECT_EQ (owned (component), row.owned) << row.name;
    }
    // This row stands for the editor itself, not for a component made for the kit, so the lookup
    // must lead back to the very object under test.
    EXPECT_EQ (kit._try_get_as_component ("plugin_ui"), ui);

    // The master layout as the editor builds it: over the whole window, timed, opaque, painted by
    // the editor's background painter, in software unless the settings ask for OpenGL.
    auto* master = fixture.master();
    ASSERT_NE (master, nullptr);
    EXPECT_EQ (master->getParentComponent(), ui);
    EXPECT_EQ (master->getBounds(), ui->getLocalBounds());
    EXPECT_TRUE (master->isTimerRunning());
    // JUCE gives timer intervals in milliseconds, so this is ten ticks a second.
    EXPECT_EQ (master->getTimerInterval(), 100);
    EXPECT_TRUE (master->isOpaque());
    EXPECT_FLOAT_EQ (master->_corner_size, 0.015f); // the shipped script's, over the default 0.02
    // The key must be known to the layout as a named float; that is how a script value such as the
    // 0.015 above can replace a default.
    EXPECT_TRUE (master->_named_floats.contains ("corner_size"));
    EXPECT_TRUE ((bool) master->_background_painter);
    EXPECT_TRUE (master->_ogl_disabled);
    EXPECT_EQ (master->_configurator._context, nullptr);
}

TEST_F (UiFactoryWindow, TheHeaderOscillatorAndPeripheryComponentsAreBuiltOverTheInstance)
{
    auto& model = fixture.instance.model();
    // Gives the plain component or null. A dynamic_cast of null is null again, so the single null
    // check after each cast below catches both a missing name and a wrong type.
    const auto get = [this] (const char* name) { return ui->_uikit._try_get_as_component (name); };

    // Image buttons: the embedded picture (the second as off and on image, decoded twice), the
    // opacities 0.8, 0.9, 1.0.
    struct ImageCase
    {
        const char* name;
        // False for the logos, whose on image must then be invalid; true for buttons that hold the
        // same picture in both states.
        bool two_images;
        int width;
        int height;
    };
    for (const auto& c : { ImageCase { "tlvn_logo", false, 600, 150 }, ImageCase { "gravok_logo", false, 600, 150 },
                           ImageCase { "patch_prev", true, 500, 500 }, ImageCase { "patch_next", true, 500, 500 },
                           ImageCase { "dice", true, 500, 500 }, ImageCase { "random", true, 500, 500 },
                           ImageCase { "freeze_prev", true, 500, 500 }, ImageCase { "freeze_next", true, 500, 500 },
                           ImageCase { "fork1", true, 500, 500 } })
    {
        auto* button = dynamic_cast<ImageActionButton*> (get (c.name));
        ASSERT_NE (button, nullptr) << c.name;
        EXPECT_EQ (button->_off_image.getWidth(), c.width) << c.name;
        EXPECT_EQ (button->_off_image.getHeight(), c.height) << c.name;
        // Checked in both directions: a button with two images must have the second, and a logo
        // must not have picked one up.
        EXPECT_EQ (button->_on_image.isValid(), c.two_images) << c.name;
        if (c.two_images)
            EXPECT_EQ (button->_on_image.getBounds(), button->_off_image.getBounds()) << c.name;
        EXPECT_FLOAT_EQ (button->_opacity_normal, 0.8f) << c.name;
        EXPECT_FLOAT_EQ (button->_opacity_over, 0.9f) << c.name;
        EXPECT_FLOAT_EQ (button->_opacity_down, 1.0f) << c.name;
    }
    for (const auto* name : { "copy_to_r", "copy_to_l", "wave_drag" })
    {
        auto* button = dynamic_cast<SvgActionButton*> (get (name));
        ASSERT_NE (button, nullptr) << name;
        EXPECT_NE (button->_icon, nullptr) << name;
    }

    // The drop zones: two of the script's kind and the oscillator's two halves.
    EXPECT_NE (dynamic_cast<FileDropLayout<V_Layout>*> (get ("main_rows")), nullptr);
    EXPECT_NE (dynamic_cast<FileDropLayout<H_Layout>*> (get ("patch_layout")), nullptr);
    EXPECT_NE (dynamic_cast<FileDropLayout<V_Layout>*> (get ("osc_mid_layout")), nullptr);
    // Unlike the drop zones above, this one is split in two, which is why it carries a numbered
    // text and text colour for each half beside the shared ones.
    auto* halves = dynamic_cast<File2DropLayout*> (get ("osc1_layout"));
    ASSERT_NE (halves, nullptr);
    EXPECT_TRUE (halves->_two_halves);
    EXPECT_EQ (halves->getTimerInterval(), 200);
    // A named string ties a script key to a member of the component. If a key is absent here, the
    // script has no such member to write to.
    for (const auto* key : { "drop_zone_clr", "text_clr_1", "text_clr_2", "text_clr", "text_1", "text_2" })
        EXPECT_TRUE (halves->_named_strings.contains (key)) << key;

    // The output: each meter reads its channel's peak, the lamp the output stage's clip state.
    auto* left = dynamic_cast<LevelDisplay*> (get ("level_meter_L"));
    auto* right = dynamic_cast<LevelDisplay*> (get ("level_meter_R"));
    ASSERT_NE (left, nullptr);
    ASSERT_NE (right, nullptr);
    // Left and right are each compared with their own channel, so a swap of the two would show
    // even though both meters exist.
    EXPECT_EQ (left->_meter, model._out->_meter_l);
    EXPECT_EQ (right->_meter, model._out->_meter_r);
    auto* lamp = dynamic_cast<ClipIndicator*> (get ("clip_ind"));
    ASSERT_NE (lamp, nullptr);
    EXPECT_EQ (lamp->getTimerInterval(), 50);
    // The lamp holds a function, not a stored value. It is called here and its answer compared
    // with what the output stage says at the same moment.
    EXPECT_EQ (lamp->_clip_state(), model._out->get_did_clip());
    for (const auto* key : { "clr0", "clr1", "clr2" })
        EXPECT_TRUE (lamp->_named_strings.contains (key)) << key;

    // The header's lines.
    auto* tips = dynamic_cast<ToolTipWidget*> (get ("tooltips"));
    ASSERT_NE (tips, nullptr);
    // Compares addresses: the widget must look at the processor's own settings and not at a copy,
    // so a later change to them is visible to it.
    EXPECT_EQ (tips->settings, &fixture.instance.processor->_settings);
    EXPECT_EQ (tips->getTimerInterval(), 100);
    auto* message = dynamic_cast<UserMessageWidget*> (get ("user_message"));
    ASSERT_NE (message, nullptr);
    // Colours are compared by their names, not by the colour they resolve to, so a changed palette
    // does not disturb this test.
    EXPECT_EQ (message->info_clr._name, "dialog_green");
    EXPECT_EQ (message->error_clr._name, "dialog_red");

    // The oscillator's picture and the voices' hands over the position parameter: one entry per
    // voice slot, none sounding before a note.
    EXPECT_NE (dynamic_cast<RozoDisplay*> (get ("osc1_rozo")), nullptr);
    auto* hands = dynamic_cast<RozoPosDisplay*> (get ("osc1_rozo_pos"));
    ASSERT_NE (hands, nullptr);
    // The same parameter object that the registry hands out, so the hands and the rest of the
    // plugin refer to one position.
    EXPECT_EQ (hands->_pos_param, model._param_registry->get_param ("osc1_pos"));
    EXPECT_EQ (hands->getTimerInterval(), 50);
    // Asserted before the call, because calling an empty std::function throws.
    ASSERT_TRUE ((bool) hands->_position_source);
    // A slot without a sounding voice reports -1. The 24 is the number of voice slots and appears
    // again for the lamps below; both have to follow if the pool's size changes.
    EXPECT_EQ (hands->_position_source(), std::vector<float> (24, -1.0f));

    // The periphery: the note keyboard and a lamp per voice of the instance's pool.
    auto* keyboard = dynamic_cast<MPEWidget*> (get ("mpe_display"));
    ASSERT_NE (keyboard, nullptr);
    for (const auto* key : { "black_key_clr", "oct_line_clr", "text_clr", "note_clr" })
        EXPECT_TRUE (keyboard->_named_strings.contains (key)) << key;
    for (const auto* key : { "c3_size", "top_header", "bot_header" })
        EXPECT_TRUE (keyboard->_named_floats.contains (key)) << key;
    auto* lamps = dynamic_cast<VoiceActivity*> (get ("voice_indicator"));
    ASSERT_NE (lamps, nullptr);
    EXPECT_EQ (lamps->get_shown_state().size(), 24u);
}

// Checks that the list asks the instance's own favourites collection and that the five tag columns
// are separate components.
TEST_F (UiFactoryWindow, TheBrowserListsAreBuiltOverTheInstancesFavourites)
{
    auto* list = component_as<PresetListWidget> (ui->_uikit._try_get_as_component ("preset_list"));
    ASSERT_NE (list, nullptr);
    auto& model = fixture.instance.model();
    const auto favourites = model._collection_group->get_collection ("FAVED");
    ASSERT_NE (favourites, nullptr);
    EXPECT_EQ (list->_favourites, favourites);

    // A preset the user marks as favourite shows its star on in the editor's list.
    const auto file = TheVST::get_user_presets_dir().getChildFile ("Starred.gravok");
    PresetInfo::Info info;
    info.name = "STARRED";
    info.file = file;
    info.universal_path = PresetLocation::as_universal_path (file);
    // The single entry becomes row 0, the index used in the three questions that follow.
    list->set_presets ({ PresetInfo (info) });
    EXPECT_FALSE (list->is_favourite (0));
    // The list is not given its presets again after this change or the removal below. The answers
    // go false, true, false only if the list looks into the collection each time it is asked.
    favourites->add (file, false);
    EXPECT_TRUE (list->is_favourite (0));
    // Besides testing the way back, this takes the entry out again, so the collection ends as it
    // was before the add.
    favourites->remove (file, false);
    EXPECT_FALSE (list->is_favourite (0));

    juce::Array<juce::Component*> columns;
    for (int i = 0; i < 5; ++i)
    {
        auto* column = component_as<TagListWidget> (ui->_uikit._try_get_as_component ("browse_col_" + juce::String (i)));
        ASSERT_NE (column, nullptr) << i;
        // Compares addresses, so one component registered under two column names would be found at
        // the second name.
        EXPECT_FALSE (columns.contains (column)) << i;
        columns.add (column);
    }
}

// Each keyword is paired with a predicate that recognises a correct component with default values.
// The table's order counts too, as it is compared with the order in which the reader's factories
// were registered.
TEST_F (UiFactoryWindow, EveryKindMakesANewComponentAtEachCallWithTheProductsDefaults)
{
    // The cast also succeeds for a PowerButton, since that passes as a toggle as well. The circle
    // and rectangle rows therefore exclude PowerButton explicitly, while the power row demands it.
    const auto is_toggle = [] (juce::Component* c) {
        auto* b = dynamic_cast<SvgToggleButton*> (c);
        return b != nullptr && b->_icon != nullptr && b->getClickingTogglesState();
    };
    // Exact float comparison works here because the defaults are stored unchanged as the same
    // float literals; a computed value would need a tolerance.
    const auto square_image = [] (juce::Component* c) {
        auto* b = dynamic_cast<ImageActionButton*> (c);
        return b != nullptr && b->_off_image.getWidth() == 500 && b->_off_image.getHeight() == 500
            && b->_opacity_normal == 0.8f && b->_opacity_over == 0.9f && b->_opacity_down == 1.0f;
    };
    struct Kind
    {
        const char* keyword;
        std::function<bool (juce::Component*)> is_right;
    };
    const Kind kinds[] {
        { "Burger",
          [] (juce::Component* c) {
              // The keys hoover_clr and hoovered_clr must lead to the same string, so a script may
              // use either spelling. The named strings give addresses, which is why the clicked
              // colour is compared with the address of its member.
              auto* b = dynamic_cast<BurgerMenuButton*> (c);
              return b != nullptr && b->_normal_clr._name == "burger_normal" && b->_hovered_clr._name == "burger_hoovered"
                  && b->_clicked_clr._name == "burger_clicked"
                  && b->_named_strings.get ("hoover_clr") == b->_named_strings.get ("hoovered_clr")
                  && b->_named_strings.get ("clicked_clr") == &b->_clicked_clr._name;
          } },
        { "CircleBtn", [&] (juce::Component* c) { return is_toggle (c) && dynamic_cast<PowerButton*> (c) == nullptr; } },
        { "RectBtn", [&] (juce::Component* c) { return is_toggle (c) && dynamic_cast<PowerButton*> (c) == nullptr; } },
        { "Power", [&] (juce::Component* c) { return is_toggle (c) && dynamic_cast<PowerButton*> (c) != nullptr; } },
        { "RoundedBtn",
          [] (juce::Component* c) {
              auto* b = dynamic_cast<RoundedTextButton*> (c);
              return b != nullptr && b->_on_text == "ON" && b->_off_text == "OFF" && b->_on_clr._name == "text_on"
                  && b->_off_clr._name == "text_off" && b->_text_clr._name == "text_normal";
          } },
        { "ModStrip",
          [] (juce::Component* c) {
              // The strip forwards plus_clr to the off colour of its child button, so a key
              // written on the strip line ends up in the button. Dragging is a float used as a
              // flag, 1 for on, which lets it be set through the same named floats as the size.
              auto* s = dynamic_cast<StripWidget*> (c);
              return s != nullptr && s->_plus_size == 0.2f && s->_allow_drag == 1.0f
                  && s->_named_floats.get ("plus_size") == &s->_plus_size
                  && s->_named_strings.get ("plus_clr") == &s->get_plus_button()._off_clr._name
                  && s->get_plus_button()._off_clr._name == "symb_off"
                  && s->get_plus_button().get_tooltip() == "Click to add a modulation source."
                  && s->get_plus_button().getParentComponent() == s && ! s->isTimerRunning();
          } },
        { "RemoveBtn", [] (juce::Component* c) { return dynamic_cast<RemoveActionButton*> (c) != nullptr; } },
        { "Freeze", square_image },
        { "Gear", square_image },
    };

    // Taken from the table above, so a kind added to the factory without a predicate here makes
    // the comparison below fail.
    juce::StringArray keywords;
    for (const auto& kind : kinds)
        keywords.add (kind.keyword);
    juce::StringArray registered;
    for (const auto& name : ui->_layout_reader._factory_names)
        registered.add (name);
    EXPECT_EQ (registered, keywords) << "registered in this order";

    for (const auto& kind : kinds)
    {
        const auto make = factory (kind.keyword);
        ASSERT_TRUE ((bool) make) << kind.keyword;
        // The factory returns a raw pointer and leaves deletion to the caller, here the
        // unique_ptr. Both components stay alive side by side; if the first were already gone, the
        // second could be given the same address and the difference would prove nothing.
        std::unique_ptr<juce::Component> first (make());
        std::unique_ptr<juce::Component> second (make());
        ASSERT_NE (first, nullptr) << kind.keyword;
        EXPECT_NE (first, second) << kind.keyword;
        EXPECT_TRUE (kind.is_right (first.get())) << kind.keyword;
        EXPECT_TRUE (kind.is_right (second.get())) << kind.keyword;
        // Reaches the layout side of the component, where the editor it belongs to is stored. Both
        // the conversion and the stored editor are needed for a component that a layout is to
        // place.
        auto* element = Layoutable::as_element (first.get());
        ASSERT_NE (element, nullptr) << kind.keyword;
        EXPECT_EQ (element->_plugin_ui, ui) << kind.keyword;
    }
}

// Runs a script through a reader and kit made for this test, so the editor's own components are
// not touched. Repeated kinds with different keys show that an override stays with the line that
// carries it.
TEST_F (UiFactoryWindow, TheScriptsKeysOverrideTheDefaultsOfEachSeparateComponent)
{
    LayoutReader reader (ui, 0);
    // A reader made by hand starts without the product's kinds; they have to be registered before
    // the script's components are built.
    UiFactory::add_factories (reader, ui);
    // Each literal ends in a newline, so the joined text has one element per line, nested by
    // indentation. The name in the first line is the one under which the kit gets its V_Layout
    // below, and the two must stay equal.
    const juce::String script = "NL=kinds\n"
                                "    VL\n"
                                "        Power = p1\n"
                                "        Power = p2\n"
                                "        Burger = b1 hoover_clr=\"x\"\n"
                                "        Burger = b2 hoovered_clr=\"y\"\n"
                                "        Burger = b3 hoovered_clr=\"y\" hoover_clr=\"x\"\n"
                                "        ModStrip = plain\n"
                                "        ModStrip = product plus_size=0.9 plus_T=0 plus_clr=\"acc_2\" allow_drag=0\n"
                                "        Gear = gear opacity_normal=0.5\n";
    // The false means the stream does not copy the text but reads it in place, so script must stay
    // alive and unchanged while the stream is used. The length is in UTF-8 bytes, not characters.
    juce::MemoryInputStream in (script.toRawUTF8(), script.getNumBytesAsUTF8(), false);
    reader._preprocess (in);
    UiKit kit ("kinds");
    kit.add_initial_component ("kinds", new V_Layout (ui, SizeHints()), true);
    reader.add (kit);

    auto* p1 = kit.get_as<PowerButton> ("p1");
    auto* p2 = kit.get_as<PowerButton> ("p2");
    ASSERT_NE (p1, nullptr);
    EXPECT_NE (p1, p2);

    struct BurgerCase
    {
        const char* name;
        const char* hovered;
    };
    // b1 uses one spelling of the key, b2 the other, and b3 both: there hoovered_clr="y" stands
    // first and hoover_clr="x" second, and the result is x.
    for (const auto& c : { BurgerCase { "b1", "x" }, BurgerCase { "b2", "y" }, BurgerCase { "b3", "x" } })
    {
        auto* burger = kit.get_as<BurgerMenuButton> (c.name);
        ASSERT_NE (burger, nullptr) << c.name;
        EXPECT_EQ (burger->_hovered_clr._name, c.hovered) << c.name;
        EXPECT_EQ (burger->_normal_clr._name, "burger_normal") << c.name;
    }

    // The strip without keys is the control: it must still show 0.2 and 1 although the strip on
    // the next line sets 0.9 and 0.
    auto* plain = kit.get_as<StripWidget> ("plain");
    auto* product = kit.get_as<StripWidget> ("product");
    ASSERT_NE (plain, nullptr);
    ASSERT_NE (product, nullptr);
    EXPECT_FLOAT_EQ (plain->_plus_size, 0.2f);
    EXPECT_FLOAT_EQ (plain->_allow_drag, 1.0f);
    EXPECT_FLOAT_EQ (product->_plus_size, 0.9f);
    // The key plus_T=0 goes past the strip into the layout hints of its plus button, just as
    // plus_clr does for the colour.
    EXPECT_FLOAT_EQ (product->get_plus_button()._hints.T, 0.0f);
    EXPECT_EQ (product->get_plus_button()._off_clr._name, "acc_2");
    EXPECT_FLOAT_EQ (product->_allow_drag, 0.0f);

    auto* gear = kit.get_as<ImageActionButton> ("gear");
    ASSERT_NE (gear, nullptr);
    EXPECT_FLOAT_EQ (gear->_opacity_normal, 0.5f);
    // Only opacity_normal was given, so the other opacity keeps its default: setting one key must
    // not reset its neighbours.
    EXPECT_FLOAT_EQ (gear->_opacity_over, 0.9f);
}

/** The product's resources without the named ones. */
struct HiddenResources
{
    // The lookup in force is read first and the two statics are filled next, before the new lookup
    // is installed, because lookup needs both from its first call. Only one object may exist at a
    // time: a second would record lookup itself as the previous one, and a name that is not hidden
    // would then call it without end.
    explicit HiddenResources (juce::StringArray hidden)
        : _previous (BinaryResources::get_lookup())
    {
        names() = std::move (hidden);
        previous() = _previous;
        BinaryResources::set_lookup (&lookup);
    }

    // Puts back the lookup that was in force, also when a failed assertion leaves the test early.
    ~HiddenResources() { BinaryResources::set_lookup (_previous); }

    // A hidden name answers as an absent resource, null with size 0; other names go on to the
    // earlier lookup. It is static and has no object to read from, so the names and that earlier
    // lookup live in statics.
    static const char* lookup (const char* name, int& size)
    {
        if (names().contains (name))
            return (size = 0, nullptr);
        return previous() (name, size);
    }

    // Returned by reference so that the constructor can replace the list in place.
    static juce::StringArray& names()
    {
        static juce::StringArray hidden;
        return hidden;
    }

    static BinaryResources::Lookup& previous()
    {
        static BinaryResources::Lookup lookup = nullptr;
        return lookup;
    }

    BinaryResources::Lookup _previous;
};

// Each case hides one resource, makes one new component, and expects the exact log line, an empty
// picture, and a component that can still be painted and clicked.
TEST_F (UiFactoryWindow, AMissingIconOrImageIsLoggedAndLeavesAWorkingComponentWithoutIt)
{
    struct Case
    {
        // Either a keyword of the layout reader or the name of a code-built row; make below tries
        // them in that order.
        const char* keyword;
        const char* resource;
        const char* logged;
    };
    const Case cases[] {
        { "CircleBtn", "circle_svg", "Can't access binary svg 'circle_svg'" },
        { "RectBtn", "rect_svg", "Can't access binary svg 'rect_svg'" },
        { "Power", "power_svg", "Can't access binary svg 'power_svg'" },
        { "Freeze", "freeze_png", "Can't access binary image 'freeze_png'" },
        { "Gear", "gear_png", "Can't access binary image 'gear_png'" },
        // Code-built components by their names in the kit.
        { "tlvn_logo", "tlvn_logo_png", "Can't access binary image 'tlvn_logo_png'" },
        { "patch_prev", "prev_png", "Can't access binary image 'prev_png'" },
        { "fork1", "fork_png", "Can't access binary image 'fork_png'" },
        { "dice", "dice_png", "Can't access binary image 'dice_png'" },
        { "wave_drag", "wave_drag_svg", "Can't access binary svg 'wave_drag_svg'" },
        { "copy_to_r", "back_svg", "Can't access binary svg 'back_svg'" },
        { "fav_icon", "fav_on_svg", "Can't access binary svg 'fav_on_svg'" },
    };
    // A new component of the kind, or of the code-built row of that name.
    const auto make = [this] (const juce::String& name) -> juce::Component* {
        if (auto kind = factory (name))
            return kind();
        for (const auto& row : UiFactory::component_rows())
            if (name == row.name)
                return row.make (*ui);
        return nullptr;
    };
    for (const auto& c : cases)
    {
        // Must come before the component is made. Locals go in reverse order, so the component is
        // deleted first and the resource stays hidden while it paints; the next round then starts
        // with the usual lookup back in place.
        HiddenResources hidden ({ c.resource });
        TheLog::log_static_error (juce::String ("before ") + c.keyword);
        test::LogCapture log;
        std::unique_ptr<juce::Component> component (make (c.keyword));
        ASSERT_NE (component, nullptr) << c.keyword;
        EXPECT_TRUE (log.static_errors().contains (c.logged)) << c.keyword;
        // The casts choose the check that fits the component's type. One that is neither of the
        // two is still held to the log line, the painting and, if it is a button, the click.
        if (auto* svg = dynamic_cast<SvgActionButton*> (component.get()))
            EXPECT_EQ (svg->_icon, nullptr) << c.keyword;
        if (auto* image = dynamic_cast<ImageActionButton*> (component.get()))
            EXPECT_FALSE (image->_off_image.isValid()) << c.keyword;

        // It lays out, paints and takes a click like any other.
        component->setBounds (0, 0, 40, 40);
        // Painting into an image runs the component's paint code without putting it in a window.
        juce::Image canvas (juce::Image::ARGB, 40, 40, true);
        juce::Graphics g (canvas);
        component->paintEntireComponent (g, false);
        // JUCE only posts a message for triggerClick. The click is handled when the message loop
        // runs just below, which has to happen before the component is deleted at the end of the
        // round.
        if (auto* button = dynamic_cast<juce::Button*> (component.get()))
            button->triggerClick();
        test::run_message_loop_for (5);
    }
}

// Shapes are checked by a few telling pixels and not by whole reference images. In the circle, (3,
// 50) lies 47 from the middle and must be filled, while the corner (2, 2) lies about 68 away and
// must be clear.
TEST (EditorIcons, TheEmbeddedIconsAreWhiteShapesOnTransparency)
{
    struct Case
    {
        const char* name;
        int size; // drawn at this many pixels square
        // Points that must be fully opaque white. Keep them away from edges, where smoothing gives
        // partly transparent pixels that satisfy neither this list nor the other. An empty list,
        // as the rectangle has for its clear points, checks nothing.
        std::vector<juce::Point<int>> white;
        std::vector<juce::Point<int>> clear;
    };
    const Case cases[] {
        { "circle_svg", 100, { { 50, 50 }, { 3, 50 }, { 50, 96 } }, { { 2, 2 }, { 97, 97 } } },
        { "rect_svg", 100, { { 50, 50 }, { 1, 1 }, { 98, 98 } }, {} },
        { "power_svg", 100, { { 50, 50 }, { 50, 8 }, { 92, 50 } }, { { 50, 22 }, { 2, 2 } } },
        // A filled star and the same star as an outline: empty inside.
        { "fav_on_svg", 100, { { 50, 50 }, { 50, 12 }, { 24, 38 } }, { { 50, 85 }, { 2, 2 } } },
        { "fav_off_svg", 100, { { 24, 38 } }, { { 50, 52 }, { 50, 85 }, { 2, 2 } } },
        { "freeze_png", 500, { { 250, 250 }, { 250, 60 }, { 250, 440 } }, { { 10, 10 }, { 250, 5 } } },
        { "gear_png", 500, { { 250, 100 }, { 420, 250 } }, { { 250, 250 }, { 5, 5 } } },
        // Arrows: the head at the side they point to, the shaft behind it.
        { "back_svg", 100, { { 12, 50 }, { 80, 50 } }, { { 90, 20 }, { 2, 2 } } },
        { "next_svg", 100, { { 88, 50 }, { 20, 50 } }, { { 10, 20 }, { 98, 98 } } },
        // A wave above an arrow pointing down.
        { "wave_drag_svg", 100, { { 50, 66 }, { 50, 90 } }, { { 10, 90 }, { 90, 60 } } },
        // A die showing five: its face, the middle pip and a corner pip cut out.
        { "dice_png", 500, { { 250, 100 }, { 100, 250 } }, { { 250, 250 }, { 130, 130 }, { 10, 10 } } },
        { "random_png", 500, { { 210, 250 }, { 440, 120 }, { 440, 380 } }, { { 250, 80 }, { 5, 5 } } },
        // Two prongs joined below, over a handle.
        { "fork_png", 500, { { 170, 100 }, { 330, 100 }, { 250, 400 } }, { { 250, 100 }, { 5, 5 } } },
    };

    for (const auto& c : cases)
    {
        // Starts fully transparent, so a pixel the icon does not draw keeps alpha 0.
        juce::Image image (juce::Image::ARGB, c.size, c.size, true);
        if (juce::String (c.name).endsWith ("_svg"))
        {
            const auto icon = BinarySvg::create (c.name);
            ASSERT_NE (icon, nullptr) << c.name;
            juce::Graphics g (image);
            // With a canvas of 100 pixels for 100 units, the sample points in the table are the
            // icon's own coordinates.
            icon->draw (g, 1.0f); // in the icon's own view, 100 units square
        }
        else
        {
            image = BinaryImage::create (c.name);
            ASSERT_TRUE (image.isValid()) << c.name;
            // The points are given for this size, so with another size they would fall on
            // different parts of the shape.
            ASSERT_EQ (image.getWidth(), c.size) << c.name;
            ASSERT_EQ (image.getHeight(), c.size) << c.name;
        }
        for (const auto p : c.white)
            EXPECT_EQ (image.getPixelAt (p.x, p.y).getARGB(), 0xFFFFFFFFu) << c.name << " at " << p.toString();
        // Only alpha is compared, as the colour stored in an invisible pixel does not matter.
        for (const auto p : c.clear)
            EXPECT_EQ (image.getPixelAt (p.x, p.y).getAlpha(), 0) << c.name << " at " << p.toString();
    }

    // The name logos: white lettering across the middle of a clear 4:1 picture.
    for (const auto* name : { "tlvn_logo_png", "gravok_logo_png" })
    {
        const auto image = BinaryImage::create (name);
        ASSERT_EQ (image.getWidth(), 600) << name;
        ASSERT_EQ (image.getHeight(), 150) << name;
        int white = 0;
        for (int x = 0; x < 600; ++x)
        {
            EXPECT_EQ (image.getPixelAt (x, 2).getAlpha(), 0) << name << " at " << x;
            EXPECT_EQ (image.getPixelAt (x, 147).getAlpha(), 0) << name << " at " << x;
            // Samples y = 30, 33 and so on to 117, which is 30 points in each of 600 columns or
            // 18000 in all. More than 600 white ones means over one per column on average: enough
            // to show there is lettering, without fixing its shape.
            for (int y = 30; y < 120; y += 3)
                white += image.getPixelAt (x, y).getARGB() == 0xFFFFFFFFu ? 1 : 0;
        }
        EXPECT_GT (white, 600) << name;
    }
}

} // namespace ui_factory_test
} // namespace tlvn
