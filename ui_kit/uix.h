#pragma once

#include "core/the_log.h"
#include "ui_kit/ui_kit.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace tlvn
{

class UixSet;

/** A page controller: the logic of one editor page or page part. It finds its widgets in its
    kit and wires them to the model. The editor's set drives it: the four init calls once, in
    this order, then the timer and layout-update calls. Message thread only. */
class Uix
{
public:
    Uix() = default;
    virtual ~Uix() = default;

    Uix (const Uix&) = delete;
    Uix& operator= (const Uix&) = delete;

    /** Periodic work, on every editor tick. */
    virtual void timer_callback() {}

    /** Connects to changes of the plug-in state. */
    virtual void init_respond_to_pluginstate() {}

    /** Connects to changes of the editor's own UI state. */
    virtual void init_respond_to_ui_state() {}

    /** Connects to user actions on the widgets. */
    virtual void init_respond_to_useractions() {}

    /** Gives the widgets their first contents. */
    virtual void init_the_ui() {}

    /** Refreshes what depends on the layout after it was built and bound again. */
    virtual void layout_update() {}

    /** The kit in which the controller's widgets are registered. */
    virtual UiKit* get_uikit() = 0;

    /** A widget of the controller's kit as a T, or null with the static error line
        "UixSet failed" when it is missing or of another class. */
    template <typename T>
    T* get_as (const juce::String& name)
    {
        auto* kit = get_uikit();
        auto* result = component_as<T> (kit != nullptr ? kit->_get_as_component (name) : nullptr);
        if (kit != nullptr)
            kit->report_lookup (name, result != nullptr);
        if (result == nullptr)
            TheLog::log_static_error ("UixSet failed");
        return result;
    }

    /** The first controller of the set this one belongs to that is a T: how controllers find
        their siblings. Null with the static error line "UixSet failed" when there is none or
        this one is in no set. */
    template <typename T>
    T* find_uix();

    /** The set that owns the controller; null until it is added. */
    UixSet* _uix_set = nullptr;
};

/** The editor's page controllers in their fixed order. It owns them and releases them in the
    order they were added. Message thread only. */
class UixSet
{
public:
    UixSet() = default;

    UixSet (const UixSet&) = delete;
    UixSet& operator= (const UixSet&) = delete;

    /** Takes `uix` over and appends it; calls none of its operations. */
    void add_uix (Uix* uix);

    /** The first controller, in insertion order, that is a T; null with the static error line
        "UixSet failed" when there is none. */
    template <typename T>
    T* get_uix()
    {
        for (auto& uix : _uixes)
            if (auto* found = dynamic_cast<T*> (uix.get()))
                return found;

        TheLog::log_static_error ("UixSet failed");
        return nullptr;
    }

    /** Once, when all controllers are added: the four init calls of each controller, in their
        order, before the next controller starts. */
    void init_all();

    /** Every editor tick, in insertion order. */
    void timer_callback_all();

    /** After the editor's layout was built and bound again, in insertion order. */
    void layout_update_all();

    juce::Array<std::shared_ptr<Uix>> _uixes;
};

template <typename T>
T* Uix::find_uix()
{
    if (_uix_set == nullptr)
    {
        TheLog::log_static_error ("UixSet failed");
        return nullptr;
    }
    return _uix_set->get_uix<T>();
}

} // namespace tlvn
