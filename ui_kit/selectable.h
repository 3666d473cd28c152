#pragma once

#include "core/shared_property.h"
#include "core/signal.h"
#include "ui_kit/named_colour.h"
#include "ui_kit/std_layouts.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace tlvn
{

/** The mix-in of a component that can be the one selected member of a selection group. It
    follows its group's selection through a shared property and hears only when its own state
    flips. Message thread only. */
class Selectable : public virtual Receiver
{
public:
    Selectable();

    /** A selected member that goes leaves its group with nothing selected, and tells everyone. */
    ~Selectable() override;

    Selectable (const Selectable&) = delete;
    Selectable& operator= (const Selectable&) = delete;

    /** Called only when this item's selected state flips; `selected` is the new state. */
    virtual void selection_state_has_changed (bool selected);

    /** Follows the selection of the property this item holds now. */
    void _connect();

    /** The selection of the group this item was attached to last; until then its own. */
    SharedProperty<Selectable*> _the_selected { "SelectionGroup::_the_selected", nullptr };
    /** What this item last knew of its own state. */
    bool _is_selected = false;
    Signal<> _on_dtor { "Selectable::_on_dtor" };

private:
    void on_selection (Selectable* selected);
};

/** A named set of components of which at most one is selected. A press on a member, or on
    anything inside it, selects that member. Made only by `SelectionGroupsHolder`. */
class SelectionGroup
    : public juce::MouseListener
    , public Receiver
{
public:
    explicit SelectionGroup (const juce::String& name);

    /** Every member still alive stops sending it presses. */
    ~SelectionGroup() override;

    SelectionGroup (const SelectionGroup&) = delete;
    SelectionGroup& operator= (const SelectionGroup&) = delete;

    /** Makes `component`, which must be a `Selectable`, a member: the group hears its presses
        and those of everything inside it, and the member follows the group's selection from now
        on. Its state is not looked at until the selection next changes. */
    void attach (juce::Component* component);

    /** Selects the nearest selectable component up from the one pressed. */
    void mouseDown (const juce::MouseEvent& e) override;

    const juce::String name;
    Signal<> _on_dtor { "SelectionGroup::_on_dtor" };
    /** The one selected item, or null. Set it to select from code; connect to follow. */
    SharedProperty<Selectable*> _the_selected { "SelectionGroup::_the_selected", nullptr };

private:
    void forget_if_selected (Selectable* item);
};

/** The editor's selection groups by name; a group is made the first time its name is used and
    lives as long as the holder (or longer, while someone keeps its pointer). */
class SelectionGroupsHolder
{
public:
    SelectionGroupsHolder() = default;
    ~SelectionGroupsHolder();

    SelectionGroupsHolder (const SelectionGroupsHolder&) = delete;
    SelectionGroupsHolder& operator= (const SelectionGroupsHolder&) = delete;

    /** The group of that name, made when there is none. Never null. */
    std::shared_ptr<SelectionGroup> get (const juce::String& name);

    /** Makes `component` (a `Selectable`) a member of the group of that name. */
    void attach_to (const juce::String& name, juce::Component* component);

private:
    juce::HashMap<juce::String, std::shared_ptr<SelectionGroup>> _groups;
};

/** The thickness and arm length of the corner brackets that mark a selected layout of the given
    size. */
struct SelectionBrackets
{
    float thickness;
    float arm;

    static SelectionBrackets for_size (float w, float h);

    /** Draws an L-shaped bracket into each corner, along the edges, so half of each line's
        thickness falls outside and is clipped. */
    static void paint (juce::Graphics& g, float w, float h, juce::Colour colour);
};

/** A standard layout that can be selected: while it is its group's selection it draws a
    corner bracket in each corner under its frame. It paints no background. Message thread
    only. */
template <typename BaseLayout>
class SelectableLayout
    : public BaseLayout
    , public Selectable
{
public:
    SelectableLayout (PluginUi* plugin_ui, const SizeHints& hints)
        : BaseLayout (plugin_ui, hints)
    {
    }

    ~SelectableLayout() override { this->unlink_from_all(); }

    void paint (juce::Graphics& g) override
    {
        if (_the_selected.get() == this)
            SelectionBrackets::paint (g, float (this->getWidth()), float (this->getHeight()), _indicator_clr.get_clr());
        this->paint_frame (g);
    }

    void selection_state_has_changed (bool) override { this->repaint(); }

    /** Owners may rename it, and repaint, to mark one cell in another colour. */
    NamedColour _indicator_clr { "sel_indicator_default" };
};

extern template class SelectableLayout<V_Layout>;
extern template class SelectableLayout<H_Layout>;

} // namespace tlvn
