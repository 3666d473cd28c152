// What building kits from the layout script costs when an editor opens: a synthetic script of
// about 120 KB in the shape of the real one (text and function macros, continued lines, comments,
// nested layouts of sliders, labels and buttons, code-built components placed by name)
// preprocessed and parsed into one kit, and a block panel's section parsed into its kit again and
// again, as a strip does when it shows a block. The widgets are stand-ins of the least cost, so
// the figures are the reader's own share.

#include "ui_kit/layout_reader.h"
#include "ui_kit/layoutable.h"
#include "ui_kit/ui_kit.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace tlvn
{
namespace layout_parse_bench
{

/** A widget stand-in with the text keys the script sets. */
struct Widget
    : juce::Component
    , Layoutable
{
    explicit Widget (PluginUi* ui)
        : Layoutable (ui, *this, SizeHints())
    {
        _named_strings.add ("text", &text);
        _named_strings.add ("style", &style);
        _named_strings.add ("sync_to", &sync_to);
        _named_floats.add ("h_just", &h_just);
    }

    juce::String text, style, sync_to;
    float h_just = 0.0f;
};

void add_stand_ins (LayoutReader& reader)
{
    for (const auto* keyword : { "Slider", "Label", "TextButton" })
        reader.add_widget_keyword (keyword, [] (PluginUi* ui) -> juce::Component* { return new Widget (ui); });
}

/** One block panel: a title row, rows of dials with captions, and a row of switches. */
void write_block_panel (juce::MemoryOutputStream& s, const juce::String& id)
{
    s << "NL=" << id << "\n";
    s << "    VL = " << id << "_column BLOCK_FRAME\n";
    s << "        HL = " << id << "_title H=0.15\n";
    s << "            Label = " << id << "_name text=\"" << id << "\" JUST_LEFT W=3\n";
    s << "            TextButton = " << id << "_on text=\"ON\" sync_to=\"" << id << "_on\"\n";
    for (int row = 0; row < 3; ++row)
    {
        s << "        HL H=0.28 MARGIN_SMALL\n";
        for (int k = 0; k < 5; ++k)
            s << "            Slider = " << id << "_p" << row << k << " sync_to=\"" << id << "_p" << row << k << "\" DIAL\n";
    }
    s << "        HL H=0.1\n";
    for (int k = 0; k < 4; ++k)
        s << "            TextButton = " << id << "_s" << k << " text=\"S" << k << "\" &&\n"
          << "                W=0.5\n";
}

juce::String synthetic_script (int target_bytes)
{
    juce::MemoryOutputStream s;
    s << "# Synthetic editor layout\n";
    s << "SET JUST_LEFT h_just=-1\nSET MARGIN_SMALL A=0.01\nSET DIAL style=\"elegant_dial\"\n";
    s << "SET BLOCK_FRAME frame_type=\"block\" frame_clr=\"block_acc\" with_header=1 header_h=0.1\n";
    for (int i = 0; i < 60; ++i)
        s << "SET W_" << i << " W=" << (i % 7 + 1) << "." << (i % 10) << "\n";
    for (int i = 0; i < 20; ++i)
        s << "SET CLR_" << i << " frame_type=\"round\" frame_clr=\"shade" << (i % 9) << "\"\n";

    for (int f = 0; f < 12; ++f)
    {
        s << "DEF dial_row_" << f << "($ID, $LABEL, $W)\n";
        s << "HL $W CLR_" << (f % 20) << " // the row\n";
        for (int k = 0; k < 4; ++k)
            s << "    Slider = $ID_knob" << k << " W_" << ((f + k) % 60) << " tooltip=\"$LABEL " << k << "\" DIAL\n";
        s << "    Label = $ID_label text=\"$LABEL\" &&\n        H=0.4 W_3\n";
        s << "END\n";
    }

    // The main window: pages of dial rows around components that code builds.
    s << "NL=plugin_ui\nASPECT_RATIO 1.6\n    ogl_master\n        VL = pages\n";
    int page = 0;
    while (s.getDataSize() < (size_t) target_bytes * 3 / 4)
    {
        s << "            VL = page_" << page << " W_" << (page % 60) << " CLR_" << (page % 20) << "  # a page\n";
        s << "                code_built_" << (page % 8) << " H=0.2\n";
        for (int row = 0; row < 6; ++row)
        {
            s << "                HL W_" << ((page + row) % 60) << "\n";
            s << "                    dial_row_" << ((page + row) % 12) << "(p" << page << "_" << row << ", Row_"
              << row << ", W=" << (row + 1) << ")\n";
            s << "                    Label = caption_" << page << "_" << row << " text=\"Caption\" W_1 &&\n"
              << "                        frame_type=\"block\" header_h=0.09\n";
        }
        ++page;
    }

    for (int block = 0; s.getDataSize() < (size_t) target_bytes; ++block)
        write_block_panel (s, "block_" + juce::String (block));

    return s.toUTF8();
}

const juce::String& script()
{
    static const auto text = synthetic_script (120 * 1024);
    return text;
}

std::unique_ptr<UiKit> make_kit (const juce::String& name)
{
    auto kit = std::make_unique<UiKit> (name);
    kit->add_initial_component (name, new Widget (nullptr), true);
    if (name == "plugin_ui")
    {
        kit->add_initial_component ("ogl_master", new Widget (nullptr), true);
        for (int i = 0; i < 8; ++i)
            kit->add_initial_component ("code_built_" + juce::String (i), new Widget (nullptr), true);
    }
    return kit;
}

/** Opening an editor: the whole script preprocessed, then the main window's kit built. */
void preprocess_and_parse_main_kit (benchmark::State& state)
{
    LayoutReader reader (0);
    add_stand_ins (reader);
    size_t components = 0;

    for (auto _ : state)
    {
        juce::MemoryInputStream in (script().toRawUTF8(), script().getNumBytesAsUTF8(), false);
        reader._preprocess (in);
        auto kit = make_kit ("plugin_ui");
        reader.add (*kit);
        components = (size_t) kit->_components.size();

        state.PauseTiming(); // the kit's teardown belongs to closing the editor
        kit.reset();
        state.ResumeTiming();
    }

    state.counters["script_kb"] = (double) script().getNumBytesAsUTF8() / 1024.0;
    state.counters["lines"] = (double) reader._lines.size();
    state.counters["components"] = (double) components;
}

/** Showing one block: its panel's section built into its kit, which already held the previous
    build (as when the same kit is built again). */
void parse_block_panel (benchmark::State& state)
{
    LayoutReader reader (0);
    add_stand_ins (reader);
    juce::MemoryInputStream in (script().toRawUTF8(), script().getNumBytesAsUTF8(), false);
    reader._preprocess (in);

    auto kit = make_kit ("block_3");
    for (auto _ : state)
    {
        reader.add (*kit);
        benchmark::DoNotOptimize (kit->_components.size());
    }

    state.counters["components"] = (double) kit->_components.size();
}

BENCHMARK (preprocess_and_parse_main_kit)->Unit (benchmark::kMillisecond);
BENCHMARK (parse_block_panel)->Unit (benchmark::kMillisecond);

} // namespace layout_parse_bench
} // namespace tlvn
