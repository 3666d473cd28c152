#pragma once

#include "core/shared_property.h"
#include "ui_kit/named_colour.h"
#include "ui_kit/selectable.h"
#include "ui_kit/std_layouts.h"

namespace tlvn
{

class ATVSlider;
class PluginUi;
class TextLabel;
class UiKit;

/** What every strip item of a modulation source offers its page: the selectable part (a member
    of the selection group "mod_src"), the depth dial, and hiding the look of being selected.
    Holds the selection state and the colouring they share: the selected item shows its name
    and selection marks in "mod_sel", the others their name in "mod_normal" and no marks.
    Message thread only. */
class ModSrcItemWidgetBase
{
public:
    /** Stores the flag and colours again; `_is_selected` keeps its value. */
    virtual void set_hide_selection_frame (bool hide);
    /** The kit's "svl" and "ATV"; a missing one is logged by the kit and gives null. */
    virtual SelectableLayout<V_Layout>* get_selectable_layout();
    virtual ATVSlider* get_atv();
    virtual ~ModSrcItemWidgetBase();

    /** Follows the newly selected item of "mod_src": emits `_is_selected` only when it flips,
        and colours again in any case. */
    void selection_changed (Selectable* selected);

    /** The name and the selection marks in the colours of the shown state. */
    void update_colour();

    /** The item's own kit, for its page to find the parts by name. */
    UiKit& get_item_kit() { return item_kit(); }

    SharedProperty<bool> _is_selected;
    NamedColour _sel_clr { "mod_sel" };
    NamedColour _normal_clr { "mod_normal" };
    NamedColour _invisible_clr { "invisible" };
    bool _hide_selection_frame = false;

protected:
    explicit ModSrcItemWidgetBase (const juce::String& selected_property_name);

    /** Makes the selectable part a member of "mod_src", follows the group's selection with
        `receiver` owning the link, takes the current selection and colours. */
    void join_mod_src_group (PluginUi* plugin_ui, Receiver* receiver);

    /** The item's own kit, which holds its parts under fixed names. */
    virtual UiKit& item_kit() = 0;

    /** The kit's name "label". */
    TextLabel* get_name_label();
};

} // namespace tlvn
