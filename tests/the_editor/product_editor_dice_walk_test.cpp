// The browse page's dice and random buttons of the shipped editor, pressed through the window's
// peer: holding the dice changes the sound's parameters while it is held, and random loads one of
// the presets the list shows.

#include "core/the_vst.h"
#include "params/float_value.h"
#include "params/param_registry.h"
#include "params/plugin_param.h"
#include "presets/preset_browser.h"
#include "state/the_state.h"
#include "support/product_editor_pages.h"

#include <gtest/gtest.h>

#include <map>

namespace tlvn
{
namespace product_editor_dice_walk_test
{

using test::PagesWalk;

/** Every host parameter's normalised value. */
std::map<juce::String, float> values_of (ParamRegistry& registry)
{
    std::map<juce::String, float> values;
    for (const auto& id : registry.get_all_host_param_ids())
        if (auto param = registry.get_param (id))
            values[id] = param->value->get_value_01();
    return values;
}

int changed_between (const std::map<juce::String, float>& a, const std::map<juce::String, float>& b)
{
    int changed = 0;
    for (const auto& [id, value] : a)
        if (auto it = b.find (id); it != b.end() && it->second != value)
            ++changed;
    return changed;
}

TEST_F (PagesWalk, HoldingTheDiceChangesTheSoundsParametersUntilItIsReleased)
{
    ASSERT_NE (fixture.open(), nullptr);
    ASSERT_TRUE (show_page ("browse_btn", "browse_tab"));
    auto* dice = find ("dice");
    ASSERT_NE (dice, nullptr);
    auto& registry = *model()._param_registry;
    const auto before = values_of (registry);

    // Pressed and held: no release until the sound has moved.
    auto* editor = fixture.editor.get();
    const auto at = editor->getLocalPoint (dice, dice->getLocalBounds().getCentre()).toFloat();
    using Mods = juce::ModifierKeys;
    const auto send = [&] (Mods mods) {
        _time += 100;
        Mods::currentModifiers = mods;
        editor->getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods,
                                             juce::MouseInputSource::defaultPressure,
                                             juce::MouseInputSource::defaultOrientation, _time);
    };
    send ({});
    send (Mods::leftButtonModifier);
    EXPECT_TRUE (test::run_message_loop_until ([&] { return changed_between (before, values_of (registry)) >= 3; }))
        << "holding the dice changed " << changed_between (before, values_of (registry)) << " parameters";
    send ({});

    // A roll is one step of the history: UNDO takes the last one back.
    const auto rolled = values_of (registry);
    auto* undo = find ("undo");
    ASSERT_NE (undo, nullptr);
    click (*undo);
    EXPECT_TRUE (test::run_message_loop_until ([&] { return changed_between (rolled, values_of (registry)) > 0; }))
        << "UNDO took no roll back";
}

TEST_F (PagesWalk, RandomLoadsOneOfThePresetsTheListShows)
{
    // Three presets in the user's folder, saved from the live patch under their own names.
    const juce::StringArray names { "RANDOM ONE", "RANDOM TWO", "RANDOM THREE" };
    auto folder = TheVST::get_user_presets_dir();
    folder.createDirectory();
    for (const auto& name : names)
        ASSERT_TRUE (model()._state->save_state_as_file (folder.getChildFile (name + TheVST::_save_preset_suffix), false));
    model()._state->get_parts_tree().setProperty (ID::PATCH_FILENAME, juce::String(), nullptr);
    model()._preset_browser->get_all_presets().reset();
    model()._preset_browser->update_filtered();

    ASSERT_NE (fixture.open(), nullptr);
    ASSERT_TRUE (show_page ("browse_btn", "browse_tab"));
    auto* random = find ("random");
    ASSERT_NE (random, nullptr);
    const auto patch = [&] { return model()._state->get_parts_tree()[ID::PATCH_FILENAME].toString(); };
    ASSERT_TRUE (patch().isEmpty());

    click (*random);
    EXPECT_TRUE (test::run_message_loop_until ([&] {
        for (const auto& name : names)
            if (juce::File (patch()).getFileNameWithoutExtension() == name || patch().contains (name))
                return true;
        return false;
    })) << "the patch is \"" << patch() << "\"";
}

} // namespace product_editor_dice_walk_test
} // namespace tlvn
