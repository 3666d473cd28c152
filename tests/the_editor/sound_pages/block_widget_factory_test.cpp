// The block side of a module strip: the plus menu a strip offers (one entry per block type, in
// categories and columns) and the panels the factory builds for the strip's blocks, on the
// product's layout script in a real editor.

#include "blocks/block_chain.h"
#include "blocks/block_strip_state.h"
#include "blocks/the_blocks.h"
#include "core/the_log.h"
#include "support/block_menus.h"
#include "support/editor_fixture.h"
#include "support/log_capture.h"
#include "support/test_blocks.h"
#include "the_editor/sound_pages/block_panel_hooks.h"
#include "the_editor/sound_pages/block_widget.h"
#include "the_editor/sound_pages/block_widget_factory.h"
#include "the_editor/the_ui.h"
#include "the_plugin/the_model.h"
#include "the_plugin/the_synth.h"
#include "ui_kit/layout_reader.h"
#include "widgets/buttons/svg_action_button.h"
#include "widgets/choice_widget.h"
#include "widgets/labeled_slider.h"
#include "widgets/text_label.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace tlvn
{
namespace block_widget_factory_test
{

using test::PassBlock;

// Writes a menu as one line to compare: [X] is a header, (X) a greyed-out entry, - a separator and
// | a column break.
juce::String describe (const juce::PopupMenu& menu)
{
    return test::describe_menu (menu, " ");
}

// Callers keep the menu in a local variable while they use the result, and test for null where the
// entry might be missing.
const juce::PopupMenu::Item* find_item (const juce::PopupMenu& menu, const juce::String& text)
{
    return test::find_menu_item (menu, text);
}

/** A pass-through type: `count` instances named `name`, short name `short_name`. */
struct TypeSpec
{
    // The specs are filled by position, as in { "TA", "A", 2 }, so the order of these fields
    // matters.
    juce::String type_id;
    juce::String name;
    // With more than one instance the ids get a number, TA_1 and TA_2; a single instance keeps the
    // bare id, TB.
    int count = 1;
    int sort_order = 0;
    juce::String short_name = {};
    juce::Array<ParamDef> table = PassBlock::get_float_param_defs();
    // Names the parameters of `table` that are not floats; a panel shows them as switches instead
    // of dials.
    juce::StringArray non_float = {};
};

// The type joins the category that `def._current_category` holds at the time of the call, so the
// category has to be set first.
void add_type (BlockChainDef& def, const TypeSpec& t)
{
    const auto short_name = t.short_name.isNotEmpty() ? t.short_name : t.name;
    // The description is built from the name, not the id: "TRI" gives "The TRI test block.", which
    // a panel test expects as tooltip.
    def.add_block_type ({ t.name, short_name, t.type_id, "The " + t.name + " test block.", t.non_float, {} }, t.table,
                        t.count, {}, BlockNumbering::numbered, t.sort_order, test::make_pass_block);
}

/** A chain "fx1" of the test's own types; `fill` sets the categories and adds the types. Type
    ids must not be the product's: the definitions join the process's parameter catalogue. */
std::shared_ptr<BlockChainDef> make_def (const std::function<void (BlockChainDef&)>& fill)
{
    auto def = std::make_shared<BlockChainDef> ("FX1", "fx1", "Fx 1", true, true);
    fill (*def);
    // Has to follow `fill`, because until then the definition has no types whose parameters could
    // be added.
    def->add_all_param_defs();
    return def;
}

//==============================================================================
TEST (PlusMenu, EveryTypeOnceAtItsFirstInstanceBoundToItsFirstFreeOneOrGreyedWhenUsedUp)
{
    test::StripFixture f { make_def ([] (BlockChainDef& def) {
        def._current_category = "FX";
        add_type (def, { "TA", "A", 2 });
        add_type (def, { "TB", "B", 1 });
        add_type (def, { "TC", "C", 1 });
    }) };
    BlockWidgetFactory factory (f.chain);

    // Menu entries keep the callback, which writes to these two variables by reference, so both
    // are declared before the menus that use it.
    juce::String chosen;
    VoiceBlock* handed = nullptr;
    const auto on_choice = [&] (BlockBase identity, std::shared_ptr<VoiceBlock> block) {
        chosen = identity._iid;
        // Keeps the bare address, just to compare it with the pooled block.
        handed = block.get();
    };

    // A has two instances but is listed once.
    EXPECT_EQ (describe (factory.create_plus_menu (on_choice)), "[FX] A B C");

    // TA_1 leaves A with a free instance, so its entry stays enabled; TC was the only instance of
    // C, so C is greyed out.
    f.append ("TA_1");
    f.append ("TC");
    const auto menu = factory.create_plus_menu (on_choice);
    EXPECT_EQ (describe (menu), "[FX] A B (C)");

    // Entries carry ids a menu can report (the framework ignores id 0), all different.
    juce::Array<int> ids;
    // Headers are left out, as nobody can choose them; the greyed-out C is included and needs an
    // id of its own too.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (! it.getItem().isSectionHeader)
        {
            EXPECT_NE (it.getItem().itemID, 0) << it.getItem().text;
            EXPECT_FALSE (ids.contains (it.getItem().itemID));
            ids.add (it.getItem().itemID);
        }

    // A's entry stands for its second instance now; the exhausted C has no action.
    ASSERT_NE (find_item (menu, "A"), nullptr);
    // Calling the action directly does what choosing the entry would do, without showing the menu.
    find_item (menu, "A")->action();
    EXPECT_EQ (chosen, "TA_2");
    EXPECT_EQ (handed, f.chain->find_pooled_block ("TA_2").get());
    find_item (menu, "B")->action();
    EXPECT_EQ (chosen, "TB");
    EXPECT_EQ (find_item (menu, "C")->action, nullptr);

    f.append ("TA_2");
    EXPECT_EQ (describe (factory.create_plus_menu (on_choice)), "[FX] (A) B (C)");

    // The ids may start elsewhere, so a submenu's entries differ from its parent's.
    const auto numbered = factory.create_plus_menu (on_choice, 1000);
    juce::PopupMenu::MenuItemIterator first (numbered);
    // The first step lands on the [FX] header, the second on A, which is greyed out by now and
    // still takes the first id.
    ASSERT_TRUE (first.next() && first.next());
    EXPECT_EQ (first.getItem().itemID, 1000);

    // A definition without types gives a menu with no items at all, not even a header.
    test::StripFixture empty { make_def ([] (BlockChainDef&) {}) };
    EXPECT_EQ (BlockWidgetFactory (empty.chain).create_plus_menu (on_choice).getNumItems(), 0);
}

TEST (PlusMenu, CategoriesGiveHeadersOrSeparatorsAndALongColumnBreaksBeforeTheNextCategory)
{
    test::StripFixture f { make_def ([] (BlockChainDef& def) {
        // An empty category gives neither header nor separator, a name with a leading "-" gives a
        // separator without text, and any other name used here gives a header. The callback may be
        // empty since no entry is triggered.
        def._current_category = {};
        add_type (def, { "TX", "X" });
        def._current_category = "-tools";
        add_type (def, { "TY", "Y" });
        def._current_category = "LAST";
        add_type (def, { "TZ", "Z" });
    }) };
    EXPECT_EQ (describe (BlockWidgetFactory (f.chain).create_plus_menu ({})), "X - Y [LAST] Z");

    // A header and a separator count two lines, an enabled entry one, a greyed-out one none.
    struct Case
    {
        int types_in_first;
        bool first_used_up;
        bool breaks;
    };
    // The first two cases sit on either side of the limit: 2 + 10 = 12 lines still fit, 2 + 11 =
    // 13 make the next category start a new column. In the last case the 14 used-up types add
    // nothing to the header's 2.
    const Case cases[] = {
        { 10, false, false }, // 12 lines
        { 11, false, true },  // 13 lines
        { 14, false, true },  // 16 lines
        { 14, true, false },  // 2 lines: only the header counts
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.types_in_first) + (c.first_used_up ? " used up" : ""));
        test::StripFixture chain { make_def ([&c] (BlockChainDef& def) {
            def._current_category = "ONE";
            // The ids carry the case's number of types, Col10T0 or Col11T0, because the
            // definitions share one parameter catalogue. The two cases with 14 types repeat the
            // same ids with the same parameters.
            for (int i = 0; i < c.types_in_first; ++i)
                add_type (def, { "Col" + juce::String (c.types_in_first) + "T" + juce::String (i),
                                 "N" + juce::String (i) });
            def._current_category = "TWO";
            add_type (def, { "ColLast" + juce::String (c.types_in_first), "LAST" });
        }) };
        // Each type has a single instance, so appending it once uses it up.
        if (c.first_used_up)
            for (int i = 0; i < c.types_in_first; ++i)
                chain.append ("Col" + juce::String (c.types_in_first) + "T" + juce::String (i));

        const auto text = describe (BlockWidgetFactory (chain.chain).create_plus_menu ({}));
        EXPECT_EQ (text.contains ("| [TWO]"), c.breaks) << text;
        // The bar stands two characters before "[TWO]", itself and a space. As indexOf() finds the
        // first bar, this also proves that the long category is not split in its middle, not even
        // with 14 entries.
        EXPECT_EQ (text.indexOf ("|"), c.breaks ? text.indexOf ("[TWO]") - 2 : -1) << text;
    }
}

