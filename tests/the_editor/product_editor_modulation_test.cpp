#include "modulation/mod_strip_state.h"
#include "modulation/modulation_registry.h"
#include "params/param_registry.h"
#include "state/ids.h"
#include "state/tlvn_undo_manager.h"
#include "state/vt_helpers.h"
#include "support/log_capture.h"
#include "support/open_menu.h"
#include "support/product_editor_walk.h"
#include "support/render_comparison.h"
#include "support/test_environment.h"
#include "the_plugin/the_model.h"
#include "the_plugin/the_setup.h"
#include "ui_kit/plugin_ui.h"
#include "ui_kit/slider_cell.h"
#include "widgets/buttons/strip_widget.h"
#include "widgets/modulation_editors/atv_slider.h"
#include "widgets/modulation_editors/atv_syncer.h"
#include "widgets/modulation_editors/mod_matrix_widget.h"
#include "widgets/modulation_editors/mod_src_item_widget_base.h"
#include "widgets/modulation_editors/mod_src_value_widget.h"
#include "widgets/text_label.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace tlvn
{
namespace product_editor_modulation_test
{

using test::ProductEditorWalk;

constexpr const char* cutoff_id = "fil_AnalogFil_1_Cutoff";

/** The modulation tab of the shipped editor, walked as a user walks it. */
class ModulationWalk : public ProductEditorWalk
{
protected:
    TheModel& model() { return fixture.instance.model(); }
    ModStripState& strip_state() { return *model()._mod_strip_state; }
    ModulationRegistry& registry() { return *model()._modulation_registry; }

    /** Leaves the main envelope the only source of the strip, as in a patch made before the others
        were added: the plus menu then offers every kind. Before the editor opens. */
    void keep_only_the_main_envelope()
    {
        auto& state = strip_state();
        for (int i = state._tree.getNumChildren(); --i >= 0;)
            if (state.appears_in_strip (i) && ! state._tree.getChild (i).hasType (ID::MAIN_ADSR_TYPE_ID))
                state._tree.removeChild (i, nullptr);
        state._selected_mod_src_uuid.set (ModStripState::NO_SRC);
        model()._undo_manager->clearUndoHistory();
    }

    StripWidget* strip() const { return dynamic_cast<StripWidget*> (find ("mod_strip")); }
    TabbedLayout* mod_tab() const { return dynamic_cast<TabbedLayout*> (find ("mod_tab")); }

    /** The strip item of the source with that object id, or null. */
    ModSrcItemWidgetBase* strip_item (const juce::String& id) const
    {
        if (auto* s = strip())
            for (int i = 0; i < s->num_items(); ++i)
                if (auto* item = s->get_item (i); item != nullptr && item->getComponentID() == id)
                    return dynamic_cast<ModSrcItemWidgetBase*> (item);
        return nullptr;
    }

    /** Presses the strip's plus button through the window and picks `entry` in the menu that
        opens; the object id of the source that the pick added and selected, empty when none. */
    juce::String add_source (const juce::String& entry)
    {
        auto* s = strip();
        if (s == nullptr)
            return {};
        const int before = strip_state()._tree.getNumChildren();
        click (s->get_plus_button());
        if (! test::run_message_loop_until ([&] { return test::open_menu_texts().contains (entry); }))
            return {};
        if (! test::pick_in_open_menu (entry))
            return {};
        if (! test::run_message_loop_until ([&] { return strip_state()._tree.getNumChildren() > before; }))
            return {};
        return strip_state()._selected_mod_src_uuid.get();
    }

    /** Whether the modulation tab shows the page of the source with that id. */
    bool shows_source_page (const juce::String& id) const
    {
        auto* tabs = mod_tab();
        if (tabs == nullptr)
            return false;
        auto* page = tabs->getCurrentContentComponent();
        return tabs->getCurrentTabName() == id && page != nullptr && page->isShowing();
    }

    /** Presses on `target` and drags it `dy` pixels up in steps, through the window's peer, as a
        user's drag; released at the end. */
    void drag_up (juce::Component& target, float dy)
    {
        auto* editor = fixture.editor.get();
        auto* peer = editor->getPeer();
        ASSERT_NE (peer, nullptr);
        const auto from = editor->getLocalPoint (&target, target.getLocalBounds().getCentre()).toFloat();
        using Mods = juce::ModifierKeys;
        const auto send = [&] (juce::Point<float> at, Mods mods) {
            _time += 40;
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods,
                                    juce::MouseInputSource::defaultPressure,
                                    juce::MouseInputSource::defaultOrientation, _time);
        };
        Mods::currentModifiers = {};
        send (from, {});
        Mods::currentModifiers = Mods::leftButtonModifier;
        send (from, Mods::leftButtonModifier);
        for (int step = 1; step <= 10; ++step)
            send (from.translated (0.0f, -dy * (float) step / 10.0f), Mods::leftButtonModifier);
        Mods::currentModifiers = {};
        send (from.translated (0.0f, -dy), {});
    }

    /** The slider the editor shows for the parameter, or null. */
    SliderCell* slider_of (const juce::String& param_id)
    {
        auto* ui = fixture.ui();
        return ui != nullptr ? ui->find_slider (param_id) : nullptr;
    }

    /** Presses the item of every source, the strip's and the expression inputs', through the
        window and checks the page that shows; the faults, one a line. Each page's picture is
        "mod_tab_" and the item's name, then `suffix`. */
    juce::StringArray visit_every_source_page (const juce::String& suffix)
    {
        juce::StringArray faults;
        std::vector<ModSrcItemWidgetBase*> items;
        if (auto* s = strip())
            for (int i = 0; i < s->num_items(); ++i)
                items.push_back (dynamic_cast<ModSrcItemWidgetBase*> (s->get_item (i)));
        for (const char* name : { "exp1", "exp2", "exp3" })
            items.push_back (dynamic_cast<ModSrcItemWidgetBase*> (find (name)));

        for (auto* item : items)
        {
            auto* svl = item != nullptr ? item->get_selectable_layout() : nullptr;
            auto* label = item != nullptr ? item->get_item_kit().get_as<TextLabel> ("label") : nullptr;
            if (svl == nullptr || label == nullptr)
            {
                faults.add ("a source item without its name or selectable part");
                continue;
            }
            const auto where = label->getText() + suffix;
            auto* value = item->get_item_kit().get_as<ModSrcValueWidget> ("value");
            auto* atv = item->get_atv();
            for (auto* part : { static_cast<juce::Component*> (value), static_cast<juce::Component*> (atv) })
                if (part == nullptr || ! part->isShowing() || part->getWidth() < 2 || part->getHeight() < 2)
                    faults.add (where + ": its depth dial or value bar does not show");
            if (value != nullptr && value->_mod_src == nullptr)
                faults.add (where + ": its value bar shows no source");
            click (*svl);
            if (! test::run_message_loop_until ([&] { return shows_source_page (strip_state()._selected_mod_src_uuid.get()); }))
                faults.add ("a click on " + where + " does not show its page");
            faults.addArray (faults_on_screen (where));
            faults.addArray (controls_without_tooltip (where, "mod_tab"));
            write_screen ("mod_tab_" + where.toLowerCase().replaceCharacter (' ', '_'));
        }
        return faults;
    }

    /** The buttons and dials on the screen inside `area` that give the tooltip line nothing to
        show, one line each. */
    juce::StringArray controls_without_tooltip (const juce::String& where, const juce::String& area)
    {
        juce::StringArray faults;
        std::function<void (juce::Component&)> walk = [&] (juce::Component& c) {
            if (! c.isShowing())
                return;
            auto* element = Layoutable::as_element (&c);
            const bool control = dynamic_cast<juce::Button*> (&c) != nullptr || dynamic_cast<juce::Slider*> (&c) != nullptr;
            if (control && element != nullptr && element->get_tooltip().trim().isEmpty())
                faults.add (where + ": no tooltip: " + test::path_of (&c));
            for (auto* child : c.getChildren())
                walk (*child);
        };
        if (auto* root = find (area))
            walk (*root);
        return faults;
    }

    /** Whether the matrix lists the pair. */
    bool matrix_lists (const juce::String& source, const juce::String& destination) const
    {
        if (auto* matrix = dynamic_cast<ModMatrixWidget*> (find ("mod_matrix")))
            for (const auto& row : matrix->_rows)
                if (row.source_id == source && row.destination_id == destination)
                    return true;
        return false;
    }
};

TEST_F (ModulationWalk, EverySourceKindTheMenuAddsShowsItsPageInPlaceAndLegible)
{
    ASSERT_TRUE (glyphs.ready());
    test::LogCapture log;
    keep_only_the_main_envelope();
    ASSERT_NE (fixture.open(), nullptr);
    ASSERT_TRUE (show_page ("mod_btn", "mod_tab"));
    ASSERT_NE (mod_tab(), nullptr);
    ASSERT_NE (strip(), nullptr);

    juce::StringArray faults;
    faults.addArray (faults_on_screen ("mod_tab " + mod_tab()->getCurrentTabName()));

    juce::StringArray added;
    for (const char* entry : { "LFO", "ADSR", "KEYTRACK" })
    {
        const auto id = add_source (entry);
        added.add (id);
        if (id.isEmpty() || strip_item (id) == nullptr)
        {
            faults.add (juce::String ("the menu's ") + entry + " added no strip item");
            continue;
        }
        if (! test::run_message_loop_until ([&] { return shows_source_page (id); }))
            faults.add (juce::String ("the page of the new ") + entry + " does not show");
        faults.addArray (faults_on_screen (entry));
    }

    faults.addArray (visit_every_source_page (""));
    // The matrix with a row for each source added, as the tab's button shows it.
    const char* targets[] = { cutoff_id, "fx1_wet", "z00_main_adsr_A" };
    for (int i = 0; i < added.size(); ++i)
        registry().user_action_create_modulation (added[i], targets[i], 0.25f * (float) (i + 1), true);
    ASSERT_TRUE (show_page ("mod_btn", "mod_tab"));
    EXPECT_TRUE (test::run_message_loop_until ([&] { return mod_tab()->getCurrentTabName() == ModStripState::NO_SRC; }))
        << "the tab's button does not show the matrix";
    for (int i = 0; i < added.size(); ++i)
        EXPECT_TRUE (matrix_lists (added[i], targets[i])) << targets[i];
    faults.addArray (faults_on_screen ("matrix"));
    faults.addArray (controls_without_tooltip ("matrix", "mod_tab"));
    faults.addArray (controls_without_tooltip ("matrix", "mod_column"));
    write_screen ("mod_tab_matrix");

    // The smallest size the main menu offers: every caption still fits.
    fixture.editor->setSize (896, 560);
    ASSERT_TRUE (test::run_message_loop_until ([&] { return fixture.editor->getWidth() == 896; }));
    min_text_px = 0.0f;
    faults.addArray (faults_on_screen ("small matrix"));
    write_screen ("mod_tab_matrix_small");
    faults.addArray (visit_every_source_page ("_small"));

    faults.addArray (test::failures_logged (log));
    faults.removeDuplicates (false);
    EXPECT_TRUE (faults.isEmpty()) << faults.size() << " faults:\n" << faults.joinIntoString ("\n");
}

/** One note of the default patch for a quarter of a second and its release: left and right of
    every block in turn. */
std::vector<float> play_a_note (test::Instance& instance)
{
    constexpr int blocks = 500;
    return test::play (instance, blocks, {}, [] (int b, juce::MidiBuffer& midi) {
        if (b == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 48, (juce::uint8) 100), 0);
        if (b == blocks - 100)
            midi.addEvent (juce::MidiMessage::noteOff (1, 48), 0);
    });
}

