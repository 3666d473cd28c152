/*
 * Builds the math source page: a dial bound to a model parameter, a curve editor on the source's
 * tree and a mapper strip without a chain. The constructor does all the wiring, and afterwards the
 * page itself only passes timer ticks on. Layout reading comes before the heading and the dial,
 * which are looked up in the kit by name.
 */
#include "the_editor/modulation_page/mod_src_math_page.h"

#include "core/the_log.h"
#include "core/var_reading.h"
#include "modulation/linear_curve_data.h"
#include "modulation/modulation_registry.h"
#include "params/param_registry.h"
#include "params/plugin_param.h"
#include "state/ids.h"
#include "state/vt_helpers.h"
#include "the_editor/modulation_page/mod_src_page_parts.h"
#include "the_editor/sound_pages/block_strip_uix.h"
#include "the_editor/sound_pages/block_strip_widget.h"
#include "the_editor/the_ui.h"
#include "the_plugin/the_model.h"
#include "ui_kit/plugin_ui.h"
#include "widgets/labeled_slider.h"
#include "widgets/modulation_editors/linear_curve_widget.h"
#include "widgets/text_label.h"

namespace tlvn
{

ModSrcMathWidget::ModSrcMathWidget (PluginUi* ui, juce::ValueTree tree, TlvnUndoManager* um,
                                    std::shared_ptr<ModulationRegistry> mod_reg)
    : H_Layout (ui, SizeHints())
    , SourcePageBase (std::move (tree), um, std::move (mod_reg))
    , _tree_signals (_tree)
{
    const auto name = "MATH " + juce::String (_index);
    // Both members of the result are null: the strip widget gets no chain, and
    // start_mapper_strip() further down returns no controller.
    const auto mapper = missing_mapper_strip (name);

    _kit.add_initial_component ("mod_src_math_page", this, false);
    _kit.add_initial_component ("curve_edit", new LinearCurveWidget (ui, _tree, ID::LINEAR_CURVE, _um), true);
    _kit.add_initial_component ("blockchain", new BlockStripWidget (ui, strip_slots, "Click to add a block.", mapper.chain), true);
    if (ui != nullptr)
        ui->_layout_reader.add (_kit);

    if (auto* src = _kit.get_as<TextLabel> ("src"))
        src->set_text (name);

    if (auto* input = _kit.get_as<LabeledSlider> ("input"))
    {
        auto* editor = dynamic_cast<TheUi*> (ui);
        const auto id = "math" + juce::String (_index);
        // Source 2 asks for "math2". Without the product editor or its model the lookup is
        // skipped, and the null result takes the same logged path as an unknown id.
        auto param = editor != nullptr && editor->_model != nullptr ? editor->_model->_param_registry->get_param (id) : nullptr;
        if (param != nullptr)
            input->sync_to (param, _um);
        else
            TheLog::log_static_error ("MATH page: no parameter " + id + ": its input stays unbound");
    }

    _block_strip_uix = start_mapper_strip (ui, mapper.state, _kit);
    startTimer (timer_ms);
}

ModSrcMathWidget::~ModSrcMathWidget()
{
    // Ticks end first, since the timer callback uses the controller that is dropped below.
    stopTimer();
    unlink_from_all();
    // The controller addresses the kit's strip: it goes first.
    _block_strip_uix.reset();
}

void ModSrcMathWidget::timerCallback()
{
    // Does nothing while the page has no controller.
    tick_mapper_strip();
}

} // namespace tlvn