TEST (PlusMenu, TheProductChainsListTheirTypesInCategoriesAndColumns)
{
    struct Case
    {
        const char* chain;
        // Builds one chain definition in the given TheBlocks and returns it, so each case defines
        // just the chain it checks.
        std::function<std::shared_ptr<BlockChainDef> (TheBlocks&)> define;
        const char* menu;
    };
    // The expected texts fix the order of categories and entries as well as the place of the
    // break. In fx1 the first two categories come to at most 10 lines, so the break waits until
    // [MOD FX] has filled the column past 12.
    const Case cases[] = {
        { "osc1",
          [] (TheBlocks& b) {
              b.define_osc_bc (1);
              return b._osc1_def;
          },
          "[MODULATION] FM ORBIT AM RM [FILTER] COMB RESONATOR [DISTORT] ASYM CRUSH SATURATOR | [GENERATION] WAVE "
          "[EFFECT] SWEET E-60 CHORUS [UTILITY] GAIN EQ SMART EQ MBC TRANS" },
        { "fil",
          [] (TheBlocks& b) {
              b.define_filter_bc();
              return b._fil_def;
          },
          "[FILTER] LOWPASS MULTI MODE FILTER COMB RESONATOR [MODULATION] ORBIT AM RM [DISTORT] ASYM CRUSH SATURATOR | "
          "[EFFECT] SWEET E-60 CHORUS [OTHER] GAIN EQ SMART EQ MBC" },
        { "fx1",
          [] (TheBlocks& b) {
              b.define_fx_bc (1);
              return b._fx1_def;
          },
          "[REVERBS] SHIMMER CLOUDS REVERB [DELAYS] GRAINS DELAY LOOPHOLE [MOD FX] PHASER CHORUS SWEET E-60 CHORUS | "
          "[OTHER] GAIN MBC EQ SMART EQ" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.chain);
        // Declared before the fixture, so the blocks outlive the chain made from their definition.
        TheBlocks blocks;
        test::StripFixture f { c.define (blocks) };
        EXPECT_EQ (describe (BlockWidgetFactory (f.chain).create_plus_menu ({})), c.menu);
    }
}

