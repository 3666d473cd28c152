#include "ui_kit/layout_reader.h"
#include "ui_kit/layoutable.h"
#include "ui_kit/ui_kit.h"

#include "core/binary_image.h"
#include "support/log_capture.h"
#include "the_editor/sound_pages/block_strip_widget.h"
#include "ui_kit/selectable.h"
#include "ui_kit/std_layouts.h"
#include "widgets/buttons/action_buttons.h"
#include "widgets/buttons/image_action_button.h"
#include "widgets/buttons/power_button.h"
#include "widgets/buttons/svg_action_button.h"
#include "widgets/meters/looper_matrix.h"
#include "widgets/modulation_editors/analog_adsr_widget.h"
#include "widgets/modulation_editors/atv_slider.h"
#include "widgets/modulation_editors/curve_map_widget.h"
#include "widgets/modulation_editors/linear_curve_widget.h"
#include "widgets/modulation_editors/mod_src_value_widget.h"
#include "widgets/modulation_editors/mseg_display.h"
#include "widgets/preset_widgets/tag_list_widget.h"
#include "widgets/text_label.h"
#include "widgets/widget_keywords.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

#include <map>

namespace tlvn
{
namespace editor_layout_test
{

struct Element
    : juce::Component
    , Layoutable
{
    Element()
        : Layoutable (nullptr, *this, SizeHints())
    {
    }
};

/** The visualizer's dot display as the script sees it: its two settings, without a block. */
struct DotDisplayStandIn : Element
{
    DotDisplayStandIn()
    {
        _named_floats.add ("size", &size);
        _named_strings.add ("clr", &colour);
    }

    float size = 0.2f;
    juce::String colour;
};

/** The save and file-exists dialogs as the roots of their sections: the two placement settings
    they take. */
struct SaveDialogStandIn : Element
{
    SaveDialogStandIn()
    {
        _named_floats.add ("center_h", &center_h);
        _named_floats.add ("center_w", &center_w);
    }

    float center_h = 0.6f;
    float center_w = 0.5f;
};

/** What code registers in each kit before its section is built. Sections not listed need none. */
const std::map<juce::String, juce::StringArray> code_built = {
    { "mod_item", { "ATV", "buttons", "svl", "remove_btn", "label", "value" } },
    { "setup_mod_item", { "ATV", "svl", "label", "value" } },
    { "ModVisBlock", { "Visu" } },
    { "ModSysCurveBlock", { "curve_display" } },
    { "LoopholeWidget", { "matrix" } },
    { "ResoBlockWid", { "prev", "next" } },
    { "mod_src_cfo_page", { "mseg", "blockchain", "flip", "flop" } },
    { "keytrack_page", { "curve_edit" } },
    { "mod_src_exp_page", { "curve_edit", "blockchain" } },
    { "mod_src_math_page", { "curve_edit", "blockchain" } },
    // The pages' list "dests" is built too, but these layouts leave it out.
    { "main_adsr_page", { "adsr_display", "burger" } },
    { "adsr_page", { "adsr_display", "burger" } },
    { "SavePresetDialog", { "new_name", "preset_notes", "tags0", "tags1", "tags2", "tags3", "tags4", "tags5", "tags6" } },
};

/** The component code registers under that name, with the keys the script may set on it; a
    plain element for names whose class has no keys of its own. */
juce::Component* make_code_built (const juce::String& name)
{
    if (name == "ATV")
        return new ATVSlider (nullptr);
    if (name == "value")
        return new ModSrcValueWidget (nullptr);
    if (name == "label")
        return new TextLabel (nullptr, {});
    if (name == "remove_btn")
        return new RemoveActionButton (nullptr);
    if (name == "svl")
        return new SelectableLayout<V_Layout> (nullptr, SizeHints());
    if (name == "buttons")
        return new V_Layout (nullptr, SizeHints());
    if (name == "Visu")
        return new DotDisplayStandIn();
    if (name == "curve_display")
        return new CurveMapWidget (nullptr, nullptr);
    if (name == "prev" || name == "next" || name == "new_name")
        return new ImageActionButton (nullptr, juce::Image());
    if (name == "matrix")
        return new LooperMatrix (nullptr, {});
    if (name == "mseg")
        return new MSEGDisplay (nullptr, juce::ValueTree ("CFO"), nullptr);
    if (name == "curve_edit")
        return new LinearCurveWidget (nullptr, juce::ValueTree ("KEYTRACK"), "LINEAR_CURVE", nullptr);
    if (name == "blockchain")
        return new BlockStripWidget (nullptr, 3, {}, nullptr);
    if (name == "adsr_display")
        return new AnalogADSRWidget2 (nullptr, nullptr, "z00_main_adsr");
    if (name == "flip" || name == "flop" || name == "burger")
        return new SvgActionButton (nullptr, nullptr);
    if (name.startsWith ("tags"))
        return new TagListWidget (nullptr);
    return new Element();
}

/** The embedded layout, preprocessed, with the widget kinds the product editor registers that
    its sections use. */
void read_editor_layout (LayoutReader& reader)
{
    register_widget_keywords (reader);
    reader.add_factory ("Power", [] () -> juce::Component* { return new PowerButton (nullptr); });
    reader.add_factory ("Burger", [] () -> juce::Component* { return new BurgerMenuButton (nullptr); });
    reader.add_factory ("CircleBtn", [] () -> juce::Component* {
        return new SvgToggleButton (nullptr, BinarySvg::create ("circle_svg"));
    });

    int size = 0;
    const char* data = BinaryData::getNamedResource ("editor_layout_txt", size);
    ASSERT_NE (data, nullptr);
    juce::MemoryInputStream in (data, (size_t) size, false);
    reader._preprocess (in);
}

TEST (EditorLayout, EverySectionBuildsWithoutReportsAndHangsBelowItsRoot)
{
    // The widgets look their colours up as they are made: the product's table, whatever table
    // an earlier test of the process left.
    ColourRegistryUpdater embedded;
    TheLog::log_static_msg ("test " + juce::Uuid().toString());
    test::LogCapture capture;
    LayoutReader reader (7);
    read_editor_layout (reader);

    juce::StringArray sections;
    for (const auto& line : reader._lines)
        if (line.tokens[0] == "_" && line.tokens[1] == "NL")
            sections.addIfNotAlreadyThere (line.tokens[3]);
    ASSERT_FALSE (sections.isEmpty());
    EXPECT_EQ (sections[0], "plugin_ui");

    for (const auto& section : sections)
    {
        // The main window places the editor's code-built components with their own keys: the
        // product editor's walk test builds it for real and fails on any report.
        if (section == "plugin_ui")
            continue;
        SCOPED_TRACE (section);
        UiKit kit (section);
        Element* root = section == "SavePresetDialog" || section == "FileExistsDialog" ? new SaveDialogStandIn()
                                                                                     : new Element();
        kit.add_initial_component (section, root, true);
        if (const auto found = code_built.find (section); found != code_built.end())
            for (const auto& name : found->second)
                kit.add_initial_component (name, make_code_built (name), true);

        reader.add (kit);
        EXPECT_EQ (capture.texts(), juce::StringArray()) << capture.texts().joinIntoString ("\n");

        // An element the script forgot to indent would stand apart from the tree.
        for (juce::HashMap<juce::String, juce::Component*>::Iterator it (kit._components); it.next();)
            EXPECT_TRUE (it.getValue() == root || root->isParentOf (it.getValue())) << it.getKey();
    }
}

} // namespace editor_layout_test
} // namespace tlvn
