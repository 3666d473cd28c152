/*
 * Checks how a PresetFilter narrows a list of presets by tag, pack, author or sub-folder, and how
 * sub-folder names are ordered for display. A filter is given a selection, apply() runs it over a
 * list, and the result and the options are read afterwards. Values selected but absent from the
 * list's options are ignored, and when none is left the filter passes everything. The records are
 * built in memory, so no preset files are needed.
 */
#include "presets/preset_filter.h"

#include <gtest/gtest.h>

namespace tlvn
{
namespace preset_filter_test
{

// PresetInfo takes its fields by position in another order than this helper: the author comes
// second and the empty field after the sub-folder is the notes. The file under "/p/" is never
// created.
PresetInfo record (const juce::String& name, const juce::String& pack, const juce::String& subfolder,
                   const juce::String& author = {}, const juce::StringArray& tags = {})
{
    return PresetInfo ({ name, author, pack, subfolder, {}, juce::File ("/p/" + name), pack + ":" + name, tags });
}

juce::StringArray names (const juce::Array<PresetInfo>& list)
{
    juce::StringArray out;
    for (const auto& p : list)
        out.add (p.name());
    return out;
}

// The order matters: the options below come out as EERIE, TENDER as in this group, although TENDER
// is met first in the library. JOYFUL and NERVOUS are carried by no preset and are not offered.
TagGroup mood()
{
    return { "MOOD", { "JOYFUL", "EERIE", "TENDER", "NERVOUS" } };
}

TEST (PresetFilter, SelectionsPassPresetsWithASelectedValue)
{
    // C has two tags of the group, to show that a preset matching twice is passed once. Its
    // "tender" and A's "PAD" are outside the group and never become options.
    const juce::Array<PresetInfo> library {
        record ("A", "USER", "<NO SUBDIRS>", "ANN", { "TENDER", "PAD" }),
        record ("B", "FACTORY", "KEYS", "", { "EERIE" }),
        record ("C", "BRIGHT KEYS", "PADS", "BO", { "TENDER", "EERIE", "tender" }),
        record ("D", "BRIGHT KEYS", "<NO SUBDIRS>", "ANN", {}),
    };

    // In the "tags compare exactly" row the selection "tender" is not an option, although C
    // carries that very tag, so nothing selected remains and all four pass. The empty author is a
    // value like any other and selects B. Authors are offered in the order they are first met:
    // ANN, "", BO.
    const struct
    {
        const char* what;
        std::shared_ptr<PresetFilter> filter;
        juce::StringArray selection;
        juce::StringArray passed;
        juce::StringArray options;
    } cases[] {
        { "tender", PresetFilter::create_tag_group_filter (mood()), { "TENDER" }, { "A", "C" }, { "EERIE", "TENDER" } },
        { "tender or eerie",
          PresetFilter::create_tag_group_filter (mood()),
          { "TENDER", "EERIE" },
          { "A", "B", "C" },
          { "EERIE", "TENDER" } },
        { "tags compare exactly",
          PresetFilter::create_tag_group_filter (mood()),
          { "tender" },
          { "A", "B", "C", "D" },
          { "EERIE", "TENDER" } },
        { "no selection passes all",
          PresetFilter::create_tag_group_filter (mood()),
          {},
          { "A", "B", "C", "D" },
          { "EERIE", "TENDER" } },
        { "user and factory",
          PresetFilter::create_packs_filter ("PACK"),
          { "USER", "FACTORY" },
          { "A", "B" },
          { "USER", "FACTORY", "BRIGHT KEYS" } },
        { "a selection that is gone passes all",
          PresetFilter::create_author_filter ("AUTHOR"),
          { "GONE" },
          { "A", "B", "C", "D" },
          { "ANN", "", "BO" } },
        { "the empty author", PresetFilter::create_author_filter ("AUTHOR"), { "" }, { "B" }, { "ANN", "", "BO" } },
        { "sub-folders",
          PresetFilter::create_subfolder_filter ("SUBDIR"),
          { "<NO SUBDIRS>" },
          { "A", "D" },
          { "<NO SUBDIRS>", "KEYS", "PADS" } },
    };

    for (const auto& c : cases)
    {
        // The selection must be set before apply(), which works out the result and the options
        // from it and the list.
        c.filter->selection = c.selection;
        c.filter->apply (library);
        EXPECT_EQ (names (c.filter->get_result()), c.passed) << c.what;
        EXPECT_EQ (c.filter->get_options(), c.options) << c.what;
        // Ignoring a value that is gone does not delete it from the selection, so it can count
        // again for a later list that has it.
        EXPECT_EQ (c.filter->selection, c.selection) << c.what << ": the selection persists";
    }

    // Only pack presets in the input: the user and factory selection lets them all through.
    auto packs = PresetFilter::create_packs_filter ("PACK");
    packs->selection = { "USER", "FACTORY" };
    // C and D both belong to BRIGHT KEYS, so neither selected pack is among the options here.
    packs->apply ({ library[2], library[3] });
    EXPECT_EQ (names (packs->get_result()), juce::StringArray ({ "C", "D" }));

    EXPECT_EQ (PresetFilter::create_tag_group_filter (mood())->get_name(), "MOOD");
}

TEST (PresetFilter, SubfolderOrder)
{
    // The remaining names sort without regard to case: by character code "ZETA" would come before
    // "alpha".
    EXPECT_EQ (PresetFilter::order_subfolders ({ "ZETA", "<NO SUBDIRS>", "alpha", "VERSION 1" }),
               juce::StringArray ({ "VERSION 1", "<NO SUBDIRS>", "alpha", "ZETA" }));
    EXPECT_EQ (PresetFilter::order_subfolders ({ "B", "a", "C" }), juce::StringArray ({ "a", "B", "C" }));

    // Every "VERSION" entry before "<NO SUBDIRS>", which is before the rest.
    const auto ordered = PresetFilter::order_subfolders ({ "KEYS", "VERSION 2", "<NO SUBDIRS>", "VERSION 1", "BASS" });
    ASSERT_EQ (ordered.size(), 5);
    // The order of the two VERSION entries between themselves is left open on purpose of this
    // check: either one may come first.
    EXPECT_TRUE (ordered[0].startsWith ("VERSION") && ordered[1].startsWith ("VERSION"));
    EXPECT_EQ (ordered[2], "<NO SUBDIRS>");
    EXPECT_EQ (ordered[3], "BASS");
    EXPECT_EQ (ordered[4], "KEYS");
}

} // namespace
} // namespace tlvn