TEST (BlockPanelNames, TheLabelShowsTheNumberFromTheFourthInstanceOn)
{
    struct Case
    {
        int instance;
        const char* display;
        const char* label;
    };
    // The two functions start numbering at different instances: display_name() at 2, label_text()
    // at 4. Instance 3 is therefore "DELAY 3" in one and "DELAY" in the other, while 0 and 1 have
    // no number in either.
    const Case cases[] = {
        { 0, "DELAY", "DELAY" },   { 1, "DELAY", "DELAY" },     { 2, "DELAY 2", "DELAY" },
        { 3, "DELAY 3", "DELAY" }, { 4, "DELAY 4", "DELAY 4" },
    };
    for (const auto& c : cases)
    {
        BlockBase block;
        // Mixed case on purpose, since both functions are expected to return capitals.
        block._short_name = "Delay";
        block._instance = c.instance;
        EXPECT_EQ (BlockWidgetFactory::display_name (block), c.display) << c.instance;
        EXPECT_EQ (BlockWidgetFactory::label_text (block), c.label) << c.instance;
    }
}

//==============================================================================
/** The product editor of a real instance with the product's layout script, and test chains of
    the test's own block types whose panels the factory builds for that editor. */
class BlockPanelWindow : public ::testing::Test
{
protected:
    // A skip or a failed assertion in SetUp() keeps the test body from running, so the tests can
    // rely on an open editor.
    void SetUp() override
    {
        if (! test::has_display())
            GTEST_SKIP() << "no display";
        ASSERT_NE (editor.open(), nullptr);
    }

