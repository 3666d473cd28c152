// The model's reactions to its setup, state and undo steps, its decomposition jobs and its
// tear-down.

#include "the_plugin/the_model.h"

#include "modulation/modulation_registry.h"
#include "params/plugin_param.h"
#include "resynth/nmf_set.h"
#include "the_plugin/plugin_processor.h"
#include "the_plugin/the_out.h"
#include "the_plugin/the_plugin_state.h"
#include "the_plugin/the_synth.h"
#include "the_plugin/the_voice.h"

namespace tlvn
{

// ---- Reactions ----------------------------------------------------------------------------------

void TheModel::on_sample_1_changed()
{
    if (_plugin_state == nullptr)
        return;

    _nmf_set_1 = NMFSet::create_from_var (_plugin_state->get_sample_1());
    if (_synth == nullptr)
        return;

    // A long sample takes a good part of a second to build: it is built off the message thread
    // and published once built; the voices play the previous one until then. The signal tells
    // of the sample the voices now get.
    juce::WeakReference<Receiver> weak (this);
    _synth->load_sample (1, _nmf_set_1, [weak, this] {
        if (weak.get() != nullptr)
            _on_sample_changed.emit();
    });
}

int TheModel::compute_latency_samples() const
{
    const double rate = _sample_rate.load();
    if (_out == nullptr || _out->_limiter_on == nullptr || rate <= 0.0)
        return 0;
    if (_out->_limiter_on->value->get_value_01() <= 0.5f)
        return 0;
    return TheOut::limiter_latency_for (rate);
}

void TheModel::update_latency()
{
    _processor.set_latency_samples (compute_latency_samples());
}

void TheModel::connect_sample_and_latency_reactions()
{
    if (_plugin_state != nullptr)
        _plugin_state->sample_1_changed.connect (this, [this] { on_sample_1_changed(); });

    if (_out != nullptr && _out->_limiter_on != nullptr)
        _out->_limiter_on->value->_on_value01_changed.connect_async (this, [this] (float) { update_latency(); });
}

void TheModel::connect_last_reactions()
{
    _state->_on_before_setting_state.connect (this, [this] { panic(); });
    _undo_manager->_on_new_transaction.connect (this, [this] (juce::String name) { usage_stats.count_transaction (name); });
}

// ---- Decomposition jobs ---------------------------------------------------------------------------

DecomposerWidget* TheModel::start_decomposition (juce::File file, juce::Component* centre_on, bool use_v2,
                                                 int osc_number, std::function<void (std::shared_ptr<NMFSet>)> on_done)
{
    if (_tear_down.load())
        return nullptr;

    // The worker's hand-over arrives through the message queue, maybe after the model has gone
    // or been torn down: it reaches the model only while the model still wants it.
    juce::WeakReference<Receiver> weak (this);
    auto handover = [weak, this, on_done = std::move (on_done)] (std::shared_ptr<NMFSet> set) {
        if (weak.get() == nullptr || _tear_down.load())
            return;
        if (on_done)
            on_done (std::move (set));
    };
    return _decompositions.start (std::move (file), centre_on, this, std::move (handover), use_v2, osc_number);
}

// ---- Tear-down -----------------------------------------------------------------------------------

void TheModel::on_tear_down()
{
    _tear_down.store (true);

    if (! _decompositions.cancel_all (decomposition_cancel_ms))
        log_error ("a decomposition did not stop within " + juce::String (decomposition_cancel_ms) + " ms");
}

void TheModel::tear_down_state()
{
    UserStats::merge_into_file (UserStats::get_file(), usage_stats);

    // The host has stopped audio: the empty offset computers become current at once.
    if (const auto params = _param_registry->get_newest_map())
        for (const auto& [id, param] : *params)
            if (param != nullptr)
                param->_clear_modulated_value_when_stopped();

    if (_modulation_registry != nullptr)
    {
        auto tree = _modulation_registry->get_value_tree();
        juce::Array<juce::ValueTree> connections;
        for (const auto& child : tree)
            connections.add (child);

        const ScopedStateLock lock (_state_lock);
        for (const auto& child : connections)
            if (const int index = tree.indexOf (child); index >= 0)
                tree.removeChild (index, nullptr);
    }

    // Later state changes reach neither the setups nor any listener.
    _state->attach_setup (_state->get_setup()._name, {}, {});
    _state->attach_instance_vals (_state->get_instance_vals()._name, {}, {});
    _state->remove_all_listeners();

    // The reducer refers to this model's block registry, which goes before the base's state
    // owner does: a state set during the rest of the tear-down must not reach it.
    _state->_state_reducer = nullptr;
}

TheModel::~TheModel()
{
    stopTimer();
    unlink_from_all();

    // Normally done by on_tear_down already; a model ended without it still stops its workers.
    _tear_down.store (true);
    _decompositions.cancel_all (decomposition_cancel_ms);

    tear_down_state();
    log ("TheModel::dtor");
}

} // namespace tlvn
