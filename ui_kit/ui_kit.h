#pragma once

#include "core/signal.h"
#include "core/the_log.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <type_traits>
#include <unordered_set>

namespace tlvn
{

/** `component` as a T: itself for T = juce::Component, else the run-time conversion, null when
    it is null or no T. */
template <typename T>
T* component_as (juce::Component* component)
{
    if constexpr (std::is_same_v<T, juce::Component>)
        return component;
    else
        return dynamic_cast<T*> (component);
}

/** The registry of the named components of one layout-script section: code finds any of them by
    name and class. Initial components are built in code before the section is parsed; dynamic
    layouts are what the layout reader builds from the section. The kit owns most of them: kept
    ones (owned initial components and dynamic layouts built with keep) survive a rebuild under
    their name, the others are released at every rebuild.

    Every registered component is an element; registering it writes the element's name. Names
    compare exactly, and a name is entered once: the first registration wins. Lookups never
    throw: a missing or wrongly typed component gives null and one static log line.

    Message thread only. */
class UiKit : public virtual Receiver
{
public:
    explicit UiKit (juce::String name);
    ~UiKit() override;

    UiKit (const UiKit&) = delete;
    UiKit& operator= (const UiKit&) = delete;

    /** Registers a component built in code before the section is parsed; a script element of the
        same name then places this component instead of building its own. With `own` the kit
        deletes it with itself and keeps it across rebuilds.

        When `name` is already taken the component is neither registered nor owned, even with
        `own`: it stays the caller's to delete (only its component name is set). A caller that
        may hit a taken name checks `_try_get_as_component (name) == component`. */
    void add_initial_component (juce::String name, juce::Component* component, bool own);

    /** Takes every component the layout reader builds. Under the name of an initial or kept
        component it is deleted at once, so the earlier one keeps its place; otherwise the kit
        owns it, kept across rebuilds with `keep`, released at the next rebuild without. */
    void _add_dynamic_layout (juce::String name, juce::Component* component, bool keep);

    /** Enters `name` when it is free (taking ownership with `own`), then names the element that
        holds the name and the passed component. */
    void _add_component (juce::String name, juce::Component* component, bool own);

    /** Releases the dynamic layouts that are not kept, after taking every child out of them so
        that kept and initial components survive until the next build places them again. */
    void _reset_for_rebuild();

    /** The component registered under `name`, or null; no log line. */
    juce::Component* _get_as_component (const juce::String& name) const;

    /** The same, for names that may legitimately be absent. */
    juce::Component* _try_get_as_component (const juce::String& name) const;

    /** The component under `name` as a T, or null with the static error line
        "uikit <name> failed" when it is missing or of another class. */
    template <typename T>
    T* get_as (const juce::String& name) const
    {
        auto* result = component_as<T> (_get_as_component (name));
        report_lookup (name, result != nullptr);
        if (result == nullptr)
            TheLog::log_static_error ("uikit " + name + " failed");
        return result;
    }

    /** Tells a watching test that code asked for `name` as a required widget and whether it got
        one of the class it wanted; names that may be absent go through `_try_get_as_component`
        and are not reported. */
    void report_lookup (const juce::String& name, bool found) const
    {
        if (_tested_lookup_observer)
            _tested_lookup_observer (*this, name, found);
    }

    /** Set by tests that walk a layout: hears every required lookup of every kit. Message thread
        only, like the kits; empty in the product. */
    static inline std::function<void (const UiKit&, const juce::String&, bool)> _tested_lookup_observer;

    const juce::String& get_name() const { return _name; }

    juce::HashMap<juce::String, juce::Component*> _components { 101 };
    juce::Array<std::shared_ptr<juce::Component>> _kept_components;
    juce::Array<std::shared_ptr<juce::Component>> _rebuilt_components;
    juce::Array<juce::String> _initial_names;
    juce::Array<juce::String> _kept_names;
    float _aspect_ratio = 1.0f;
    juce::String _name;

    /** Emitted first thing in the destructor, while every component and name is still there. */
    Signal<> _on_dtor { "UiKit_on_dtor" };
    Signal<> _on_before_parse;
    Signal<> _on_after_parse;
    Signal<> _on_synced_to_state;

private:
    struct NameHash
    {
        size_t operator() (const juce::String& name) const noexcept { return (size_t) name.hash(); }
    };

    /** `_initial_names` and `_kept_names` together: every widget the script names is tested
        against them, and a big kit names thousands. */
    std::unordered_set<juce::String, NameHash> _names_kept_for_good;
};

} // namespace tlvn
