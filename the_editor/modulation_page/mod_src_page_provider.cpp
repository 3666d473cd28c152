/*
 * Chooses the page class from the source tree's type and builds it with the model's registries and
 * the processor's undo manager. Envelope and CFO pages pass through bound(), which ties their
 * widgets to parameters before the page is returned; the other pages do their own wiring in their
 * constructors. A type that matches nothing ends in a plain label.
 */
#include "the_editor/modulation_page/mod_src_page_provider.h"

#include "modulation/modulation_registry.h"
#include "params/param_registry.h"
#include "state/ids.h"
#include "the_editor/modulation_page/mod_src_adsr_page.h"
#include "the_editor/modulation_page/mod_src_cfo_widget.h"
#include "the_editor/modulation_page/mod_src_exp_page.h"
#include "the_editor/modulation_page/mod_src_keytrack_page.h"
#include "the_editor/modulation_page/mod_src_macro_page.h"
#include "the_editor/modulation_page/mod_src_math_page.h"
#include "the_editor/modulation_page/mod_src_midi_page.h"
#include "the_plugin/model.h"
#include "the_plugin/plugin_processor.h"
#include "ui_kit/uix_helper.h"
#include "widgets/text_label.h"

namespace tlvn
{

namespace mod_src_page_provider_detail
{
/** Binds the page's widgets that name a parameter to the source's parameters, then hands the
    page on. */
template <typename Page>
std::unique_ptr<juce::Component> bound (std::unique_ptr<Page> page, const juce::ValueTree& tree, ParamRegistry* params)
{
    // Needs a fully constructed page, because the binding works on the widgets already in its kit.
    // Without a registry the page is returned unbound.
    if (params != nullptr)
        UixHelper::sync_to_state (page->_kit, tree, *params);
    return page;
}
} // namespace mod_src_page_provider_detail

std::unique_ptr<juce::Component> ModSrcPageProvider2::create_mod_src_page (PluginUi* editor, PluginProcessor* processor,
                                                                          juce::ValueTree source_tree)
{
    using mod_src_page_provider_detail::bound;

    // An invalid tree yields a null identifier, which matches no page type and ends at the label
    // with empty text.
    const auto type = source_tree.isValid() ? source_tree.getType() : juce::Identifier();
    // Each lookup passes null on: without a processor there is no model, and without a model both
    // registries are null.
    const auto model = processor != nullptr ? processor->get_model() : nullptr;
    ParamRegistry* params = model != nullptr ? model->_param_registry.get() : nullptr;
    auto mod_reg = model != nullptr ? model->_modulation_registry : nullptr;
    // The undo manager comes from the processor, not the model, so it is looked up separately.
    auto* um = processor != nullptr ? processor->_undo_manager : nullptr;

    // Identifiers compare by identity: the table's order decides.
    if (type == ID::MAIN_ADSR_TYPE_ID)
        return bound (std::make_unique<ModSrcMainAdsrWidget> (editor, source_tree, mod_reg, model->_param_registry, true),
                      source_tree, params);
    // Same class as the main envelope; only the last argument differs, true there and false here.
    if (type == ID::ADSR_TYPE_ID)
        return bound (std::make_unique<ModSrcMainAdsrWidget> (editor, source_tree, mod_reg, model->_param_registry, false),
                      source_tree, params);
    // Takes no registry and skips bound(): the page has only a curve, which edits the tree
    // directly.
    if (type == ID::KEYTRACK_TYPE_ID)
        return std::make_unique<ModSrcKeytrackWidget> (editor, source_tree, um);
    if (type == ID::EXPRESSION_TYPE_ID)
        return std::make_unique<ModSrcExpWidget> (editor, source_tree, um, mod_reg);
    if (type == ID::MACRO_TYPE_ID)
        return std::make_unique<ModSrcMacroWidget> (editor, source_tree, um, mod_reg);
    // Takes the undo manager and registry like the pages around it, but also needs bound() for its
    // parameter widgets.
    if (type == ID::CFO_TYPE_ID)
        return bound (std::make_unique<ModSrcCfoWidget> (editor, source_tree, um, mod_reg), source_tree, params);
    if (type == ID::MIDI_TYPE_ID)
        return std::make_unique<ModSrcMidi2Widget> (editor, source_tree, um, mod_reg);
    // Not passed through bound(): the math page looks up its single parameter itself, by the id
    // "math" plus the source number.
    if (type == ID::MATH_TYPE_ID)
        return std::make_unique<ModSrcMathWidget> (editor, source_tree, um, mod_reg);

    // The caller gets a component even for an unknown type, and the type's name on it shows which
    // one had no page.
    return std::make_unique<TextLabel> (editor, type.toString());
}

} // namespace tlvn