/** The brightness of a render's held part: the energy of the left channel's slope against its
    own energy, from the end of the attack to the release. A higher cutoff lets more of the
    saw's upper partials through. */
double brightness (const std::vector<float>& rendered)
{
    constexpr size_t block = 32, from = 128, to = 380;
    double slope = 0.0, energy = 0.0;
    for (size_t b = from; b < to && (b + 1) * 2 * block <= rendered.size(); ++b)
    {
        const auto* left = rendered.data() + b * 2 * block;
        for (size_t i = 1; i < block; ++i)
        {
            slope += (double) (left[i] - left[i - 1]) * (left[i] - left[i - 1]);
            energy += (double) left[i] * left[i];
        }
    }
    return energy > 0.0 ? slope / energy : 0.0;
}

/** The energy of the difference of two renders against the energy of the first. */
double relative_difference (const std::vector<float>& a, const std::vector<float>& b)
{
    double diff = 0.0, energy = 0.0;
    for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
    {
        diff += (double) (a[i] - b[i]) * (a[i] - b[i]);
        energy += (double) a[i] * a[i];
    }
    return energy > 0.0 ? diff / energy : 1.0;
}

TEST_F (ModulationWalk, ADepthDragOnTheCutoffAddsTheModulationTheMatrixListsTheOutputPlaysAndOneUndoTakesBack)
{
    test::LogCapture log;
    keep_only_the_main_envelope();
    ASSERT_NE (fixture.open(), nullptr);
    ASSERT_TRUE (show_page ("fil_btn", "fil_tab"));

    // The source strip stands beside every page: the LFO comes from its menu while the filter shows.
    const auto lfo = add_source ("LFO");
    ASSERT_TRUE (lfo.isNotEmpty());
    auto* item = strip_item (lfo);
    ASSERT_NE (item, nullptr);
    auto* atv = item->get_atv();
    ASSERT_NE (atv, nullptr);
    EXPECT_FALSE (atv->isEnabled()) << "with no dial selected the depth dial has nothing to modulate";

    auto* cutoff = slider_of (cutoff_id);
    ASSERT_NE (cutoff, nullptr) << "the filter page shows no cutoff dial";
    click (cutoff->get_cell_component());
    ASSERT_TRUE (test::run_message_loop_until ([&] { return atv->isEnabled(); }))
        << "selecting the cutoff leaves the LFO's depth dial disabled";

    // The first render after the start takes up the sample; from the second on every render of
    // the same patch is the same.
    play_a_note (fixture.instance);
    const auto before = play_a_note (fixture.instance);
    ASSERT_GT (brightness (before), 0.0) << "the patch plays nothing";

    drag_up (*atv, 60.0f);
    ASSERT_TRUE (test::run_message_loop_until ([&] { return registry().get_modulation (lfo, cutoff_id) != nullptr; }))
        << "the drag added no modulation";
    const auto depth = registry().get_modulation (lfo, cutoff_id)->depth->get_ranged_value();
    EXPECT_GT (depth, 0.1f) << "an upward drag turns the depth up";
    EXPECT_TRUE (test::run_message_loop_until ([&] { return matrix_lists (lfo, cutoff_id); }));
    EXPECT_FALSE (dynamic_cast<Layoutable*> (item)->_grayed_out) << "a source that modulates something is not greyed";

    const auto modulated = play_a_note (fixture.instance);
    EXPECT_GT (brightness (modulated), 1.5 * brightness (before)) << "the LFO does not open the filter audibly";

    auto* undo = find ("undo");
    ASSERT_NE (undo, nullptr);
    click (*undo);
    EXPECT_TRUE (test::run_message_loop_until ([&] { return registry().get_modulation (lfo, cutoff_id) == nullptr; }))
        << "one undo leaves the modulation";
    EXPECT_TRUE (test::run_message_loop_until ([&] { return ! matrix_lists (lfo, cutoff_id); }));
    EXPECT_NE (strip_item (lfo), nullptr) << "the undo of the drag took the LFO away too";

    const auto undone = play_a_note (fixture.instance);
    // What the modulated note left in the voices may colour the next one a little.
    EXPECT_NEAR (brightness (undone) / brightness (before), 1.0, 0.05) << "after the undo the filter is still open";
    EXPECT_LT (relative_difference (before, undone), 0.01);

    const auto faults = test::failures_logged (log);
    EXPECT_TRUE (faults.isEmpty()) << faults.joinIntoString ("\n");
}

