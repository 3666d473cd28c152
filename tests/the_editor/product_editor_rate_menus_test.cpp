// The rate and tempo menus of the shipped editor, picked as a user picks them: the LFO page's, the
// delay panel's and the arpeggiator panel's. A pick in the rate menu sets the rate to the musical
// value picked and the text shows it; a pick in the tempo menu sets the tempo, stops the rate
// following the host, shows the tempo, and one UNDO takes the pick back.

#include "blocks/fx_delay_block.h"
#include "blocks/midi/midi_arp_block.h"
#include "params/float_value.h"
#include "params/param_registry.h"
#include "params/plugin_param.h"
#include "support/product_editor_pages.h"
#include "widgets/text_label.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace tlvn
{
namespace product_editor_rate_menus_test
{

using test::PagesWalk;

/** Where the menus stand: the kit that holds the rate text, the tempo text and their parameters. */
struct Menus
{
    juce::Component* rate_text = nullptr;
    juce::Component* tempo_text = nullptr;
    PluginParam* rate = nullptr;
    PluginParam* tempo = nullptr;
    PluginParam* sync = nullptr;
};

class RateMenusWalk : public PagesWalk
{
protected:
    PluginParam* param (const juce::String& id) { return model()._param_registry->get_param (id).get(); }

    Menus lfo_page()
    {
        Menus m;
        if (auto* page = show_source_page (ID::CFO_TYPE_ID))
        {
            m.rate_text = named_below (*page, "rate_label");
            m.tempo_text = named_below (*page, "bpm");
        }
        m.rate = param ("cfo1_RATE");
        m.tempo = param ("cfo1_BPM");
        m.sync = param ("cfo1_SYNC");
        return m;
    }

    Menus delay_panel()
    {
        Menus m;
        if (auto* panel = add_only_block ("fx1_btn", "fx1_tab", "fx1_strip", "fx1_burger", "DELAY"))
        {
            m.rate_text = panel->_kit._try_get_as_component ("rate_label");
            m.tempo_text = panel->_kit._try_get_as_component ("bpm_value");
            const auto& params = panel->_block->_params;
            m.rate = params[(size_t) FxDelayBlock::rate].get();
            m.tempo = params[(size_t) FxDelayBlock::bpm].get();
            m.sync = params[(size_t) FxDelayBlock::sync].get();
        }
        return m;
    }

    Menus arp_panel()
    {
        Menus m;
        if (! show_page ("midi_btn", "midi_tab"))
            return m;
        for (auto* panel : test::block_panels_in (find ("midi_strip")))
            if (dynamic_cast<MidiArpBlock*> (panel->_block.get()) != nullptr)
            {
                m.rate_text = panel->_kit._try_get_as_component ("rate_label");
                m.tempo_text = panel->_kit._try_get_as_component ("bpm_value");
                const auto& params = panel->_block->_params;
                m.rate = params[0].get();
                m.tempo = params[(size_t) MidiArpBlock::bpm_index].get();
                m.sync = params[(size_t) MidiArpBlock::sync_index].get();
            }
        return m;
    }

    static juce::String text_of (juce::Component* c)
    {
        auto* label = dynamic_cast<TextLabel*> (c);
        return label != nullptr ? label->getText() : juce::String();
    }
};

TEST_F (RateMenusWalk, ARateOrTempoPickedInTheMenusOfTheLfoDelayAndArpeggiatorSetsItsParameterAndShowsIt)
{
    ASSERT_NE (fixture.open(), nullptr);
    struct Case
    {
        const char* where;
        std::function<Menus()> reach;
        const char* rate_item;
        float cycles_per_bar;
        const char* tempo_item;
    };
    // Musical values the defaults are not, and tempi none of them starts at.
    const Case cases[] = {
        { "LFO page", [this] { return lfo_page(); }, "1/8", 8.0f, "97" },
        { "delay panel", [this] { return delay_panel(); }, "1/4d", 8.0f / 3.0f, "133" },
        { "arpeggiator panel", [this] { return arp_panel(); }, "1/4t", 6.0f, "61" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.where);
        const auto m = c.reach();
        ASSERT_NE (m.rate_text, nullptr);
        ASSERT_NE (m.tempo_text, nullptr);
        ASSERT_TRUE (m.rate != nullptr && m.tempo != nullptr && m.sync != nullptr);

        click (*m.rate_text);
        ASSERT_TRUE (pick_when_shown (c.rate_item)) << menu_when_shown().joinIntoString (" | ");
        EXPECT_TRUE (test::run_message_loop_until ([&] {
            return std::abs (m.rate->value->get_ranged_value() - c.cycles_per_bar) < 1.0e-3f;
        })) << "the rate is " << m.rate->value->get_ranged_value();
        // Labels show their texts in capitals.
        EXPECT_TRUE (test::run_message_loop_until ([&] { return text_of (m.rate_text).equalsIgnoreCase (c.rate_item); }))
            << "the rate reads \"" << text_of (m.rate_text) << "\"";
        close_menus();

        // Following the host first, so that the pick is seen to stop it.
        m.sync->value->set_value_01_wo_um (1.0f);
        const float tempo_before = m.tempo->value->get_ranged_value();
        click (*m.tempo_text);
        ASSERT_TRUE (pick_when_shown (c.tempo_item)) << menu_when_shown().joinIntoString (" | ");
        const float tempo = juce::String (c.tempo_item).getFloatValue();
        EXPECT_TRUE (test::run_message_loop_until ([&] {
            return std::abs (m.tempo->value->get_ranged_value() - tempo) < 0.5f;
        })) << "the tempo is " << m.tempo->value->get_ranged_value();
        EXPECT_LT (m.sync->value->get_value_01(), 0.5f) << "a tempo picked by hand still follows the host";
        EXPECT_TRUE (test::run_message_loop_until ([&] { return text_of (m.tempo_text) == c.tempo_item; }))
            << "the tempo reads \"" << text_of (m.tempo_text) << "\"";
        close_menus();

        auto* undo = find ("undo");
        ASSERT_NE (undo, nullptr);
        click (*undo);
        EXPECT_TRUE (test::run_message_loop_until ([&] {
            return std::abs (m.tempo->value->get_ranged_value() - tempo_before) < 0.5f
                   && m.sync->value->get_value_01() > 0.5f;
        })) << "one UNDO leaves the tempo at " << m.tempo->value->get_ranged_value();
    }
}

} // namespace product_editor_rate_menus_test
} // namespace tlvn
