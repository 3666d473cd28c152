/*
 * Checks how a LayoutReader turns a layout script into the components of a UiKit, and what it logs
 * when a line cannot be used. The fixture's build() preprocesses the script, makes a kit that
 * already holds its root and any code-built elements, and only then adds that kit to the reader.
 * Results are read back as a tree of element names, as values on the test widgets, and as reports
 * filtered from the captured log. The debug outline flags are static, so they outlast a test and
 * have to be set before they are checked.
 */
#include "ui_kit/layout_reader.h"
#include "ui_kit/plugin_ui.h"
#include "ui_kit/std_layouts.h"
#include "ui_kit/ui_kit.h"

#include "support/log_capture.h"
#include "support/test_plugin.h"

#include <gtest/gtest.h>

#include <memory>

namespace tlvn
{
namespace layout_parser_test
{

constexpr int level = 7;

/** A small widget: one text key, one number key, and a record of when the reader told it about
    new settings. */
struct Element
    : juce::Component
    , Layoutable
{
    explicit Element (PluginUi* ui = nullptr)
        : Layoutable (ui, *this, SizeHints())
    {
        // The stores get the addresses of the members, so a parameter written under one of these
        // keys lands directly in text or level.
        _named_strings.add ("text", &text);
        _named_floats.add ("level", &level);
    }

    // Each entry holds both values as they are at the moment of the call, which lets a test see
    // what had been applied by then. level is cut to an int, so 2.9 would show as 2.
    void updated_named_params() override { calls.add ("updated text=" + text + " level=" + juce::String ((int) level)); }
    void update_accessibility() override { calls.add ("accessibility"); }

    juce::String text;
    float level = 0.0f;
    juce::StringArray calls;
};

/** A text field of the kind the script builds editable on a single click. */
struct TextField
    : juce::Label
    , Layoutable
{
    explicit TextField (PluginUi* ui)
        : Layoutable (ui, *this, SizeHints())
    {
    }
};

// The random Uuid makes this message differ from whatever was logged before it. Call it before
// creating the LogCapture, because tests that compare everything captured expect no such line.
void separate_log_lines()
{
    TheLog::log_static_msg ("test " + juce::Uuid().toString());
}

/** The messages of the reader's error reports, each followed by the line it shows. */
juce::StringArray reports (const test::LogCapture& capture)
{
    const juce::String head = "ERROR: while parsing dynamic layout ";
    juce::StringArray result;
    for (const auto& text : capture.texts())
        if (text.startsWith (head) || text.startsWith ("   '") || text.contains ("uikit "))
            result.add (text.startsWith (head) ? text.fromFirstOccurrenceOf ("> ", false, false) : text.trim());
    return result;
}

/** The element tree below `c` by name: "name[child child[...]]". Parts of a component that
    are not elements (a tab bar, say) are left out. */
juce::String tree (juce::Component& c)
{
    // Children come in the component's own child order, so the expected strings check order as
    // well as nesting. A child that is not an element is skipped with everything below it.
    juce::StringArray children;
    for (auto* child : c.getChildren())
        if (Layoutable::as_element (child) != nullptr)
            children.add (tree (*child));

    return children.isEmpty() ? c.getName() : c.getName() + "[" + children.joinIntoString (" ") + "]";
}

/** A reader over a script, with test widget keywords, and kits built from it. */
class LayoutParser : public ::testing::Test
{
protected:
    // One keyword is entered straight into the reader's table and the other through
    // add_widget_keyword(), so both ways of registering are used. Field changes its label after
    // creating it, which the first test reads back from the finished component.
    LayoutParser()
    {
        reader._widget_keywords.add ("Widget", [] (PluginUi* ui) -> juce::Component* { return new Element (ui); });
        reader.add_widget_keyword ("Field", [] (PluginUi* ui) -> juce::Component* {
            auto* field = new TextField (ui);
            field->setEditable (true, false, false);
            return field;
        });
    }