TEST_F (ModulationWalk, TheSelectedParameterDisplayNamesTheDialTheUserPressedWhilePageShows)
{
    test::LogCapture log;
    ASSERT_NE (fixture.open(), nullptr);
    auto* name = dynamic_cast<TextLabel*> (find ("crt_slider_name"));
    auto* caption = find ("crt_slider_label");
    ASSERT_NE (name, nullptr);
    ASSERT_NE (caption, nullptr);
    EXPECT_FALSE (caption->isVisible()) << "nothing is selected yet";

    // The main envelope's dials stand on its own page of the modulation tab.
    const auto main_adsr = VTHelpers::get_object_id_as_string (strip_state()._tree.getChildWithName (ID::MAIN_ADSR_TYPE_ID));
    struct Case
    {
        const char* button;
        const char* page;
        const char* source; // the source whose page shows the dial, or null
        const char* param;
        const char* shown;
    };
    const Case cases[] = { { "fil_btn", "fil_tab", nullptr, cutoff_id, "CUTOFF" },
                           { "fx1_btn", "fx1_tab", nullptr, "fx1_wet", "SEND" },
                           { "mod_btn", "mod_tab", "main", "z00_main_adsr_A", "ADSR: A" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.param);
        ASSERT_TRUE (show_page (c.button, c.page));
        if (c.source != nullptr)
        {
            auto* item = strip_item (main_adsr);
            ASSERT_NE (item, nullptr);
            click (*item->get_selectable_layout());
            ASSERT_TRUE (test::run_message_loop_until ([&] { return shows_source_page (main_adsr); }));
        }
        auto* slider = slider_of (c.param);
        ASSERT_NE (slider, nullptr);
        click (slider->get_cell_component());
        EXPECT_TRUE (test::run_message_loop_until ([&] { return name->getText() == c.shown; }))
            << "the display reads \"" << name->getText() << "\"";
        EXPECT_TRUE (caption->isShowing());
        const auto faults = faults_on_screen (juce::String ("selected ") + c.param);
        EXPECT_TRUE (faults.isEmpty()) << faults.joinIntoString ("\n");
    }

    // A dial the user can no longer see is no selection: another page drops it.
    ASSERT_TRUE (show_page ("browse_btn", "browse_tab"));
    EXPECT_TRUE (test::run_message_loop_until ([&] { return name->getText().isEmpty() && ! caption->isVisible(); }))
        << "the display still reads \"" << name->getText() << "\"";

    const auto faults = test::failures_logged (log);
    EXPECT_TRUE (faults.isEmpty()) << faults.joinIntoString ("\n");
}

