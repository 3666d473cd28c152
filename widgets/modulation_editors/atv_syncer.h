#pragma once

#include "core/shared_property.h"
#include "core/signal.h"
#include "modulation/modulation_registry.h"
#include "state/tlvn_undo_manager.h"
#include "ui_kit/selectable.h"

#include <memory>

namespace tlvn
{

class ATVSlider;

/** Ties a source's depth dial to the modulation from that source to the selected parameter
    slider: no selection shows a disabled dial at 0, an unmodulated parameter an enabled dial at
    0, a modulated one the dial bound to the modulation's depth. The first non-zero turn of an
    unmodulated dial creates the modulation, and the rest of that drag joins the creation's undo
    step, so one undo takes back the whole gesture. Turning back to 0 keeps the modulation;
    removing it is the owner's (a double click on the dial). A modulation removed elsewhere while
    its dial is dragged leaves the dial unbound, and the rest of that drag creates nothing.
    Message thread only. */
class ATVSyncer : public Receiver
{
public:
    /** `selected_slider` is a holder of the "slider" group's selection. A source the registry
        does not know is logged and otherwise treated as any other. */
    ATVSyncer (juce::String mod_src_uuid, const SharedProperty<Selectable*>& selected_slider,
               std::shared_ptr<ModulationRegistry> mod_registry, ATVSlider* atv, TlvnUndoManager* undo_manager);
    ~ATVSyncer() override;

    /** Makes a binding for the dial and wires it: the registry's added and removed signals, the
        selection, the dial's value and drag signals; then reads the selection, hands the binding
        to the dial (which owns it) and shows the current state. The double click is left to the
        caller. Returns the binding. */
    static std::shared_ptr<ATVSyncer> bind (juce::String mod_src_uuid, const SharedProperty<Selectable*>& selected_slider,
                                            std::shared_ptr<ModulationRegistry> mod_registry, ATVSlider* atv,
                                            TlvnUndoManager* undo_manager);

    void on_modulation_added (juce::String source, juce::String destination);
    void on_modulation_removed (juce::String source, juce::String destination);
    void on_selected_plugin_param_changed();
    void on_atv_value_changed (float depth);
    void on_atv_drag_start();
    void on_atv_drag_stop();

    /** Shows the state of (source, selected parameter) on the dial. */
    void update();

    /** Whether the registry's current source list holds the source. */
    bool source_exists() const;

    juce::String _mod_src_uuid;
    juce::String _crt_slider_uuid;
    SharedProperty<Selectable*> _selected_slider;
    std::shared_ptr<ModulationRegistry> _mod_registry;
    ATVSlider* _atv;
    TlvnUndoManager* _undo_manager;

    /** Between the dial's drag start and stop. */
    bool _dragging = false;

    /** Set when the modulation the dial was bound to went away during a drag: the rest of that
        drag writes nothing, and its end shows the dial's state again. */
    bool _ignore_rest_of_drag = false;
};

} // namespace tlvn
