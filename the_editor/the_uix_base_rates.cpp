#include "the_editor/the_uix_base.h"

#include "core/rate_conversion.h"
#include "params/float_value.h"
#include "params/plugin_param.h"
#include "the_editor/the_ui.h"
#include "the_plugin/the_model.h"
#include "widgets/labeled_slider.h"
#include "widgets/text_label.h"

#include <cmath>

namespace tlvn
{

namespace the_uix_base_rates_detail
{

/** The table never changes; one copy serves every page. */
const RateConversion& rates()
{
    static const RateConversion table;
    return table;
}

/** Ids 5 ("6 bars") to 11 ("64 bars"): the long bar counts the short menu leaves out. */
bool is_long_bar_count (int id)
{
    return id >= 5 && id <= 11;
}

/** The last item of each column: the slowest of the short bar counts and of the long ones, and
    the fastest straight, dotted and triplet values. */
bool ends_column (int id, const juce::String& name)
{
    return name.startsWith ("1/32") || id == 5 || id == 11;
}

constexpr int rate_menu_columns = 5;
constexpr int bpm_menu_first = 20;
constexpr int bpm_menu_last = 199;
constexpr int bpm_menu_columns = 18;

} // namespace the_uix_base_rates_detail

void TheUixBase::show_rate_popup (const juce::String& anchor, const juce::String& slider,
                                  const juce::String& undo_name, bool short_list)
{
    using namespace the_uix_base_rates_detail;
    const auto& table = rates();

    // Without a parameter the menu still opens, as the user asked for it, but its items write
    // nothing: there is nothing to write to.
    auto* cell = get_as<LabeledSlider> (slider);
    std::shared_ptr<PluginParam> param = cell != nullptr ? cell->_bound_param : nullptr;
    auto* undo_manager = _ui->_undo_manager;

    juce::PopupMenu menu;
    for (int id = 0; id < RateConversion::nbr_ids; ++id)
    {
        if (short_list && is_long_bar_count (id))
            continue;

        const int row = table.row_of_id[id];
        const auto& name = table.names[row];
        const float ranged = float (table.values[row]);

        juce::PopupMenu::Item item (name);
        item.action = [param, undo_manager, undo_name, ranged] {
            if (param != nullptr)
                write_as_undo_step (undo_manager, undo_name, *param, ranged);
        };
        // The short list ends its only bar column at "4 bars", where the long bar counts would follow.
        item.shouldBreakAfter = ends_column (id, name) || (short_list && id == 4);
        menu.addItem (std::move (item));
    }

    show_popup (menu, anchor, rate_menu_columns);
}

void TheUixBase::show_bpm_popup (const juce::String& anchor, const juce::String& sync_id,
                                 const juce::String& bpm_id, const juce::String& undo_name)
{
    using namespace the_uix_base_rates_detail;

    // An unknown id is one log line now and no write at the pick.
    auto sync = find_param (sync_id);
    auto bpm = find_param (bpm_id);
    auto* undo_manager = _ui->_undo_manager;

    juce::PopupMenu menu;
    for (int tempo = bpm_menu_first; tempo <= bpm_menu_last; ++tempo)
    {
        menu.addItem (juce::String (tempo), [sync, bpm, undo_manager, undo_name, tempo] {
            if (sync == nullptr && bpm == nullptr)
                return;
            if (undo_manager != nullptr)
                undo_manager->start_new_transaction (undo_name);
            // A tempo picked by hand is meant to be heard, so the rate stops following the host.
            if (sync != nullptr && sync->value->get_value_01() > 0.5f)
                write_as_gesture (*sync->value, 0.0f);
            if (bpm != nullptr)
                write_as_gesture (*bpm->value, bpm->value->convert_to_01 (float (tempo)));
            if (undo_manager != nullptr)
                undo_manager->stop_transaction();
        });
    }

    show_popup (menu, anchor, bpm_menu_columns);
}

void TheUixBase::update_bpm_in_ui (const juce::String& sync_id, const juce::String& bpm_id,
                                   const juce::String& label, float& shown)
{
    const float tempo = is_param_on (sync_id) ? float (_model != nullptr ? _model->get_host_bpm() : 120.0)
                                              : get_param_value_ranged (bpm_id);
    if (tempo == shown)
        return;
    shown = tempo;

    if (auto* text_label = get_as<TextLabel> (label))
        text_label->set_text (juce::String (std::lround (tempo)));
}

void TheUixBase::update_rate_in_ui (const juce::String& slider, const juce::String& label, float& shown)
{
    auto* cell = get_as<LabeledSlider> (slider);
    if (cell == nullptr || cell->_bound_param == nullptr)
        return;

    const float value = cell->_bound_param->value->get_ranged_value();
    if (value == shown)
        return;
    shown = value;

    if (auto* text_label = get_as<TextLabel> (label))
        text_label->set_text (rate_text (value));
}

juce::String TheUixBase::rate_text (float cycles_per_bar)
{
    const auto& table = the_uix_base_rates_detail::rates();

    // Fastest row first and only a strictly nearer row replaces the best: a rate halfway between
    // two note values shows the faster one.
    int best = 0;
    float best_distance = 100000.0f;
    for (int row = 0; row < table.values.size(); ++row)
    {
        const float distance = std::abs (cycles_per_bar - float (table.values[row]));
        if (distance < best_distance)
        {
            best_distance = distance;
            best = row;
        }
    }

    const float row_value = float (table.values[best]);
    const float deviation = (cycles_per_bar - row_value) / row_value;
    auto text = table.names[best];
    if (std::abs (deviation) >= 0.001f)
        text << (deviation > 0.0f ? " -" : " +");
    return text.toUpperCase();
}

} // namespace tlvn
