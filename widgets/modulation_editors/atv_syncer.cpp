#include "widgets/modulation_editors/atv_syncer.h"

#include "core/the_log.h"
#include "modulation/mod_src_provider.h"
#include "state/ids.h"
#include "widgets/labeled_slider.h"
#include "widgets/modulation_editors/atv_slider.h"

#include <utility>

namespace tlvn
{

ATVSyncer::ATVSyncer (juce::String mod_src_uuid, const SharedProperty<Selectable*>& selected_slider,
                      std::shared_ptr<ModulationRegistry> mod_registry, ATVSlider* atv, TlvnUndoManager* undo_manager)
    : _mod_src_uuid (std::move (mod_src_uuid))
    , _selected_slider (selected_slider)
    , _mod_registry (std::move (mod_registry))
    , _atv (atv)
    , _undo_manager (undo_manager)
{
    if (! source_exists())
        TheLog::log_static_msg ("ATVSyncer::ctor with non-xisting ModSrc " + _mod_src_uuid);
}

ATVSyncer::~ATVSyncer()
{
    unlink_from_all();
}

std::shared_ptr<ATVSyncer> ATVSyncer::bind (juce::String mod_src_uuid, const SharedProperty<Selectable*>& selected_slider,
                                            std::shared_ptr<ModulationRegistry> mod_registry, ATVSlider* atv,
                                            TlvnUndoManager* undo_manager)
{
    if (atv == nullptr || mod_registry == nullptr)
        return {};

    auto syncer = std::make_shared<ATVSyncer> (std::move (mod_src_uuid), selected_slider, mod_registry, atv, undo_manager);
    auto* s = syncer.get();
    mod_registry->_on_modulation_added.connect (s, &ATVSyncer::on_modulation_added);
    mod_registry->_on_modulation_removed.connect (s, &ATVSyncer::on_modulation_removed);
    s->_selected_slider._on_change_trigger.connect (s, &ATVSyncer::on_selected_plugin_param_changed);
    atv->_value._on_change.connect (s, &ATVSyncer::on_atv_value_changed);
    atv->on_drag_start.connect (s, &ATVSyncer::on_atv_drag_start);
    atv->on_drag_stop.connect (s, &ATVSyncer::on_atv_drag_stop);
    s->on_selected_plugin_param_changed();
    atv->_atv_syncer = syncer;
    s->update();
    return syncer;
}

bool ATVSyncer::source_exists() const
{
    const auto* provider = _mod_registry != nullptr && _mod_registry->_mod_sys != nullptr
                               ? _mod_registry->_mod_sys->_mod_src_provider
                               : nullptr;
    if (provider == nullptr)
        return false;
    // A copy of the newest list: the provider's lock is held only for the copy.
    const auto list = provider->get_newest_list();
    if (list == nullptr)
        return false;
    for (const auto& source : *list)
        if (source != nullptr && source->_object_id == _mod_src_uuid)
            return true;
    return false;
}

void ATVSyncer::on_modulation_added (juce::String source, juce::String)
{
    if (source == _mod_src_uuid)
        update();
}

void ATVSyncer::on_modulation_removed (juce::String source, juce::String)
{
    if (source == _mod_src_uuid)
        update();
}

void ATVSyncer::on_selected_plugin_param_changed()
{
    juce::String id = ID::INVALID.toString();
    if (auto* slider = dynamic_cast<LabeledSlider*> (_selected_slider.get()))
        if (slider->_bound_param != nullptr)
            id = slider->_bound_param->description.type_id;
    _crt_slider_uuid = id;
    update();
}

void ATVSyncer::on_atv_drag_start()
{
    _dragging = true;
    _ignore_rest_of_drag = false;
}

void ATVSyncer::on_atv_drag_stop()
{
    _dragging = false;
    if (std::exchange (_ignore_rest_of_drag, false))
        update();
}

void ATVSyncer::on_atv_value_changed (float depth)
{
    if (depth == 0.0f || _mod_registry == nullptr || _ignore_rest_of_drag)
        return;
    if (_crt_slider_uuid.isEmpty() || _crt_slider_uuid == ID::INVALID.toString())
        return;
    if (_mod_registry->get_modulation (_mod_src_uuid, _crt_slider_uuid) != nullptr)
        return;

    if (! source_exists())
    {
        TheLog::log_static_error ("ATVSyncer wants to create modulation for non-existing ModSrc=" + _mod_src_uuid);
        return;
    }

    // The creation opens the gesture's undo step; the depth changes of the rest of this drag
    // join it (the dial is bound by the added signal), so one undo takes the whole drag back
    // instead of leaving a modulation at the drag's first depth.
    _mod_registry->user_action_create_modulation (_mod_src_uuid, _crt_slider_uuid, depth, true);
}

void ATVSyncer::update()
{
    if (_atv == nullptr || _mod_registry == nullptr)
        return;

    // Each step may run slots that drop this binding (the dial's owner rebinding it).
    const juce::WeakReference<Receiver> alive (this);
    auto* atv = _atv;

    const bool selected = _crt_slider_uuid.isNotEmpty() && _crt_slider_uuid != ID::INVALID.toString();
    const auto modulation = selected ? _mod_registry->get_modulation (_mod_src_uuid, _crt_slider_uuid) : nullptr;

    if (modulation != nullptr && modulation->depth != nullptr)
    {
        atv->sync_to (std::static_pointer_cast<FloatValue> (modulation->depth), _undo_manager);
        // The binding moves the slider without a notification: the shared depth follows here.
        const auto shown = (float) atv->getValue();
        if (atv->_value.get() != shown)
            atv->_value.set (shown);
        if (alive.get() == nullptr)
            return;
    }
    else
    {
        // A binding lost in the middle of a drag (the modulation was removed elsewhere): the
        // user did not ask for a new one with the rest of it.
        if (_dragging && atv->_syncer != nullptr)
            _ignore_rest_of_drag = true;
        atv->release_binding();
        if (atv->_value.get() != 0.0f)
            atv->_value.set (0.0f);
        if (alive.get() == nullptr)
            return;
        atv->setValue (0.0, juce::sendNotificationAsync);
    }

    if (atv->_is_enabled.get() != selected)
        atv->_is_enabled.set (selected);
}

} // namespace tlvn