TEST_F (ModulationWalk, TheSetupNameOfAModifiedSetupIsTypedIntoWithoutItsMarker)
{
    ASSERT_NE (fixture.open(), nullptr);
    auto& setup = *model()._setups._the_setup;
    auto* label = dynamic_cast<TextLabel*> (find ("setup_name"));
    ASSERT_NE (label, nullptr);
    auto* peer = fixture.editor->getPeer();
    ASSERT_NE (peer, nullptr);

    // A name of the full twelve characters is typed into as well as a short one.
    struct Case
    {
        const char* stored;
        std::vector<juce::KeyPress> keys;
        const char* renamed;
    };
    const Case cases[] = {
        { "DEFAULT", { juce::KeyPress ('2', 0, '2') }, "DEFAULT2" },
        { "TWELVE CHARS", { juce::KeyPress (juce::KeyPress::backspaceKey), juce::KeyPress ('Z', 0, 'Z') }, "TWELVE CHARZ" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        setup.setup_name.set (c.stored);
        setup._setup->set_modified (true);
        ASSERT_TRUE (test::run_message_loop_until ([&] { return label->getText() == juce::String (c.stored) + "*"; }))
            << "the label reads \"" << label->getText() << "\"";

        click (*label);
        ASSERT_TRUE (test::run_message_loop_until ([&] { return label->getCurrentTextEditor() != nullptr; }));
        auto* field = label->getCurrentTextEditor();
        EXPECT_EQ (field->getText(), juce::String (c.stored)) << "the field opens with the marker";
        field->moveCaretToEnd();
        ASSERT_TRUE (test::run_message_loop_until ([&] { return field->hasKeyboardFocus (true); }));
        for (const auto& key : c.keys)
            peer->handleKeyPress (key);
        peer->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));

        EXPECT_TRUE (test::run_message_loop_until ([&] { return setup.setup_name.get() == c.renamed; }))
            << "the setup is named \"" << setup.setup_name.get() << "\"";
        EXPECT_TRUE (test::run_message_loop_until ([&] { return label->getText() == juce::String (c.renamed) + "*"; }))
            << "the label reads \"" << label->getText() << "\"";
    }
}