    void preprocess (const juce::String& script)
    {
        // The stream reads the string's own buffer, as false asks for no copy. That holds because
        // _preprocess() is done with the stream before script goes out of scope.
        juce::MemoryInputStream in (script.toRawUTF8(), script.getNumBytesAsUTF8(), false);
        reader._preprocess (in);
    }

    /** A kit named `name` whose root and `code_built` elements exist before the script. */
    std::unique_ptr<UiKit> make_kit (const juce::String& name, juce::StringArray code_built = {})
    {
        // The root carries the kit's own name, which is also the name of its NL section in the
        // script. The elements are heap objects passed with true; the editor test passes false for
        // an object on its stack.
        auto kit = std::make_unique<UiKit> (name);
        kit->add_initial_component (name, new Element(), true);
        for (const auto& other : code_built)
            kit->add_initial_component (other, new Element(), true);
        return kit;
    }

    /** Preprocesses `script` and builds the kit "page" from it. */
    UiKit& build (const juce::String& script, juce::StringArray code_built = {})
    {
        // The lines must exist before add() reads them. A further call replaces and destroys the
        // previous kit, so pointers fetched from it become invalid; a test that rebuilds the same
        // kit calls preprocess() and reader.add() itself.
        preprocess (script);
        kit = make_kit ("page", code_built);
        reader.add (*kit);
        return *kit;
    }

    template <typename T = Element>
    T* get (const juce::String& name) const
    {
        // Layoutable is not a base of juce::Component, so a runtime cast is needed to cross over
        // to it. A null component or one of another type gives null, which lets tests check the
        // class that was built.
        return dynamic_cast<T*> (kit->_try_get_as_component (name));
    }

    // Works only for a kit that holds an element called "page", since the result is dereferenced
    // unchecked.
    juce::String page_tree() const { return tree (*kit->_try_get_as_component ("page")); }

