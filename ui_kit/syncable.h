#pragma once

#include "params/plugin_param.h"
#include "state/tlvn_undo_manager.h"
#include "ui_kit/layoutable.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace tlvn
{

class ButtonSyncer;

/** The mix-in of every widget that edits a parameter. The layout script names the parameter in
    the widget's "sync_to" key; after a kit is built, `UixHelper::sync_to_state` resolves that name
    and hands the parameter to `sync_to`. Message thread only. */
class Syncable
{
public:
    /** Registers `_sync_to` under "sync_to" in the element's text store, so the layout reader
        writes the script's value into it. A null element registers nothing. The element must
        outlive this mix-in or clear its store first (elements do in their destructor). */
    explicit Syncable (Layoutable* element);
    virtual ~Syncable();

    Syncable (const Syncable&) = delete;
    Syncable& operator= (const Syncable&) = delete;

    /** Binds the widget to `param`; edits are recorded under `undo_manager` when it is set. */
    virtual void sync_to (std::shared_ptr<PluginParam> param, TlvnUndoManager* undo_manager) = 0;

    /** The parameter name from the layout script; after a binding, the resolved id. */
    juce::String _sync_to;
};

/** The binding part of a toggle button widget: a two-way link between the widget's button and an
    on/off parameter. The widget constructs it with its own element and button, both of which
    must outlive it (hold it as a member after them, or as a base after them). Every binding
    replaces the previous link, so the button never has more than one syncer listening. */
class SyncableButton : public Syncable
{
public:
    SyncableButton (Layoutable* element, juce::Button* button);
    ~SyncableButton() override;

    /** Writes the resolved id back to `_sync_to`, sets the toggle state from the normalised value
        (before the new link listens, so it is not written back), then makes the new link the
        only one. The description's tooltip, when it has one, becomes the element's. */
    void sync_to (std::shared_ptr<PluginParam> param, TlvnUndoManager* undo_manager) override;

    std::shared_ptr<ButtonSyncer> _button_syncer;
    std::shared_ptr<PluginParam> _param;
    juce::Button* _button = nullptr;
    Layoutable* _element = nullptr;
};

} // namespace tlvn
