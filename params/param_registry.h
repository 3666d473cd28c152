#pragma once

#include "core/realtime_ptr.h"
#include "params/mod_sys.h"
#include "params/plugin_param.h"
#include "params/realtime_slot.h"
#include "state/the_state.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>
#include <memory>

namespace tlvn
{

class Voice;

/** An ordered map by key; juce::String keys are ordered by code point. */
template <typename K, typename V>
using KeyMap = std::map<K, V>;

/** Every live parameter of an instance by id, for the message thread and the audio thread: the
    host parameters, registered once, and the dynamic parameters of the "DYN_PARAM" nodes of
    the state tree, which come and go with their nodes.

    The map and the list of modulated parameters are immutable once published: writers (message
    thread) copy the newest one, change the copy and publish it; the audio thread adopts new
    ones without waiting. */
class ParamRegistry : public TheState::Listener
{
public:
    using ParamMap = KeyMap<juce::String, std::shared_ptr<PluginParam>>;
    using ParamList = juce::Array<std::shared_ptr<PluginParam>>;

    /** Enters itself as the modulation system's registry until it is destroyed. */
    ParamRegistry (std::shared_ptr<IModSys> mod_sys, juce::UndoManager* undo_manager, int num_voices);
    ~ParamRegistry() override;

    /** One parameter per catalogue entry flagged as a host parameter, bound to the processor's
        parameter of the same id, under that id. Ids registered already keep their parameter.
        A gesture on one of them ends by writing its value into the parameter's "PARAM" node
        of `apvts` through the undo manager, so each gesture is its own undo step. */
    void register_host_params (juce::AudioProcessorValueTreeState& apvts);

    /** Detaches every host parameter from the processor's parameter, while those still exist:
        the maps live on in the release pool after the instance is gone. The model's tear-down
        calls it, and so does the destructor. Message thread, once processing has stopped. */
    void detach_host_params();

    bool has_param (juce::String id) const;

    /** The parameter of the id in the newest map, or an empty pointer. */
    std::shared_ptr<PluginParam> get_param (juce::String id) const;

    /** The parameter of the id, else the dynamic parameter of the first direct "DYN_PARAM" child
        of `tree` whose type id is `id`, else an empty pointer: widgets that name a type id bind
        to the parameter of the source whose tree they show. */
    std::shared_ptr<PluginParam> find_best_match (juce::ValueTree tree, juce::String id) const;

    /** The type ids of the host parameters, in map key order. */
    juce::StringArray get_all_host_param_ids() const;

    void state_change_child_added (juce::ValueTree& parent, juce::ValueTree& child) override;
    void state_change_child_removed (juce::ValueTree& parent, juce::ValueTree& child, int former_index) override;

    /** Recomputes the voice's offset of every modulated parameter and restarts the voice's
        countdown at `update_interval` samples. Audio thread: no allocation, no waiting. */
    void AT_force_update_all_modulated_params (Voice* voice) noexcept;

    /** The voice-independent refresh: counts n samples down and, when the countdown runs out,
        recomputes every modulated parameter's global sums and restarts the countdown at
        `update_interval` (set to it, not increased by it). Audio thread. */
    void AT_count_down_global (int n) noexcept;

    int get_num_voices() const noexcept { return _num_voices; }

    /** Samples between two refreshes of a voice's modulated values. */
    static constexpr int update_interval = 32;

    /** The newest map (message thread). */
    std::shared_ptr<const ParamMap> get_newest_map() const { return _params.get_next(); }

    std::shared_ptr<IModSys> _mod_sys;
    RealTimePtr<ParamMap> _params;

    /** Kept by the modulation system: the parameters that have modulations now. */
    RealTimeSlot<ParamList> _modulated_params;

    juce::UndoManager* _undo_manager;

private:
    int _num_voices;

    /** The list the audio thread refreshed last, to find the parameters that left it. */
    std::shared_ptr<ParamList> _AT_adopted_list;

public:
    /** Per voice, the samples until its modulated values are refreshed; the voices count them
        down on the audio thread. -1 until a voice's first refresh. */
    juce::Array<int> _samples_to_update;

    /** Samples until the voice-independent sums are recomputed; -1 refreshes at once. */
    int _global_samples_to_update = -1;
};

} // namespace tlvn