    // Declared before kit, so the kit is destroyed first and can still take itself off a living
    // reader's list.
    LayoutReader reader { level };
    std::unique_ptr<UiKit> kit;
};

TEST_F (LayoutParser, ElementsAreNamedRegisteredAndAttached)
{
    build ("NL=page\n"
           "    VL\n"
           "        Widget level=2\n"
           "        Widget = named level=3\n"
           "    HL = row W=2\n"
           "        code_built\n"
           "        Field = edit\n"
           "    TL\n    SVL\n    SHL\n    LL\n    FPL\n    ArcLayout\n    VFDL\n    HFDL\n",
           { "code_built" });

    EXPECT_EQ (page_tree(), "page[VL_2_[Widget_3_ named] row[code_built edit] TL_8_ SVL_9_ SHL_10_ LL_11_ FPL_12_ "
                            "ArcLayout_13_ VFDL_14_ HFDL_15_]");

    // Parameters begin after the keyword, or after the name.
    EXPECT_EQ (get ("Widget_3_")->level, 2.0f);
    EXPECT_EQ (get ("named")->level, 3.0f);
    EXPECT_EQ (get<Layoutable> ("row")->_hints.W, 2.0f);
    EXPECT_EQ (get<Layoutable> ("named")->_name, "named");

    // Every layout keyword builds its layout; a widget row may configure what it builds.
    EXPECT_NE (get<V_Layout> ("VL_2_"), nullptr);
    EXPECT_NE (get<H_Layout> ("row"), nullptr);
    EXPECT_NE (get<FixedPosLayout> ("FPL_12_"), nullptr);
    ASSERT_NE (get<TextField> ("edit"), nullptr);
    EXPECT_TRUE (get<TextField> ("edit")->isEditableOnSingleClick());
    EXPECT_FALSE (get<TextField> ("edit")->isEditableOnDoubleClick());
    EXPECT_FALSE (get<TextField> ("edit")->doesLossOfFocusDiscardChanges());
    EXPECT_EQ (reader._kits, juce::Array<UiKit*> ({ kit.get() }));
}

TEST_F (LayoutParser, ASecondBuildRemakesLayoutsAndKeepsNamedWidgets)
{
    build ("NL=page\n    VL = column\n        Widget = kept level=1\n        Widget level=1\n");
    // A SafePointer turns null when its component is deleted, so it can be tested after the
    // rebuild where a raw pointer would dangle. kept may stay a raw pointer because the named
    // widget has to survive.
    juce::Component::SafePointer<juce::Component> column = get<juce::Component> ("column");
    juce::Component::SafePointer<juce::Component> unnamed = get<juce::Component> ("Widget_4_");
    auto* kept = get ("kept");
    ASSERT_NE (kept, nullptr);

    // Connected after the first build, so the counters see the second one only and must end at 1.
    int before = 0, after = 0;
    kit->_on_before_parse.connect (kit.get(), [&] { ++before; });
    kit->_on_after_parse.connect (kit.get(), [&] { ++after; });

    // The widget moves to a new parent and takes the new line's settings, its hints reset first.
    kept->_hints.T = 0.5f;
    preprocess ("NL=page\n    HL = row\n        VL = column\n            Widget = kept level=7\n        Widget\n");
    reader.add (*kit);

    // A layout called "column" exists again after the rebuild, but it is a new object; the null
    // pointer shows that the old one was deleted despite its name.
    EXPECT_EQ (column, nullptr);
    EXPECT_EQ (unnamed, nullptr);
    EXPECT_EQ (get ("kept"), kept);
    EXPECT_EQ (kept->level, 7.0f);
    EXPECT_EQ (kept->_hints.T, 0.0f);
    EXPECT_EQ (page_tree(), "page[row[column[kept] Widget_5_]]");
    EXPECT_EQ (before, 1);
    EXPECT_EQ (after, 1);
    // Adding the same kit again must not list it twice.
    EXPECT_EQ (reader._kits, juce::Array<UiKit*> ({ kit.get() }));
}

// Quotes decide where a value goes: a value that begins with a quote is looked up among the texts,
// any other among the numbers. A key that exists only in the other store is reported as invalid,
// which is why text=1.0 and level="2" both fail.
TEST_F (LayoutParser, ParametersGoToTheStoreTheirQuotingNames)
{
    struct Case
    {
        const char* params;
        float level;
        const char* text;
        juce::StringArray reports;
    };

    const auto invalid = [] (const char* key) {
        return juce::StringArray ({ juce::String ("invalid parameter: '") + key + "'" });
    };

    // A number is read as far as it goes, so "-2.5e1px" gives -25 and "abc" gives 0 without a
    // report. 1e39 fits a double but not a float and is rejected, leaving level at 0, while 1e-999
    // quietly becomes 0. A repeated key keeps its last value, and a bad key does not stop the ones
    // after it: "nope=1 level=3" still sets 3.
    const Case cases[] = {
        { "level = 1.5", 1.5f, "", {} },
        { "level=1.5", 1.5f, "", {} },
        { "level=0.5f", 0.5f, "", {} },
        { "level=-2.5e1px", -25.0f, "", {} },
        { "level=.5", 0.5f, "", {} },
        { "level=abc", 0.0f, "", {} },
        { "level=", 0.0f, "", {} },
        { "level=1 level=4", 4.0f, "", {} },
        { "text=\"two words\"", 0.0f, "two words", {} },
        { "text=a\"b\"c", 0.0f, "", invalid ("text") },
        { "text=1.0", 0.0f, "", invalid ("text") },
        { "level=\"2\"", 0.0f, "", invalid ("level") },
        { "nope=1 level=3", 3.0f, "", invalid ("nope") },
        { "level=1e39", 0.0f, "", { "invalid number for 'level': '1e39'" } },
        { "level=-1e999", 0.0f, "", { "invalid number for 'level': '-1e999'" } },
        { "level=1e-999", 0.0f, "", {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.params);
        separate_log_lines();
        test::LogCapture capture;
        build (juce::String ("NL=page\n    VL\n        Widget = w ") + c.params + "\n");

        ASSERT_NE (get ("w"), nullptr);
        EXPECT_EQ (get ("w")->level, c.level);
        EXPECT_EQ (get ("w")->text, c.text);

        juce::StringArray expected;
        // A report is two log messages, the text and then the quoted script line. The eight blanks
        // must match those in the script built above.
        for (const auto& report : c.reports)
            expected.addArray ({ report, juce::String ("'        Widget = w ") + c.params + "'" });
        EXPECT_EQ (reports (capture), expected);
    }
}

TEST_F (LayoutParser, TextsApplyAtOnceAndTheLineEndsWithBothUpdates)
{
    build ("NL=page\n    VL\n        Widget = w W=2 text=\"a\" level=3 H=0.5\n");
    auto* w = get ("w");
    ASSERT_NE (w, nullptr);
    // The first entry still shows level 0, so it was made when the text was set and before level=3
    // took effect. Setting the number adds no entry of its own; 3 appears once, in the final
    // update, which follows the accessibility call.
    EXPECT_EQ (w->calls, juce::StringArray ({ "updated text=a level=0", "accessibility", "updated text=a level=3" }));
    EXPECT_EQ (w->_hints.W, 2.0f);
    EXPECT_EQ (w->_hints.H, 0.5f);

    // A component placed again by name starts from the default hints.
    preprocess ("NL=page\n    VL\n        w\n");
    reader.add (*kit);
    EXPECT_EQ (w->_hints.W, 1.0f);
    EXPECT_EQ (w->_hints.H, 1.0f);
}

// Directives count only at depth 0 and in any letter case. Indented by four blanks, the same word
// is taken for an element name and reported as unknown. A ratio may have trailing text, as in
// "2.25x", but one that is missing, negative or too large for a float is reported and the ratio
// stays 1.
TEST_F (LayoutParser, DirectivesAtDepthZero)
{
    struct Case
    {
        const char* line;
        float ratio;
        bool outer, inner;
        const char* report;
    };

    const Case cases[] = {
        { "ASPECT_RATIO 1.5", 1.5f, false, false, nullptr },
        { "aspect_Ratio 2.25x", 2.25f, false, false, nullptr },
        { "ASPECT_RATIO = 2", 1.0f, false, false, "invalid aspect ratio '='" },
        { "ASPECT_RATIO -1", 1.0f, false, false, "invalid aspect ratio '-1'" },
        { "ASPECT_RATIO 1e39", 1.0f, false, false, "invalid aspect ratio '1e39'" },
        { "ASPECT_RATIO", 1.0f, false, false, "invalid aspect ratio ''" },
        { "    ASPECT_RATIO 1.5", 1.0f, false, false, "uikit has no element 'ASPECT_RATIO'" },
        { "flag_outer_rect", 1.0f, true, false, nullptr },
        { "FLAG_INNER_RECT", 1.0f, false, true, nullptr },
        { "    FLAG_INNER_RECT", 1.0f, false, false, "uikit has no element 'FLAG_INNER_RECT'" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.line);
        // The flags are static and nothing in build() clears them for the kit "page", so without
        // this reset a case would see what the one before it switched on.
        Layoutable::_debug_draw_outer_borders = false;
        Layoutable::_debug_draw_inner_borders = false;
        separate_log_lines();
        test::LogCapture capture;

        build (juce::String ("NL=page\n    VL\n") + c.line + "\n");

        EXPECT_EQ (kit->_aspect_ratio, c.ratio);
        EXPECT_EQ (Layoutable::_debug_draw_outer_borders, c.outer);
        EXPECT_EQ (Layoutable::_debug_draw_inner_borders, c.inner);
        EXPECT_EQ (reports (capture), c.report == nullptr ? juce::StringArray()
                                                           : juce::StringArray (c.report, juce::String ("'") + c.line + "'"));
    }

    // Leaves both flags off for the tests that run after this one.
    Layoutable::_debug_draw_outer_borders = false;
    Layoutable::_debug_draw_inner_borders = false;
}

// The order tried is layout keyword, widget keyword, factory, then the name of an existing
// element. Several words are registered in two places on purpose, so the element that appears
// tells which one won.
TEST_F (LayoutParser, KeywordsAreCaseSensitiveAndTriedInOrder)
{
    int factory_calls = 0;
    reader.add_factory ("Widget", [&] { ++factory_calls; return new Element(); });
    reader.add_factory ("Gear", [&] { ++factory_calls; return new Element(); });
    reader.add_factory ("Null", [&]() -> juce::Component* { ++factory_calls; return nullptr; });
    reader.add_factory ("Plain", [&] { ++factory_calls; return new juce::Component(); });
    reader.add_factory ("odd-kind", [&] { ++factory_calls; return new Element(); });
    reader.add_widget_keyword ("VL", [] (PluginUi*) -> juce::Component* { return new Element(); });

    separate_log_lines();
    test::LogCapture capture;
    build ("NL=page\n"
           "    VL\n"          // layouts come before widget keywords
           "        vl\n"      // not a keyword: a name
           "        Widget\n"  // widget keywords come before factories
           "        Gear\n"    // factories come before names
           "        Null\n"    // a factory without a result leaves the name
           "        Plain\n"   // not an element
           "        odd-kind\n"
           "        my-widget text=1\n",
           { "vl", "Gear", "Null" });

    // "Gear_5_" carries a line number, so the factory made it although a code-built "Gear" exists.
    // "Null" has no number: it is the code-built element, used because the factory returned
    // nothing. The my-widget line leaves no element, and reports() finds nothing for it either.
    EXPECT_EQ (page_tree(), "page[VL_2_[vl Widget_4_ Gear_5_ Null odd-kind_8_]]");
    EXPECT_NE (get<V_Layout> ("VL_2_"), nullptr);
    // Gear, Null, Plain and odd-kind make four. The Widget factory does not run, because the
    // keyword of that name is found first.
    EXPECT_EQ (factory_calls, 4);
    EXPECT_EQ (reports (capture), juce::StringArray ({ "'Plain' makes no element", "'        Plain'" }));
}

// Four blanks make one level. The parent is the nearest open layout above the line, and a line
// that is indented too far is attached to the last one: "deep" has 16 blanks but lands in "a",
// which has 4. Widgets never become parents here, so "under_w" joins "w" in "a", and "under_back"
// joins "back" in the root.
TEST_F (LayoutParser, IndentationPicksTheParent)
{
    build ("NL=page\n"
           "    VL = a\n"
           "                Widget = deep\n"     // three levels below: the last open layout
           "        Widget = w\n"
           "            Widget = under_w\n"     // below a widget: the widget's parent
           "        HL = b\n"
           "            VL = c\n"
           "    Widget = back\n"                // back to the root
           "        Widget = under_back\n");

    EXPECT_EQ (page_tree(), "page[a[deep w under_w b[c]] back under_back]");
    // The stored name is that of the parent actually used, not of the level the blanks ask for.
    EXPECT_EQ (get<Layoutable> ("deep")->_parent_name, "a");
}

// Reading starts at the first NL line with the kit's name and stops at a depth-0 NL line with a
// different one. So "one" and "two" are taken, and "four" is not, although it stands under a later
// NL=page. The nested NL=inner puts the code-built element inside "two".
TEST_F (LayoutParser, ASectionRunsToTheNextSectionOfAnotherName)
{
    preprocess ("NL=before\n"
                "    Widget = not_mine\n"
                "NL=page\n"
                "    VL = one\n"
                "NL=page W=1\n"                     // the own name again does not end it
                "    VL = two\n"
                "        NL=inner\n"                // nested: places, does not end
                "NL=after\n"
                "    VL = three\n"
                "NL=page\n"
                "    VL = four\n");

    kit = make_kit ("page", { "inner" });
    reader.add (*kit);
    EXPECT_EQ (page_tree(), "page[one two[inner]]");

    // Uses the lines preprocessed above without reading the script again: one run serves several
    // kits, each taking its own section.
    auto after = make_kit ("after");
    reader.add (*after);
    EXPECT_EQ (tree (*after->_try_get_as_component ("after")), "after[three]");
}

TEST_F (LayoutParser, AMissingSectionIsReportedAndBothSignalsStillCome)
{
    preprocess ("NL=other\n    VL = x\n");
    kit = make_kit ("page");
    juce::StringArray events;
    kit->_on_before_parse.connect (kit.get(), [&] { events.add ("before"); });
    kit->_on_after_parse.connect (kit.get(), [&] { events.add ("after"); });

    separate_log_lines();
    test::LogCapture capture;
    // With no section to read, add() leaves the current line alone, so the report must show
    // exactly these two values. They are set by hand to make them recognisable.
    reader._cur_line_nr = 9;
    reader._cur_line = "earlier";
    reader.add (*kit);

    EXPECT_EQ (events, juce::StringArray ({ "before", "after" }));
    EXPECT_EQ (page_tree(), "page");
    EXPECT_EQ (capture.texts(), juce::StringArray ({ "ERROR: while parsing dynamic layout <line 9 > Did not found definition of 'page'",
                                                     "   'earlier'" }));
}

// Every failing line gives one message and its echo, and the lines after it are still read. The
// settings on a line that resolves to nothing bring no second report, as W=3 on the ghost line
// shows.
TEST_F (LayoutParser, UnresolvedNamesApplyAndAttachNothingAndReportOnce)
{
    separate_log_lines();
    test::LogCapture capture;
    build ("NL=page\n"
           "    ghost W=3\n"              // no such component
           "    NL=missing\n"             // no such container; its children have no parent
           "        Widget = orphan\n"
           "    VL = a\n"
           "        page\n"               // the root inside its own child
           "Widget = top level=2\n"       // depth 0: no parent
           "    VL =\n");

    EXPECT_EQ (page_tree(), "page[a]");
    // A widget without a parent is still built, registered by name and given its parameters. It is
    // only left unattached, which is why both "top" and "orphan" can be fetched here.
    ASSERT_NE (get ("top"), nullptr);
    EXPECT_EQ (get ("top")->level, 2.0f);
    EXPECT_EQ (get ("orphan")->getParentComponent(), nullptr);
    EXPECT_EQ (reports (capture), juce::StringArray ({ "uikit has no element 'ghost'", "'    ghost W=3'",
                                                       "uikit has no element 'missing'", "'    NL=missing'",
                                                       "uikit has no parent 'missing'", "'        Widget = orphan'",
                                                       "'page' cannot be placed inside itself", "'        page'",
                                                       "uikit has no parent ''", "'Widget = top level=2'",
                                                       "missing name after '='", "'    VL ='" }));
}

// The first kit is added twice but listed once and keeps its place, so the list reads first,
// second.
TEST_F (LayoutParser, KitsLeaveTheReaderWhenDestroyed)
{
    preprocess ("NL=page\n    VL\n");
    auto first = make_kit ("page");
    auto second = make_kit ("page");
    reader.add (*first);
    reader.add (*second);
    reader.add (*first);
    EXPECT_EQ (reader._kits, juce::Array<UiKit*> ({ first.get(), second.get() }));

    first.reset();
    EXPECT_EQ (reader._kits, juce::Array<UiKit*> ({ second.get() }));

    // A reader that goes first leaves the kit nothing to call.
    auto early = std::make_unique<LayoutReader> (level);
    early->add (*second);
    // second is known to two readers at this point. Once early is gone, destroying second may
    // reach only the fixture's reader; a link left to early would call into a deleted object.
    early.reset();
    second.reset();
    EXPECT_TRUE (reader._kits.isEmpty());
}

TEST (LayoutParserEditor, ElementsGetTheEditorAndItsOwnSectionStartsWithoutOutlines)
{
    test::TestProcessor processor;
    struct Editor : PluginUi
    {
        using PluginUi::PluginUi;
        void on_layout_has_been_updated() override {}
    } editor (processor);
    // The editor given here is the pointer that the widget keywords receive as ui, so Element can
    // hand it on to its Layoutable base.
    LayoutReader reader (&editor, level);
    reader.add_widget_keyword ("Widget", [] (PluginUi* ui) -> juce::Component* { return new Element (ui); });

    const juce::String script = "NL=plugin_ui W=2\n    VL = column\n        Widget = w\nNL=panel\n    VL = x\n";
    juce::MemoryInputStream in (script.toRawUTF8(), script.getNumBytesAsUTF8(), false);
    reader._preprocess (in);

    // Another kit leaves the outlines as they are.
    Layoutable::_debug_draw_outer_borders = true;
    Layoutable::_debug_draw_inner_borders = true;
    UiKit panel ("panel");
    panel.add_initial_component ("panel", new Element(), true);
    reader.add (panel);
    EXPECT_TRUE (Layoutable::_debug_draw_outer_borders);
    EXPECT_TRUE (Layoutable::_debug_draw_inner_borders);

    UiKit main_kit ("plugin_ui");
    // The editor itself is the root of this kit. It lives on the stack, hence false, and it is
    // declared before the kit so that it is destroyed after it.
    main_kit.add_initial_component ("plugin_ui", &editor, false);
    reader.add (main_kit);
    EXPECT_FALSE (Layoutable::_debug_draw_outer_borders);
    EXPECT_FALSE (Layoutable::_debug_draw_inner_borders);

    // Parameters on the NL line apply to the root of the section.
    EXPECT_EQ (editor._hints.W, 2.0f);
    EXPECT_EQ (tree (editor), "plugin_ui[column[w]]");
    // Layouts made by the reader, widgets made by a keyword and elements of a kit with another
    // root all get the same editor.
    EXPECT_EQ (main_kit.get_as<Layoutable> ("column")->_plugin_ui, &editor);
    EXPECT_EQ (main_kit.get_as<Layoutable> ("w")->_plugin_ui, &editor);
    EXPECT_EQ (panel.get_as<Layoutable> ("x")->_plugin_ui, &editor);

    // The editor outlives the kit here, so the kit's elements leave it first.
    editor.removeAllChildren();
}

TEST (LayoutParserNumbers, LeadingDecimalNumber)
{
    // Only the longest decimal start of the text counts. An exponent without digits is dropped, so
    // "2e+" is 2, and "0x10" stops after the 0. A leading blank, "inf" and "nan" are not numbers
    // and give 0. Overflow returns plus or minus HUGE_VAL, which lets a caller tell it from a real
    // 0.
    const std::pair<const char*, double> cases[] = {
        { "1", 1.0 },        { "-2.5", -2.5 },   { "+3", 3.0 },    { "0.5f", 0.5 },     { ".25", 0.25 },
        { "7.", 7.0 },       { "1e3", 1000.0 },  { "1E-2x", 0.01 }, { "2e", 2.0 },      { "2e+", 2.0 },
        { "abc", 0.0 },      { "", 0.0 },        { "-", 0.0 },     { ".", 0.0 },        { "inf", 0.0 },
        { "nan", 0.0 },      { "0x10", 0.0 },    { " 1", 0.0 },    { "1e-999", 0.0 },   { "1e999", HUGE_VAL },
        { "-1e999", -HUGE_VAL },
    };

    for (const auto& [text, expected] : cases)
        EXPECT_EQ (LayoutReader::leading_number (text), expected) << text;
}

} // namespace layout_parser_test
} // namespace tlvn