TEST_F (ModulationWalk, EveryDialOfEveryPageBecomesTheTargetOfTheSourcesDepthDialsWhenPressed)
{
    test::LogCapture log;
    ASSERT_NE (fixture.open(), nullptr);
    auto* s = strip();
    ASSERT_NE (s, nullptr);
    ASSERT_GT (s->num_items(), 1);
    auto* name = dynamic_cast<TextLabel*> (find ("crt_slider_name"));
    ASSERT_NE (name, nullptr);

    // The depth dials of the strip and of the expression inputs.
    std::vector<ATVSlider*> depth_dials;
    for (int i = 0; i < s->num_items(); ++i)
        if (auto* item = dynamic_cast<ModSrcItemWidgetBase*> (s->get_item (i)))
            depth_dials.push_back (item->get_atv());
    for (const char* exp : { "exp1", "exp2", "exp3" })
        if (auto* item = dynamic_cast<ModSrcItemWidgetBase*> (find (exp)))
            depth_dials.push_back (item->get_atv());
    ASSERT_EQ (depth_dials.size(), (size_t) s->num_items() + 3);

    // Each main page, and on the modulation tab each source's page.
    std::vector<std::function<bool()>> pages;
    for (const auto& tab : test::main_tab_list)
        pages.push_back ([this, tab] { return show_page (tab.button, tab.page); });
    for (int i = 0; i < s->num_items(); ++i)
        pages.push_back ([this, i] {
            auto* item = dynamic_cast<ModSrcItemWidgetBase*> (strip()->get_item (i));
            if (item == nullptr || ! show_page ("mod_btn", "mod_tab"))
                return false;
            click (*item->get_selectable_layout());
            return test::run_message_loop_until ([&] { return shows_source_page (strip_state()._selected_mod_src_uuid.get()); });
        });

    juce::StringArray faults;
    int pressed = 0;
    for (const auto& show : pages)
    {
        if (! show())
        {
            faults.add ("a page did not show");
            continue;
        }
        const auto where = main_tabs()->getCurrentTabName() + " " + mod_tab()->getCurrentTabName();

        std::vector<SliderCell*> dials;
        std::function<void (juce::Component&)> walk = [&] (juce::Component& c) {
            if (auto* cell = dynamic_cast<SliderCell*> (&c); cell != nullptr && cell->_bound_param != nullptr && c.isShowing()
                                                            && dynamic_cast<ATVSlider*> (&c) == nullptr)
                dials.push_back (cell);
            for (auto* child : c.getChildren())
                walk (*child);
        };
        walk (*find ("main_tabs"));

        for (auto* dial : dials)
        {
            const auto id = dial->_bound_param->description.type_id;
            click (dial->get_cell_component());
            ++pressed;
            const bool followed = test::run_message_loop_until ([&] {
                for (auto* atv : depth_dials)
                    if (atv == nullptr || ! atv->isEnabled() || atv->_atv_syncer == nullptr || atv->_atv_syncer->_crt_slider_uuid != id)
                        return false;
                return name->getText().isNotEmpty();
            });
            if (! followed)
                faults.add (where + ": pressing " + id + " leaves a depth dial or the display behind");
        }
    }
    EXPECT_GT (pressed, 20) << "the walk pressed too few dials to speak for every page";
    faults.addArray (test::failures_logged (log));
    EXPECT_TRUE (faults.isEmpty()) << faults.joinIntoString ("\n");
}

