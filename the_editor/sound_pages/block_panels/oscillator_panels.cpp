/*
 * Sets up the panels of the oscillator chain's block types: value texts on dials, a right-click
 * menu of ratios, and the greying of wave generator dials that have no effect. Choices are read
 * from the block's parameter list, where the float parameters come first and the others follow.
 * For the wave generator one update function does all the greying; it runs once at setup and again
 * whenever the unison or waveform choice changes.
 */
#include "the_editor/sound_pages/block_panels/oscillator_panels.h"

#include "blocks/voice_block.h"
#include "params/plugin_param.h"
#include "the_editor/sound_pages/block_panel_hooks.h"
#include "the_editor/sound_pages/block_widget.h"
#include "ui_kit/layoutable.h"

namespace tlvn
{
namespace oscillator_panels_detail
{
namespace
{

/** The choice index of the block's non-float parameter `k`, or -1 when the block has none. */
int choice_index (const VoiceBlock& block, int k)
{
    // The offset skips the float parameters: in a block with 4 of them, k = 1 reads entry 5.
    const int at = block._num_float_params + k;
    if (k < 0 || k >= block._num_other_params || at >= (int) block._params.size() || block._params[(size_t) at] == nullptr)
        return -1;
    return (int) block._params[(size_t) at]->value->get_ranged_value();
}

juce::String choice_id (const VoiceBlock& block, int k)
{
    // An empty id means there is no such parameter, and init_wave_gen then connects nothing for
    // it.
    const int at = block._num_float_params + k;
    return at < (int) block._params.size() && block._params[(size_t) at] != nullptr
               ? block._params[(size_t) at]->description.type_id
               : juce::String();
}

void grey (TheUixBase& uix, const juce::String& name, bool greyed)
{
    if (auto* element = uix.get_as<Layoutable> (name))
        element->set_grayed_out (greyed);
}

// The wave generator's choices, in the order of its non-float parameters.
constexpr int waveform_choice = 0;
constexpr int unison_choice = 1;
constexpr int saw_waveform = 0;

void init_fm (UiKit&, TheUixBase& uix, BlockWidget*)
{
    uix.show_value_when_moving ("p_1");
}

void init_ratio_menu (UiKit& kit, TheUixBase& uix, BlockWidget*)
{
    const auto& menu = oscillator_panels::ratio_menu();
    // Labels and values are matched by position, so both lists must keep the same length and
    // order.
    uix.add_slider_context_menu_on_right_mouse_down ("p_1", kit._get_as_component ("p_1"), menu.labels, menu.values, 1);
}

void init_wave_gen (UiKit&, TheUixBase& uix, BlockWidget* panel)
{
    if (panel == nullptr)
        return;
    // The block outlives its panels; the connections end with the panel's page.
    auto block = panel->_block;
    // The handler shares ownership of the block, so it can read the choices at any time it is
    // called.
    const auto update = [&uix, block] { oscillator_panels::update_wave_gen_ui (uix, *block); };
    for (const int k : { unison_choice, waveform_choice })
        if (const auto id = choice_id (*block, k); id.isNotEmpty())
            uix.on_param_change (id, update);
    // The parameter handlers fire on changes only, so the first state has to be drawn here.
    update();
}

void init_transpose (UiKit&, TheUixBase& uix, BlockWidget*)
{
    uix.show_value_always ("p_0", "TRANS", "");
    uix.show_value_when_moving ("p_1");
    uix.show_value_always ("p_2", "OCT", "");
}

} // namespace
} // namespace oscillator_panels_detail

namespace oscillator_panels
{

const RatioMenu& ratio_menu()
{
    // Built once, on the first call, and then shared by all ratio dials. The 8 positive entries
    // are followed by their 8 negatives, so index 0 is "1/3" with 0.333 and index 8 is "-1/3" with
    // -0.333.
    static const RatioMenu menu = [] {
        const juce::StringArray positive { "1/3", "1/2", "2/3", "1", "2", "2.5", "3", "4" };
        const juce::Array<float> values { 1.0f / 3.0f, 0.5f, 2.0f / 3.0f, 1.0f, 2.0f, 2.5f, 3.0f, 4.0f };
        RatioMenu made;
        made.labels = positive;
        made.values = values;
        for (int i = 0; i < positive.size(); ++i)
        {
            made.labels.add ("-" + positive[i]);
            made.values.add (-values[i]);
        }
        return made;
    }();
    return menu;
}

void update_wave_gen_ui (TheUixBase& uix, const VoiceBlock& block)
{
    using namespace oscillator_panels_detail;
    // A missing choice reads as -1, which is neither "off" nor the saw waveform, so the dials then
    // stay lit.
    const bool unison_off = choice_index (block, unison_choice) == 0;
    for (const auto* name : { "p_1", "p_2", "s_2" })
        grey (uix, name, unison_off);
    grey (uix, "p_3", choice_index (block, waveform_choice) == saw_waveform);
}

} // namespace oscillator_panels

void add_oscillator_panel_hooks()
{
    using namespace oscillator_panels_detail;
    BlockPanelHooks::add_unless_present ("CarrierMod", { nullptr, &init_fm });
    // These three types share one setup function, since each has its ratio on dial "p_1".
    for (const auto* type : { "AmpMod", "RingMod", "OrbMod" })
        BlockPanelHooks::add_unless_present (type, { nullptr, &init_ratio_menu });
    BlockPanelHooks::add_unless_present ("WaveGenBlock", { nullptr, &init_wave_gen });
    BlockPanelHooks::add_unless_present ("TransposeBlock", { nullptr, &init_transpose });
}

} // namespace tlvn
