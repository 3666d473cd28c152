#include "state/host_blob.h"

#include <gtest/gtest.h>

namespace tlvn
{
namespace host_blob_test
{

bool safe (const juce::String& text, int max_depth = 3)
{
    juce::String why;
    return HostBlob::is_safe_xml_text (text.toRawUTF8(), text.getNumBytesAsUTF8(), max_depth, why);
}

TEST (HostBlob, OnlyXmlThatTheParserReadsWithinTheDepthIsSafe)
{
    struct Case
    {
        const char* text;
        bool is_safe;
    };

    const Case cases[] = {
        { R"(<?xml version="1.0" encoding="UTF-8"?> <a><b x="1"/><b><c/></b></a>)", true },
        { "<a><b><c/></b></a>", true },
        { "<a><b><c><d/></c></b></a>", true },     // an empty element adds no depth
        { "<a><b><c><d></d></c></b></a>", false }, // four open at once
        { "<a>text with / and > in it</a>", true },
        { R"(<a x="<b>" y='</a>'><b/></a>)", true },    // markup in quoted values is text
        { "<a><!-- <b><c><d> --></a>", true },          // nor in comments
        { "<a><![CDATA[<b><c><d>]]></a>", true },       // nor in CDATA
        { "<a/><b><c><d><e>", true },                   // nothing after the document element is read
        { "</x></x><a><b><c><d>", false },              // an end tag cannot lower the count before it
        { R"(<a x="1" <!-- /> -->><b><c><d>)", false }, // a comment inside a tag could hide its '/'
        { R"(<!DOCTYPE a [<!ENTITY e "<b><c><d>">]><a>&e;</a>)", false },
        { "<a><!-- unterminated", false },
        { "<a><b", false },
        { "<a x=\"open>", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (safe (c.text), c.is_safe) << c.text;
}

TEST (HostBlob, AnXmlBlobReadsBackItsTree)
{
    juce::ValueTree tree ("Kelb_Plugin");
    tree.setProperty ("name", "Pad \"one\" & <two>", nullptr);
    tree.appendChild (juce::ValueTree ("PARTS"), nullptr);

    juce::MemoryBlock blob;
    HostBlob::write_xml (tree, blob);

    juce::String why;
    const auto xml = HostBlob::read_xml (blob.getData(), blob.getSize(), why);
    ASSERT_NE (xml, nullptr) << why;
    EXPECT_TRUE (juce::ValueTree::fromXml (*xml).isEquivalentTo (tree));

    // A stored length beyond the bytes is cut to them; a text cut short is no document.
    auto* length = static_cast<juce::uint8*> (blob.getData()) + 4;
    length[3] = 0x7f;
    EXPECT_NE (HostBlob::read_xml (blob.getData(), blob.getSize(), why), nullptr);
    EXPECT_EQ (HostBlob::read_xml (blob.getData(), blob.getSize() - 12, why), nullptr);
}

} // namespace
} // namespace tlvn