/** The texts of the open menu the typeface has no glyph for, one line each. */
juce::StringArray menu_glyph_faults (const test::GlyphCover& glyphs, const juce::String& where)
{
    juce::StringArray faults;
    for (const auto& text : test::open_menu_texts())
        if (const auto lacking = glyphs.missing (text); lacking.isNotEmpty())
            faults.add (where + ": no glyph for " + lacking + " in the menu's \"" + text + "\"");
    return faults;
}

TEST_F (ModulationWalk, AnExpressionInputChosenOnItsPageOrOnItsItemShowsOnBothAndStaysInTheSetup)
{
    ASSERT_TRUE (glyphs.ready());
    test::LogCapture log;
    ASSERT_NE (fixture.open(), nullptr);
    ASSERT_TRUE (show_page ("mod_btn", "mod_tab"));
    auto& setup = *model()._setups._the_setup;

    // The input's name on the item below the strip, and on the source's own page.
    const auto item_source = [this] (const char* item) {
        auto* exp = dynamic_cast<ModSrcItemWidgetBase*> (find (item));
        return exp != nullptr ? exp->get_item_kit().get_as<TextLabel> ("source") : nullptr;
    };
    const auto on_page = [this] (const juce::String& name) -> juce::Component* {
        auto* page = mod_tab()->getCurrentContentComponent();
        std::function<juce::Component*(juce::Component&)> search = [&] (juce::Component& c) -> juce::Component* {
            if (c.getName() == name)
                return &c;
            for (auto* child : c.getChildren())
                if (auto* hit = search (*child))
                    return hit;
            return nullptr;
        };
        return page != nullptr ? search (*page) : nullptr;
    };

    juce::StringArray faults;
    // A press on `opener` through the window, the pick of `entry` in the menu of inputs it opens.
    const auto pick_input = [&] (juce::Component& opener, const char* entry, const juce::String& where) {
        click (opener);
        if (! test::run_message_loop_until ([entry] { return test::open_menu_texts().contains (entry); }))
            return false;
        faults.addArray (menu_glyph_faults (glyphs, where));
        return test::pick_in_open_menu (entry);
    };

    // On the page of E2: its menu button.
    auto* e2 = dynamic_cast<ModSrcItemWidgetBase*> (find ("exp2"));
    ASSERT_NE (e2, nullptr);
    click (*e2->get_selectable_layout());
    ASSERT_TRUE (test::run_message_loop_until ([&] { return shows_source_page (strip_state()._selected_mod_src_uuid.get()); }));
    auto* burger = on_page ("src_burger");
    ASSERT_NE (burger, nullptr);
    ASSERT_TRUE (pick_input (*burger, "SLIDE", "E2's page")) << "the menu button of the page opens no menu of inputs";
    EXPECT_TRUE (test::run_message_loop_until ([&] { return setup.e2_mode.get() == 2; })) << "the setup keeps no slide for E2";
    auto* midi_src = dynamic_cast<TextLabel*> (on_page ("midi_src"));
    ASSERT_NE (midi_src, nullptr);
    EXPECT_TRUE (test::run_message_loop_until ([&] { return midi_src->getText() == "SLIDE"; }))
        << "the page reads \"" << midi_src->getText() << "\"";
    ASSERT_NE (item_source ("exp2"), nullptr);
    EXPECT_TRUE (test::run_message_loop_until ([&] { return item_source ("exp2")->getText() == "SLIDE"; }))
        << "the item reads \"" << item_source ("exp2")->getText() << "\"";

    // On the item of E3: its input's name.
    auto* e3_source = item_source ("exp3");
    ASSERT_NE (e3_source, nullptr);
    ASSERT_TRUE (pick_input (*e3_source, "PITCHBEND", "E3's item")) << "the input's name on the item opens no menu of inputs";
    EXPECT_TRUE (test::run_message_loop_until ([&] { return setup.e3_mode.get() == 4; })) << "the setup keeps no pitch bend for E3";
    EXPECT_TRUE (test::run_message_loop_until ([&] { return e3_source->getText() == "PITCHBEND"; }))
        << "the item reads \"" << e3_source->getText() << "\"";

    faults.addArray (faults_on_screen ("after the picks"));
    faults.addArray (test::failures_logged (log));
    EXPECT_TRUE (faults.isEmpty()) << faults.joinIntoString ("\n");
}

} // namespace product_editor_modulation_test
} // namespace tlvn
