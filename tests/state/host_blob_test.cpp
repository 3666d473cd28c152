#include "state/host_blob.h"

#include "core/xml_shape.h"

#include <gtest/gtest.h>

namespace tlvn
{
namespace host_blob_test
{

// The shape gate every XML reader of stored or outside data passes its text through first.
bool within (const juce::String& text, XmlShape::Limits limits)
{
    juce::String why;
    return XmlShape::is_within (text.toRawUTF8(), text.getNumBytesAsUTF8(), limits, why);
}

TEST (XmlShape, OnlyWhatTheParserReadsIsCountedAgainstTheBounds)
{
    struct Case
    {
        const char* text;
        bool is_within;
    };

    // At most three elements open at once and eight in all.
    const XmlShape::Limits limits { 3, 8 };
    const Case cases[] = {
        { R"(<?xml version="1.0" encoding="UTF-8"?> <a><b x="1"/><b><c/></b></a>)", true },
        { "<a><b><c/></b></a>", true },
        { "<a><b><c><d/></c></b></a>", true },     // an empty element adds no depth
        { "<a><b><c><d></d></c></b></a>", false }, // four open at once
        { "<a><b/><b/><b/><b/><b/><b/><b/></a>", true },     // eight elements
        { "<a><b/><b/><b/><b/><b/><b/><b/><b/></a>", false }, // nine
        { "<a><b></b><b></b><b></b><b></b><b></b><b></b><b></b><b></b></a>", false }, // nine, none empty
        { "<a>text with / and > in it</a>", true },
        { R"(<a x="<b>" y='</a>'><b/></a>)", true },    // markup in quoted values is text
        { "<a><!-- <b><c><d> --></a>", true },          // nor in comments
        { "<a><![CDATA[<b><c><d>]]></a>", true },       // nor in CDATA
        { "<a/><b><c><d><e>", true },                   // nothing after the document element is read
        { "<a/><b/><b/><b/><b/><b/><b/><b/><b/><b/>", true },
        { "</x></x><a><b><c><d>", false },              // an end tag cannot lower the count before it
        { R"(<a x="1" <!-- /> -->><b><c><d>)", false }, // a comment inside a tag could hide its '/'
        { R"(<!DOCTYPE a [<!ENTITY e "<b><c><d>">]><a>&e;</a>)", false },
        { "<a><!-- unterminated", false },
        { "<a><b", false },
        { "<a x=\"open>", false },
        { "", true },
    };

    for (const auto& c : cases)
        EXPECT_EQ (within (c.text, limits), c.is_within) << c.text;
}

TEST (XmlShape, AHundredThousandNestedElementsAreRefusedWithTheReason)
{
    const auto deep = juce::String::repeatedString ("<a>", 100000) + juce::String::repeatedString ("</a>", 100000);
    const auto many = "<a>" + juce::String::repeatedString ("<b/>", 100000) + "</a>";

    juce::String why;
    EXPECT_FALSE (XmlShape::is_within (deep.toRawUTF8(), deep.getNumBytesAsUTF8(), {}, why));
    EXPECT_EQ (why, "elements nested deeper than 64 at byte 192");
    EXPECT_FALSE (XmlShape::is_within (many.toRawUTF8(), many.getNumBytesAsUTF8(), {}, why));
    EXPECT_EQ (why, "more than 10000 elements at byte 39999");

    EXPECT_TRUE (XmlShape::is_within (deep.toRawUTF8(), deep.getNumBytesAsUTF8(), { 100000, 100000 }, why));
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
