/*
 * Fills in the panels of four MIDI block types. The init functions run when a panel is built: they
 * set up value texts and names and connect clicks on labels to menus. The chord and arpeggiator
 * panels also get a timer hook, whose update function reads the block on each tick and adjusts the
 * display. The arpeggiator's hook carries an ArpShown from one tick to the next as its record of
 * what the panel shows.
 */
#include "the_editor/sound_pages/block_panels/midi_panels.h"

#include "blocks/midi/midi_arp_block.h"
#include "blocks/midi/midi_note_blocks.h"
#include "core/string_utils.h"
#include "core/the_log.h"
#include "params/plugin_param.h"
#include "the_editor/sound_pages/block_panel_hooks.h"
#include "the_editor/sound_pages/block_widget.h"
#include "ui_kit/slider_values_displayer.h"
#include "widgets/labeled_slider.h"
#include "widgets/text_label.h"

#include <memory>

namespace tlvn
{
namespace midi_panels_detail
{
namespace
{

void init_chord (UiKit&, TheUixBase& uix, BlockWidget* panel)
{
    if (panel == nullptr)
        return;
    for (int i = 0; i < panel->_block->_num_float_params; ++i)
        uix.show_value_always ("p_" + juce::String (i), "T", "");
    // The hook lives in the panel and goes with it.
    panel->timer_hook = [&uix, panel] { midi_panels::update_chord_dials (uix, *panel); };
}

void init_midi_transpose (UiKit&, TheUixBase& uix, BlockWidget*)
{
    uix.show_value_always ("p_0", "TRANS ", "");
    uix.show_value_always ("p_1", "OCT ", "");
}

// The script cannot spell a sharp (its comments start with one), so each switch's note name is
// its parameter's short name, written here.
void init_scale (UiKit& kit, TheUixBase&, BlockWidget* panel)
{
    if (panel == nullptr)
        return;
    // Switch k, its label "note_k" and entry k of the parameter list belong together. The loop
    // stops at the shorter of the declared count and the real list, and a label the layout lacks
    // is skipped.
    const auto& params = panel->_block->_params;
    for (int k = 0; k < panel->_block->_num_float_params && k < (int) params.size(); ++k)
        if (auto* note = component_as<TextLabel> (kit._try_get_as_component ("note_" + juce::String (k)));
            note != nullptr && params[(size_t) k] != nullptr)
            note->set_text (params[(size_t) k]->description.short_name);
}

void init_arp (UiKit& kit, TheUixBase& uix, BlockWidget* panel)
{
    if (panel == nullptr || dynamic_cast<MidiArpBlock*> (panel->_block.get()) == nullptr)
        return;

    uix.show_value_always ("p_3", "OCT ", "");
    if (auto* restart = uix.get_as<LabeledSlider> ("p_5"))
        SliderValuesDisplayer::show_always (&uix, restart, &midi_panels::restart_text);

    // Clicks open the menus on the message loop, never inside the press; they end with the page.
    if (auto* rate = component_as<Layoutable> (kit._try_get_as_component ("rate_label")))
        rate->_observer._on_mouse_down.connect_async (&uix, [&uix] {
            uix.show_rate_popup ("rate_label", "p_0", "set arp rate", false);
        });
    const auto& params = panel->_block->_params;
    // Both ids are copied, so the click handlers below hold plain strings and need neither the
    // block nor its parameters when they run.
    const auto sync_id = params[MidiArpBlock::sync_index]->description.type_id;
    const auto bpm_id = params[MidiArpBlock::bpm_index]->description.type_id;
    for (const juce::String label : { "bpm", "bpm_value" })
        if (auto* tempo = component_as<Layoutable> (kit._try_get_as_component (label)))
            tempo->_observer._on_mouse_down.connect_async (&uix, [&uix, label, sync_id, bpm_id] {
                uix.show_bpm_popup (label, sync_id, bpm_id, "change arp bpm");
            });

    // The strip's REMOVE menu passes over elements listed here (see
    // BlockStripUix::offers_remove_menu_over), so a popup press on these labels does not open a
    // second menu.
    panel->names_with_own_menu.addArray ({ "rate_label", "bpm", "bpm_value" });
    // The record must outlast this function and survive copies of the hook, hence the shared
    // pointer: each tick sees what the tick before has written.
    auto shown = std::make_shared<midi_panels::ArpShown>();
    panel->timer_hook = [&uix, panel, shown] { midi_panels::update_arp_panel (uix, *panel, *shown); };
    // Runs one tick at once, so the labels are right before the timer first fires.
    panel->timer_hook();
}

} // namespace
} // namespace midi_panels_detail

namespace midi_panels
{

juce::String restart_text (float steps)
{
    // Rounding comes before the test: 8.2 gives "STPS 8", while 3.4 rounds to 3 and gives "OFF".
    const int r = MidiNoteBlock::nearest (steps);
    return r > 3 ? "STPS " + juce::String (r) : juce::String ("OFF");
}

bool is_idle_interval (const PluginParam& interval)
{
    if (MidiNoteBlock::nearest (interval.value->get_ranged_value()) != 0)
        return false;
    // Having no modulation list at all counts the same as having an empty one. A dial at 0 with a
    // modulation attached is not idle, since its interval can still move.
    const auto modulations = interval.modulated_value._offset_computer.get_next();
    return modulations == nullptr || modulations->is_empty();
}

void update_chord_dials (TheUixBase& uix, const BlockWidget& panel)
{
    const auto& block = *panel._block;
    // With intervals 0, 4, 0, 7, 0, 0 the first dial is idle but stays lit, the dials at 4 and 7
    // are lit, and the third, fifth and sixth are greyed.
    bool idle_before = false;
    for (int i = 0; i < block._num_float_params && i < (int) block._params.size(); ++i)
    {
        const auto& param = block._params[(size_t) i];
        const bool idle = param != nullptr && is_idle_interval (*param);
        if (auto* dial = uix.get_as<Layoutable> ("p_" + juce::String (i)))
            dial->set_grayed_out (idle && idle_before);
        // Updated only after the dial is set. Done earlier, the first idle dial would count itself
        // and go grey too.
        idle_before = idle_before || idle;
    }
}

void update_arp_panel (TheUixBase& uix, const BlockWidget& panel, ArpShown& shown)
{
    auto* arp = dynamic_cast<MidiArpBlock*> (panel._block.get());
    if (arp == nullptr)
        return;
    const auto param = [arp] (int index) { return arp->_params[(size_t) index]; };

    const auto& sync_id = param (MidiArpBlock::sync_index)->description.type_id;
    uix.update_bpm_in_ui (sync_id, param (MidiArpBlock::bpm_index)->description.type_id, "bpm_value", shown.tempo);
    uix.update_rate_in_ui ("p_0", "rate_label", shown.rate);
    if (arp->_tempo_sync != nullptr)
        uix.set_tooltip ("rate_label", "The rate of the arp is " + arp->_tempo_sync->get_delay_time_as_string());

    // The pattern the player runs: the dial with its modulation.
    const int mode = juce::jlimit (0, 7, MidiNoteBlock::nearest (param (MidiArpBlock::pattern_index)->get_globally_modulated_value()));
    // The limit above keeps the index within the eight names even when modulation pushes the
    // setting out of range: 8.6 rounds to 9 and is read as 7.
    const juce::String pattern (ClassicArp::mode_names[mode]);
    if (pattern != shown.pattern)
    {
        auto* dial = uix.get_as<LabeledSlider> ("p_2");
        if (dial != nullptr && dial->label != nullptr)
            dial->label->set_text (pattern);
        else
            TheLog::log_static_error (__merge ({ "cant set slider text", "slider_uid", "=", "p_2", "new_text", "=", pattern }));
        // Stored even when the dial was not found, so the error is logged once for each change of
        // pattern and not on every tick.
        shown.pattern = pattern;
    }

    const bool restart_off = param (MidiArpBlock::steps_index)->value->get_ranged_value() < 4.0f;
    for (const auto* name : { "p_5", "restart" })
        if (auto* element = uix.get_as<Layoutable> (name))
            element->set_grayed_out (restart_off);
}


} // namespace midi_panels

void add_midi_panel_hooks()
{
    using namespace midi_panels_detail;
    // The first slot of each pair, for code that builds widgets into the kit, stays empty: these
    // types only work on a page that is already laid out.
    BlockPanelHooks::add_unless_present ("MidiChords", { nullptr, &init_chord });
    BlockPanelHooks::add_unless_present ("MidiTransposer", { nullptr, &init_midi_transpose });
    BlockPanelHooks::add_unless_present ("MidiArp", { nullptr, &init_arp });
    BlockPanelHooks::add_unless_present ("MidiScale", { nullptr, &init_scale });
}

} // namespace tlvn