    TheModel& model() { return editor.instance.model(); }
    // Asked for anew at each use, because a test may close the editor and open another.
    PluginUi* ui() { return editor.ui(); }

    /** The panel of the pooled block `iid` of the strip's chain. */
    static std::unique_ptr<BlockWidget> panel_of (PluginUi* ui, const std::shared_ptr<BlockChain>& chain,
                                                  const juce::String& iid)
    {
        // The block comes from the pool, so it need not stand in the strip; most tests here build
        // a panel without appending anything.
        auto block = chain->find_pooled_block (iid);
        // An ASSERT cannot be used in a function that returns a value, hence the EXPECT followed
        // by a null result.
        EXPECT_NE (block, nullptr) << iid;
        return block != nullptr ? BlockWidgetFactory (chain).create_new_component (ui, block->to_value_tree())
                                : nullptr;
    }

    template <typename T>
    static T* element (BlockWidget& panel, const juce::String& name)
    {
        // Looks in the panel's own kit, not the editor's, so equal names such as "p_0" in
        // different panels do not clash. Callers check for null where the element may be missing.
        return component_as<T> (panel._kit._try_get_as_component (name));
    }

    /** Every text setting of the elements in the panel, as "element.key=value". */
    static juce::StringArray text_settings (juce::Component& root)
    {
        juce::StringArray found;
        // A std::function, because a lambda cannot call itself by name. A component that is no
        // layout element adds nothing itself, but its children are still visited.
        std::function<void (juce::Component&)> walk = [&] (juce::Component& c) {
            if (auto* e = Layoutable::as_element (&c))
                e->_named_strings.for_each ([&] (const juce::String& key, juce::String* value) {
                    // Empty settings are left out, so the list has just the texts that carry a
                    // value.
                    if (value->isNotEmpty())
                        found.add (e->_name + "." + key + "=" + *value);
                });
            for (auto* child : c.getChildren())
                walk (*child);
        };
        walk (root);
        return found;
    }

    /** The process-wide error lines that `action` wrote, and the layout reader's reports. A line
        of its own goes first, since the log folds a line that repeats the one before. */
    static juce::StringArray static_errors_of (const std::function<void()>& action)
    {
        // The random id makes this line differ from any before it, so the first error of `action`
        // cannot be folded into an older equal one. It is written before the capture starts and so
        // stays out of the result.
        TheLog::log_static_msg ("probe " + juce::Uuid().toString());
        test::LogCapture capture;
        action();
        // Missing colours are not counted as errors here; the layout reader's reports are picked
        // out of the captured texts by their wording.
        auto errors = capture.static_errors_but_missing_colours();
        for (const auto& text : capture.texts())
            if (text.contains ("while parsing"))
                errors.add (text);
        return errors;
    }

    test::EditorFixture editor;
};

