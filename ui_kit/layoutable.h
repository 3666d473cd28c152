#pragma once

#include "core/signal.h"
#include "ui_kit/component_observer.h"
#include "ui_kit/named_colour.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace tlvn
{

class PluginUi;

/** Where a layout puts an element in its cell: weights, margins as fractions of the cell, and the
    position in a fixed-position layout. The default is the one every element starts from. */
struct SizeHints
{
    float W = 1.0f;          // width weight; width fraction in a fixed-position layout
    float H = 1.0f;          // height weight; height fraction in a fixed-position layout
    float L = 0.0f;          // extra left margin
    float R = 0.0f;          // extra right margin
    float S = 0.0f;          // added to the left and the right margin
    float V = 0.0f;          // added to the top and the bottom margin
    float A = 0.0f;          // margin on all four sides
    float T = 0.0f;          // extra top margin
    float B = 0.0f;          // extra bottom margin
    float pos_hint_x = 0.0f; // left edge in a fixed-position layout; -1 centres
    float pos_hint_y = 0.0f; // top edge in a fixed-position layout
};

/** Members of an element by key, so the layout script can set any element's settings from text
    without knowing its class. Points at the members; owns nothing. Keys compare exactly. */
template <typename T>
class NamedValues
{
public:
    NamedValues()
        : _members (101)
    {
    }

    NamedValues (const NamedValues&) = delete;
    NamedValues& operator= (const NamedValues&) = delete;

    void add (const juce::String& key, T* member) { _members.set (key, member); }

    /** Forgets a key, for members that go before the element does (a replaced slider style's). */
    void remove (const juce::String& key) { _members.remove (key); }
    bool contains (const juce::String& key) const { return _members.contains (key); }

    /** The member registered under `key`, or null. */
    T* get (const juce::String& key) const { return _members.contains (key) ? _members[key] : nullptr; }

    /** Writes the member registered under `key`; true when the value changed. A key nobody
        registered writes nothing and gives false. */
    bool set_value (const juce::String& key, const T& value)
    {
        auto* member = get (key);
        if (member == nullptr || *member == value)
            return false;
        *member = value;
        return true;
    }

    int size() const { return _members.size(); }
    void clear() { _members.clear(); }

    /** Calls `fn (key, member)` for every registered member, in the map's order. */
    template <typename F>
    void for_each (F&& fn) const
    {
        for (typename juce::HashMap<juce::String, T*>::Iterator it (_members); it.next();)
            fn (it.getKey(), it.getValue());
    }

private:
    juce::HashMap<juce::String, T*> _members;
};

/** Turns an image grey in place with integer arithmetic on its premultiplied pixels, then draws
    it at the given opacity: what a greyed-out element and all its children look like. */
class DesaturateEffect : public juce::ImageEffectFilter
{
public:
    void applyEffect (juce::Image& image, juce::Graphics& g, float scale_factor, float alpha) override;

    /** The greying alone. */
    static void desaturate (juce::Image& image);
};

/** A look-and-feel that can show the trash cursor while an item is dragged off its strip. The
    kit's look-and-feel implements it. */
class TrashCursorSwitch
{
public:
    virtual ~TrashCursorSwitch() = default;
    virtual void set_show_trash_cursor (bool show) = 0;
};

/** The mix-in of every layout and widget of the kit (an element): size hints by which layouts
    place it, settings by key for the layout script, frame settings, greying out, accessibility
    texts, an observer of its component and a signal that it goes.

    The component is the element's own (for a class derived from both, the object itself) and
    must be constructed before the mix-in and outlive it. Message thread only. */
class Layoutable : public virtual Receiver
{
public:
    Layoutable (PluginUi* plugin_ui, juce::Component& component, const SizeHints& hints);
    ~Layoutable() override;

    Layoutable (const Layoutable&) = delete;
    Layoutable& operator= (const Layoutable&) = delete;

    /** Called after the layout script wrote settings; rebuild what depends on them. */
    virtual void updated_named_params() {}

    /** Copies the texts to the component's accessibility properties: the title only when it has
        none, the description from `_desc`, the help from `_help` or else the tooltip. */
    virtual void update_accessibility();

    /** A debugging aid: the element's type and "$" + its name. */
    virtual juce::String _to_string();

    /** Moves `child` (an element) out of its parent and, with `add`, into this element's
        component in front of its siblings. The first adoption makes the child visible; later
        moves keep its visibility. Without `add` the child is only taken out of its parent. */
    virtual void add_child (juce::Component& child, bool add);

    /** Lays the component out again, then every descendant element. Children that are not
        elements are skipped with everything inside them. */
    virtual void update_layout();

    virtual bool is_dragable() const { return true; }
    virtual void set_tooltip (juce::String text);
    virtual juce::String get_tooltip();
    virtual void start_drag() {}

    /** Draws the element and its children grey at reduced opacity, or normally again. */
    void set_grayed_out (bool grayed);

    /** Sets the opacity again for the editor's high-contrast flag, here and in every descendant
        element. The argument is not consulted. */
    void update_high_contrast_mode (bool);

    /** Asks the kit's look-and-feel to show or hide the trash cursor; any other look-and-feel is
        left alone. */
    void show_trash_mouse_cursor (bool show);

    /** Draws the debug outlines and the element's frame in its own coordinates: "oval" and
        "foval" (a filled pill, "foval" with an inset outline), "inner", "flat", "round", "fill",
        and "block" (a rounded panel with an optional header band along the bottom, in the disabled
        colour while this element or an element above it is greyed out). The type is compared
        exactly; any other text draws no frame. Layouts call it after their background. */
    void paint_frame (juce::Graphics& g);

    /** Gives `child` the part of `cell` its margins leave: single-precision sums, truncated, never
        a negative size. A child that is not an element gets the whole cell. */
    static void set_bounds (juce::Component& child, juce::Rectangle<int> cell);

    /** The element part of a component, or null when it is none. */
    static Layoutable* as_element (juce::Component* component) { return dynamic_cast<Layoutable*> (component); }

    juce::Component& get_component() const { return _component; }

    static bool _debug_draw_outer_borders;
    static bool _debug_draw_inner_borders;

protected:
    juce::Component& _component;

public:
    juce::String _parent_name;
    juce::String _name;
    SizeHints _hints;
    PluginUi* _plugin_ui = nullptr;
    ComponentObserver _observer;
    NamedValues<float> _named_floats;
    NamedValues<juce::String> _named_strings;
    bool _adopted = false;
    Signal<> _on_dtor { "Layoutable::_on_dtor" };
    juce::String _tooltip;
    juce::String _frame_type;
    NamedColour _frame_clr { "shade4" };
    NamedColour _frame_clr2 { "shade4" };
    float _header_h = 0.0f;
    float _header_alpha = 0.5f;
    float _with_header = 0.0f;
    NamedColour _frame_back_clr { "invisible" };
    NamedColour _disabled_frame_clr { "block_disabled_frame_clr" };
    float _frame_thick = 1.0f;
    float _round_corners = 1.0f;
    float _sharp_left = 0.0f;
    float _sharp_right = 0.0f;
    std::shared_ptr<DesaturateEffect> _desaturate_effect = std::make_shared<DesaturateEffect>();
    bool _grayed_out = false;
    float _gray_out_alpha = 0.6f;
    Layoutable* _tab_container = nullptr;
    bool _drag_allowed = true;
    juce::String _desc;
    juce::String _help;

private:
    /** The colour of a block frame's header band. */
    juce::Colour block_header_colour();

    /** The opacity for the greyed state and the editor's high-contrast flag. */
    float grayed_opacity() const;
};

} // namespace tlvn
