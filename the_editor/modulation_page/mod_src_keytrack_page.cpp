/*
 * Builds the keytrack page in one pass: curve editor, layout, then heading. It needs no timer or
 * signal, because the curve editor works on the source's tree itself.
 */
#include "the_editor/modulation_page/mod_src_keytrack_page.h"

#include "core/var_reading.h"
#include "modulation/linear_curve_data.h"
#include "state/ids.h"
#include "ui_kit/plugin_ui.h"
#include "widgets/modulation_editors/linear_curve_widget.h"
#include "widgets/text_label.h"

namespace tlvn
{

ModSrcKeytrackWidget::ModSrcKeytrackWidget (PluginUi* ui, juce::ValueTree tree, TlvnUndoManager* um)
    : H_Layout (ui, SizeHints())
    , _tree (std::move (tree))
    , _um (um)
{
    _kit.add_initial_component ("keytrack_page", this, false);
    _kit.add_initial_component ("curve_edit", new LinearCurveWidget (ui, _tree, ID::LINEAR_CURVE, _um), true);
    if (ui != nullptr)
        ui->_layout_reader.add (_kit);

    // "src" is not added above, so it is looked up after the layout reader has run, and skipped
    // when absent.
    if (auto* src = _kit.get_as<TextLabel> ("src"))
        src->set_text ("KEYTRACK " + juce::String (VarReading::to_int (_tree[ID::MOD_SRC_INDEX])));
}

ModSrcKeytrackWidget::~ModSrcKeytrackWidget()
{
    unlink_from_all();
}

} // namespace tlvn