TEST_F (BlockPanelWindow, AGenericPanelBindsItsDialsSwitchesAndOnSwitchAndHidesUnusedSwitchPlaces)
{
    // Three float parameters and one switch, no layout of its own.
    const juce::Array<ParamDef> table { ParamDef ("Low", "LOW", "Low"), ParamDef ("Mid", "MID", "Mid"),
                                        ParamDef ("High", "HIGH", "High"), ParamDef ("Mode", "MODE", "Mode") };
    test::StripFixture f { make_def ([&] (BlockChainDef& def) {
        // Naming "Mode" as non-float splits the table into three dials and one switch.
        add_type (def, { "Tri", "TRI", 1, 0, "Tri", table, { "Mode" } });
    }) };
    auto panel = panel_of (ui(), f.chain, "Tri");
    ASSERT_NE (panel, nullptr);
    auto& block = *f.chain->find_pooled_block ("Tri");
    // The layout id depends on the float count, and the index 3 used further down is valid only
    // with both counts right.
    ASSERT_EQ (block._num_float_params, 3);
    ASSERT_EQ (block._num_other_params, 1);

    // Without a layout of its own the type falls back to the generic one for its number of dials:
    // three floats give "GenericBlockWidget_3".
    EXPECT_EQ (panel->_layout_id, "GenericBlockWidget_3");
    EXPECT_EQ (panel->_kit.get_name(), "GenericBlockWidget_3");
    // The panel itself is registered in its kit as the root element, under the name of the layout.
    EXPECT_EQ (panel->_kit._try_get_as_component ("GenericBlockWidget_3"), panel.get());
    EXPECT_EQ (panel->_uix.get_uikit(), &panel->_kit);
    EXPECT_EQ (panel->_block.get(), &block);
    EXPECT_TRUE (panel->isTimerRunning());

    for (int k = 0; k < 3; ++k)
    {
        auto* dial = element<LabeledSlider> (*panel, "p_" + juce::String (k));
        ASSERT_NE (dial, nullptr) << k;
        // Dial "p_k" belongs to parameter k. The switches follow the floats in the same array, so
        // "s_0" is bound to index 3.
        EXPECT_EQ (dial->_bound_param, block._params[(size_t) k]) << k;
    }
    auto* mode = element<ChoiceWidget> (*panel, "s_0");
    ASSERT_NE (mode, nullptr);
    EXPECT_EQ (mode->_param, block._params[3]);
    EXPECT_TRUE (mode->isVisible());
    // The generic layout offers more switch places than this type needs; the spare ones must exist
    // and be hidden.
    for (const juce::String unused : { "s_1", "s_2" })
    {
        ASSERT_NE (element<juce::Component> (*panel, unused), nullptr) << unused;
        EXPECT_FALSE (element<juce::Component> (*panel, unused)->isVisible()) << unused;
    }

    auto* on_switch = element<SvgActionButton> (*panel, "is_on");
    ASSERT_NE (on_switch, nullptr);
    EXPECT_EQ (on_switch->_param, block._on_param);

    auto* name = element<TextLabel> (*panel, "block_name");
    ASSERT_NE (name, nullptr);
    EXPECT_EQ (name->getText(), "TRI");
    EXPECT_EQ (name->_tooltip, "The TRI test block.");
    EXPECT_NE (element<juce::Component> (*panel, "burger"), nullptr);
    ASSERT_NE (panel->_line, nullptr);
    EXPECT_EQ (panel->_line->_frame_clr._name, "frame_clr");
    EXPECT_EQ (panel->_frame_clr._name, "frame_clr");
}

TEST_F (BlockPanelWindow, TheStripsFixedEndsShowTheirAccentAndOnlyTheMiddleGroupMayBeDragged)
{
    test::StripFixture f { make_def ([] (BlockChainDef& def) {
        // The sort order decides the group: -5 goes to the fixed left end, 0 and 999 to the
        // middle, 1000 to the fixed right end. 999 and 1000 check both sides of that border.
        add_type (def, { "AccFront", "FRONT", 1, -5 });
        add_type (def, { "AccMid", "MID", 1, 0 });
        add_type (def, { "AccTop", "TOP", 1, 999 });
        add_type (def, { "AccEnd", "END", 1, 1000 });
    }) };
    struct Case
    {
        const char* iid;
        const char* accent;
        bool draggable;
    };
    const Case cases[] = {
        { "AccFront", "block_left_acc", false },
        { "AccMid", "block_acc", true },
        { "AccTop", "block_acc", true },
        { "AccEnd", "block_right_acc", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.iid);
        auto panel = panel_of (ui(), f.chain, c.iid);
        ASSERT_NE (panel, nullptr);
        EXPECT_EQ (panel->_drag_allowed, c.draggable);
        const auto settings = text_settings (*panel);
        EXPECT_TRUE (settings.contains (juce::String ("body.frame_clr=") + c.accent)) << settings.joinIntoString (", ");
        // Beyond the body's frame, no element may keep the accent of another group. The "=" in the
        // comparison makes it match the whole value rather than just its end.
        for (const auto& setting : settings)
            if (setting.endsWith ("_acc"))
                EXPECT_TRUE (setting.endsWith (juce::String ("=") + c.accent)) << setting;
    }
}

