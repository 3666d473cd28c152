/*
 * Builds the popup menu of MIDI inputs and turns a pick into one call of the handler with a mode
 * and a controller number.
 */
#include "the_editor/dialogs/exp_input_menu.h"

#include "core/cc_names.h"
#include "modulation/mod_src_exp.h"

namespace tlvn
{

juce::PopupMenu create_src_opup_menu (std::function<void (int, int)> on_choice)
{
    // The handler is shared by every item, so a menu of 137 items holds one copy of it.
    auto shared = std::make_shared<std::function<void (int, int)>> (std::move (on_choice));
    // Makes the action of one item. An empty handler is allowed: the pick then does nothing.
    auto pick = [shared] (int mode, int cc) {
        return [shared, mode, cc] {
            if (*shared)
                (*shared) (mode, cc);
        };
    };
    using M = ModSrcMidiBase;

    juce::PopupMenu menu;
    menu.addItem ("VELOCITY", pick (M::velocity, -1));
    menu.addItem ("PRESSURE", pick (M::pressure, -1));
    // The same choice as the first entry of the CC submenu, offered here by its familiar name.
    menu.addItem ("MODWHEEL", pick (M::cc, 1));
    menu.addItem ("SLIDE", pick (M::slide, -1));
    menu.addItem ("PRESSLIDE", pick (M::presslide, -1));
    menu.addSeparator();

    juce::PopupMenu controllers;
    const auto names = CCNames::cc_short_names_list();
    // Controllers count from 1 but the names from 0: controller 1 takes names[0], controller 127
    // names[126].
    for (int cc = 1; cc <= CCNames::nbr_controllers; ++cc)
        controllers.addItem (names[cc - 1].toUpperCase(), pick (M::cc, cc));
    menu.addSubMenu ("CC", std::move (controllers));
    menu.addSeparator();

    menu.addItem ("GLIDE", pick (M::glide, -1));
    menu.addItem ("PITCHBEND", pick (M::pitchbend, -1));
    menu.addItem ("LIFT", pick (M::lift, -1));
    return menu;
}

} // namespace tlvn
