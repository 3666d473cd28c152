/*
 * Holds what the source pages share: the source's data, the lookup and start of mapper strips, the
 * input's display name and the press handling. A page first gets a MapperStrip, gives its chain to
 * the strip widget, and after the layout is read passes its state to start_mapper_strip(). The
 * resulting controller lives in SourcePageBase and is ticked from the page's timer.
 */
#include "the_editor/modulation_page/mod_src_page_parts.h"

#include "blocks/block_chain.h"
#include "blocks/block_strip_state.h"
#include "core/cc_names.h"
#include "core/the_log.h"
#include "core/var_reading.h"
#include "modulation/mod_src_exp.h"
#include "modulation/modulation_registry.h"
#include "state/ids.h"
#include "state/vt_helpers.h"
#include "the_editor/sound_pages/block_strip_uix.h"
#include "the_editor/the_ui.h"
#include "the_plugin/the_model.h"
#include "ui_kit/ui_kit.h"

namespace tlvn
{

// _tree is declared first and so initialised first; id and number are read from it, not from the
// moved parameter.
SourcePageBase::SourcePageBase (juce::ValueTree tree, TlvnUndoManager* um, std::shared_ptr<ModulationRegistry> mod_reg)
    : _tree (std::move (tree))
    , _um (um)
    , _object_id (VTHelpers::get_object_id_as_string (_tree))
    , _mod_reg (std::move (mod_reg))
    , _index (VarReading::to_int (_tree[ID::MOD_SRC_INDEX]))
{
}

void SourcePageBase::tick_mapper_strip()
{
    if (_block_strip_uix != nullptr)
        _block_strip_uix->timer_callback();
}

MapperStrip expression_mapper_strip (PluginUi* ui, int n, const juce::String& source)
{
    auto* editor = dynamic_cast<TheUi*> (ui);
    auto* model = editor != nullptr ? editor->_model : nullptr;
    // Source 1 is element 0. With three chains, source 0 or 4 fails the test and gets the empty
    // strip.
    if (model != nullptr && n >= 1 && n <= (int) model->_exp_chains.size())
        return { model->_exp_chains[(size_t) n - 1], model->_exp_strips[(size_t) n - 1] };
    return missing_mapper_strip (source);
}

MapperStrip missing_mapper_strip (const juce::String& source)
{
    TheLog::log_static_error ("No mapper chain for " + source + ": its page shows an empty strip");
    return {};
}

std::shared_ptr<BlockStripUix> start_mapper_strip (PluginUi* ui, std::shared_ptr<BlockStripState> state, UiKit& kit)
{
    auto* editor = dynamic_cast<TheUi*> (ui);
    if (editor == nullptr || state == nullptr)
        return nullptr;
    // The controller finds its widget in the kit by name, so "blockchain" must have been added
    // before this call.
    auto uix = std::make_shared<BlockStripUix> (editor, std::move (state), "blockchain", &kit);
    uix->init_respond_to_pluginstate();
    uix->init_respond_to_ui_state();
    uix->init_respond_to_useractions();
    uix->init_the_ui();
    return uix;
}

juce::String shown_input_name (int mode, int cc)
{
    // Limits the display only: a stored controller 0 shows as controller 1, and a negative mode as
    // pressure.
    return ModSrcMidiBase::mod_src_name (juce::jlimit ((int) ModSrcMidiBase::pressure, (int) ModSrcMidiBase::presslide, mode),
                                         juce::jlimit (1, CCNames::nbr_controllers, cc));
}

void on_press (UiKit& kit, const juce::StringArray& names, Receiver& page, std::function<void()> action)
{
    // Names the kit does not hold are skipped. Connections are made in the page's name, so its
    // unlink_from_all() ends them.
    for (const auto& name : names)
        if (auto* element = kit.get_as<Layoutable> (name))
            element->_observer._on_mouse_down.connect (&page, [&page, action] { post_while_alive (&page, action); });
}

} // namespace tlvn