TEST_F (BlockPanelWindow, EveryBlockOfTheProductGetsAPanelWithItsNameMenuAndBindings)
{
    int panels = 0;
    // The whole walk runs inside the capture, so one comparison at the end covers the errors of
    // all panels. An ASSERT in here leaves the lambda only, and the checks after it still run.
    const auto errors = static_errors_of ([&] {
        for (auto* strip : model().get_strips())
        {
            const auto& chain = strip->_reference_chain;
            ASSERT_NE (chain, nullptr) << strip->_strip_type.toString();
            for (const auto& block : chain->_pool)
            {
                SCOPED_TRACE (block->_uid);
                auto panel = BlockWidgetFactory (chain).create_new_component (ui(), block->to_value_tree());
                ASSERT_NE (panel, nullptr);
                ++panels;

                // A block whose own layout is not written yet shows every dial on a generic panel.
                const auto own = block->get_layout_id();
                // The same choice the factory has to make: the block's own layout counts only if
                // the script really has a section for it.
                const bool generic = own.isEmpty() || ! BlockWidgetFactory::has_section (ui()->_layout_reader, own);
                EXPECT_EQ (panel->_layout_id,
                           generic ? "GenericBlockWidget_" + juce::String (block->_num_float_params) : own);
                // One failure per missing section is enough; the checks below would all fail for
                // the same reason, so the loop goes on to the next block.
                if (! BlockWidgetFactory::has_section (ui()->_layout_reader, panel->_layout_id))
                {
                    ADD_FAILURE() << "the script has no section " << panel->_layout_id;
                    continue;
                }

                auto* name = element<TextLabel> (*panel, "block_name");
                ASSERT_NE (name, nullptr);
                EXPECT_EQ (name->getText(), BlockWidgetFactory::label_text (*block));
                EXPECT_NE (element<juce::Component> (*panel, "burger"), nullptr);
                EXPECT_NE (panel->_line, nullptr);
                if (block->_on_param != nullptr)
                    EXPECT_EQ (element<SyncableButton> (*panel, "is_on")->_param, block->_on_param);
                // A layout of its own may leave a parameter without a dial, but a generic panel
                // has to show each one.
                for (int k = 0; k < block->_num_float_params; ++k)
                    if (auto* dial = element<LabeledSlider> (*panel, "p_" + juce::String (k)))
                        EXPECT_EQ (dial->_bound_param, block->_params[(size_t) k]) << k;
                    else
                        EXPECT_FALSE (generic) << "no dial " << k;

                // The blocks of a chain that runs once per voice light through every voice's copy.
                const auto voices = block->_voice != nullptr ? (int) model()._synth->_the_voices.size() : 1;
                // A block that belongs to a voice is expected to have one twin per voice of the
                // synth, any other block just itself. Either way the set contains the block the
                // panel was built for.
                EXPECT_EQ (panel->_voice_twins.size(), voices);
                EXPECT_TRUE (panel->_voice_twins.contains (block.get()));
            }
        }
    });
    // Makes sure the loops did run: with empty strips or pools no check above would fail.
    EXPECT_GT (panels, 100);
    EXPECT_EQ (errors, juce::StringArray());
}

TEST_F (BlockPanelWindow, APanelWithoutBurgerOrOnSwitchOrLineSaysSoAndStillWorks)
{
    // The script is swapped while the editor is closed, so that the next open() reads the new one.
    editor.close();
    // The section for one dial has just the name and the dial; "is_on", "line" and "burger" are
    // left out on purpose.
    editor.use_layout_script ("NL=plugin_ui\n"
                              "ASPECT_RATIO 1.6\n"
                              "    NL=ogl_master\n"
                              "        VL = rows\n"
                              "NL=GenericBlockWidget_1\n"
                              "    VL = body\n"
                              "        Label = block_name\n"
                              "        Slider = p_0\n");
    ASSERT_NE (editor.open(), nullptr);

    test::StripFixture f { make_def ([] (BlockChainDef& def) { add_type (def, { "Bare", "BARE", 2 }); }) };
    std::unique_ptr<BlockWidget> panel;
    // The panel is declared outside the lambda, so it outlives the capture and can be examined
    // afterwards.
    const auto errors = static_errors_of ([&] { panel = panel_of (ui(), f.chain, "Bare_2"); });
    ASSERT_NE (panel, nullptr);
    EXPECT_TRUE (errors.contains ("uikit is_on failed")) << errors.joinIntoString ("\n");
    EXPECT_TRUE (errors.contains ("uikit line failed")) << errors.joinIntoString ("\n");
    // This message uses the numbered display name, "BARE 2", whereas the label would show plain
    // "BARE" for a second instance.
    EXPECT_TRUE (errors.contains ("Found a block widget w/o burger BARE 2")) << errors.joinIntoString ("\n");

    // The dial is bound all the same, and the tick runs the type's hook without a line to light.
    EXPECT_EQ (element<LabeledSlider> (*panel, "p_0")->_bound_param, f.chain->find_pooled_block ("Bare_2")->_params[0]);
    int ticks = 0;
    panel->timer_hook = [&ticks] { ++ticks; };
    // Even with the count at 0 the panel must not mark a clip as shown, as it has no line to show
    // it on.
    f.block ("Bare_2")._samples_since_over.store (0);
    // Called directly, so the test needs no running message loop and can expect exactly one tick.
    panel->timerCallback();
    EXPECT_EQ (ticks, 1);
    EXPECT_FALSE (panel->_clip_shown);
}

