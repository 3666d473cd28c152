// What preprocessing the layout script costs when an editor opens: a synthetic script of about
// 120 KB in the shape of the real one (text macros, function macros with parameters and indented
// calls, continued lines, comments, sections of nested layouts), read from memory.

#include "ui_kit/layout_reader.h"

#include <benchmark/benchmark.h>

namespace tlvn
{
namespace preprocess_bench
{

// The text and function macros are written before the sections, so each name is defined above the
// lines that use it. The text depends on target_bytes alone, so every run measures the same input.
juce::String synthetic_script (int target_bytes)
{
    juce::MemoryOutputStream s;
    s << "# Synthetic layout script\n";
    // The value cycles from 1.0 to 7.9; i = 13 gives "SET W_13 W=7.3".
    for (int i = 0; i < 60; ++i)
        s << "SET W_" << i << " W=" << (i % 7 + 1) << "." << (i % 10) << "\n";
    for (int i = 0; i < 20; ++i)
        s << "SET CLR_" << i << " frame_clr=acc_" << (i % 4) << " back_clr=shade" << (i % 9) << "\n";

    for (int f = 0; f < 12; ++f)
    {
        s << "DEF dial_row_" << f << "($ID, $LABEL, $W)\n";
        s << "HL $W CLR_" << (f % 20) << " // the row\n";
        for (int k = 0; k < 4; ++k)
            s << "    SL NL=$ID_knob" << k << " W_" << ((f + k) % 60) << " tooltip=\"$LABEL " << k << "\"\n";
        s << "    LBL NL=$ID_label text=\"$LABEL\" &&\n        H=0.4 W_3\n";
        s << "END\n";
    }

    int section = 0;
    // The size is checked only between whole sections, so the script never ends inside one and may
    // overshoot the target by part of a section.
    while (s.getDataSize() < (size_t) target_bytes)
    {
        s << "NL=section_" << section << " W=1\n";
        s << "    VL W_" << (section % 60) << " CLR_" << (section % 20) << "  # a page\n";
        for (int row = 0; row < 6; ++row)
        {
            s << "        HL W_" << ((section + row) % 60) << "\n";
            // The remainders keep the calls within the 12 defined functions: section 13, row 0
            // calls dial_row_1. The label has a comma inside its quotes, so splitting the
            // arguments at every comma would yield four instead of three.
            s << "            dial_row_" << ((section + row) % 12) << "(sec" << section << "_" << row << ", \"Row, "
              << row << "\", W=" << (row + 1) << ")\n";
            s << "            LBL NL=caption_" << section << "_" << row << " text=\"Caption\" W_1 &&\n"
              << "                frame_type=block header_h=0.09\n";
        }
        ++section;
    }
    return s.toUTF8();
}

void preprocess_script (benchmark::State& state)
{
    const auto script = synthetic_script (120 * 1024);
    LayoutReader reader (0);

    for (auto _ : state)
    {
        // A fresh stream starts at the first byte on each pass. Passing false makes it read the
        // string's own buffer without a copy, so script must outlive it.
        juce::MemoryInputStream in (script.toRawUTF8(), script.getNumBytesAsUTF8(), false);
        reader._preprocess (in);
        benchmark::DoNotOptimize (reader._lines.size());
    }

    state.SetBytesProcessed (state.iterations() * (int64_t) script.getNumBytesAsUTF8());
    state.counters["script_kb"] = (double) script.getNumBytesAsUTF8() / 1024.0;
    state.counters["lines"] = (double) reader._lines.size();
}

BENCHMARK (preprocess_script)->Unit (benchmark::kMillisecond);

} // namespace preprocess_bench
} // namespace tlvn