TEST_F (BlockPanelWindow, ABlockTypesHooksRunOnceEachAroundTheLayoutWithThePanelsKitAndController)
{
    test::StripFixture f { make_def ([] (BlockChainDef& def) {
        add_type (def, { "Hooked", "HOOKED" });
        add_type (def, { "Plain", "PLAIN" });
    }) };

    struct Calls
    {
        int init_ui = 0;
        int init_uix = 0;
        UiKit* ui_kit = nullptr;
        PluginUi* ui = nullptr;
        // Starts at the value that fails the check, as `bound_before_uix` does, so a hook that
        // never ran cannot pass as correct.
        bool layout_read_before_ui = true;
        UiKit* uix_kit = nullptr;
        UiKit* controller_kit = nullptr;
        BlockWidget* panel = nullptr;
        bool bound_before_uix = false;
    } calls;

    // Declared outside the scope of the registration, so the panels live on after it ends.
    std::unique_ptr<BlockWidget> hooked, plain;
    {
        const BlockPanelHooks::Scoped hooks (
            "Hooked",
            { [&calls] (UiKit* kit, PluginUi* ui) {
                 ++calls.init_ui;
                 calls.ui_kit = kit;
                 calls.ui = ui;
                 // At this point the kit must not know "burger" yet, because the elements appear
                 // only when the layout is read.
                 calls.layout_read_before_ui = kit->_try_get_as_component ("burger") != nullptr;
             },
              [&calls] (UiKit& kit, TheUixBase& uix, BlockWidget* panel) {
                  ++calls.init_uix;
                  calls.uix_kit = &kit;
                  calls.controller_kit = uix.get_uikit();
                  calls.panel = panel;
                  // The second hook comes after the binding, so the dial has to exist and carry
                  // its parameter by now.
                  auto* dial = component_as<LabeledSlider> (kit._try_get_as_component ("p_0"));
                  calls.bound_before_uix = dial != nullptr && dial->_bound_param != nullptr;
                  // The hook is stored in the very panel it points to, so the captured pointer
                  // cannot outlive its target.
                  panel->timer_hook = [panel] { panel->setName ("ticked"); };
              } });

        hooked = panel_of (ui(), f.chain, "Hooked");
        // Built while the registration for "Hooked" is active, to show that hooks go by type id
        // and leave other types alone.
        plain = panel_of (ui(), f.chain, "Plain");
    }
    ASSERT_NE (hooked, nullptr);
    EXPECT_EQ (calls.init_ui, 1);
    EXPECT_EQ (calls.init_uix, 1);
    EXPECT_EQ (calls.ui_kit, &hooked->_kit);
    EXPECT_EQ (calls.ui, ui());
    EXPECT_FALSE (calls.layout_read_before_ui) << "init_ui runs before the layout is read";
    EXPECT_EQ (calls.uix_kit, &hooked->_kit);
    EXPECT_EQ (calls.controller_kit, &hooked->_kit);
    EXPECT_EQ (calls.panel, hooked.get());
    EXPECT_TRUE (calls.bound_before_uix);
    // The registration is gone here, yet the tick still works, since the panel holds its own copy
    // of the timer hook.
    hooked->timerCallback();
    EXPECT_EQ (hooked->getName(), "ticked");
    EXPECT_FALSE (plain->timer_hook);

    // Once the registration is gone the type gets nothing again.
    auto later = panel_of (ui(), f.chain, "Hooked");
    // The counters stay at 1, so building the same type again called neither hook.
    EXPECT_EQ (calls.init_ui, 1);
    EXPECT_EQ (calls.init_uix, 1);
    EXPECT_FALSE (later->timer_hook);
}

} // namespace block_widget_factory_test
} // namespace tlvn
