/*
 * Checks three helpers around juce::var and value trees. VarConverter turns string lists into
 * array vars and number arrays into binary blocks, and input of another form converts to an empty
 * list or array. CachedValue keeps a float copy of one tree property: changes to the tree update
 * the copy, and set_value_wo_um() writes back without an undo step. The last test covers how
 * __merge joins its parts.
 */
#include "core/cached_value.h"
#include "core/string_utils.h"
#include "core/var_converter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tlvn
{
namespace var_converter_test
{

TEST (VarConverter, StringListsRoundTripAsArrayVars)
{
    const juce::StringArray names { "Bass", "Pad", "Lead with blanks", "" };
    const auto v = VarConverter<juce::StringArray>::to_var (names);

    ASSERT_TRUE (v.isArray());
    EXPECT_EQ (v.size(), 4);
    const auto back = VarConverter<juce::StringArray>::from_var (v);
    EXPECT_EQ (back, names);
    EXPECT_EQ ("{ " + back.joinIntoString (", ") + " }", "{ " + names.joinIntoString (", ") + " }");

    // Anything but an array gives an empty list; array elements of other types give their text.
    EXPECT_TRUE (VarConverter<juce::StringArray>::from_var ("plain text").isEmpty());
    EXPECT_TRUE (VarConverter<juce::StringArray>::from_var ({}).isEmpty());
    EXPECT_EQ (VarConverter<juce::StringArray>::from_var (juce::Array<juce::var> { 1, "two" }),
               juce::StringArray ({ "1", "two" }));
    EXPECT_EQ (VarConverter<juce::StringArray>::from_var (
                   juce::Array<juce::var> { std::numeric_limits<double>::quiet_NaN(), -HUGE_VAL }),
               juce::StringArray ({ "nan", "-inf" }))
        << "stored tags may hold numbers that are not finite";
}

TEST (VarConverter, NumberArraysAreLittleEndianBinaryBlocks)
{
    const juce::Array<float> floats { 3.0f, 4.0f, 5.0f };
    const auto v = VarConverter<juce::Array<float>>::to_var (floats);

    ASSERT_TRUE (v.isBinaryData());
    ASSERT_EQ (v.getBinaryData()->getSize(), 12u);
    const auto* bytes = static_cast<const juce::uint8*> (v.getBinaryData()->getData());
    // Little endian puts the highest byte last, so 0x40 is at index 3 of the first float.
    EXPECT_EQ (bytes[3], 0x40); // 3.0f is 0x40400000
    EXPECT_EQ (VarConverter<juce::Array<float>>::from_var (v), floats);

    const juce::Array<int> ints { 1, -2, 0x01020304 };
    const auto iv = VarConverter<juce::Array<int>>::to_var (ints);
    // The third int starts at byte 2 * 4 = 8, and its lowest byte, 0x04, comes first.
    EXPECT_EQ (static_cast<const juce::uint8*> (iv.getBinaryData()->getData())[8], 0x04);
    EXPECT_EQ (VarConverter<juce::Array<int>>::from_var (iv), ints);

    // An empty array still becomes a binary block, of size 0, not a void var; otherwise
    // getBinaryData() would be null here.
    EXPECT_EQ (VarConverter<juce::Array<int>>::to_var ({}).getBinaryData()->getSize(), 0u);

    // A size that is not a multiple of 4, or no binary data at all, gives an empty array.
    EXPECT_TRUE (VarConverter<juce::Array<float>>::from_var (juce::var (juce::MemoryBlock (10, true))).isEmpty());
    EXPECT_TRUE (VarConverter<juce::Array<int>>::from_var ("1,2,3").isEmpty());
    EXPECT_TRUE (VarConverter<juce::Array<int>>::from_var (juce::Array<juce::var> { 1, 2 }).isEmpty());
}

TEST (VarConverter, BinaryPropertiesTravelThroughXmlAsBase64)
{
    juce::Array<float> floats { 3.0f, 4.0f, 5.0f };
    // Adds 9997 zeros, so 40000 bytes have to pass through the XML text.
    floats.resize (10000);

    juce::ValueTree tree ("test");
    tree.setProperty ("array", VarConverter<juce::Array<float>>::to_var (floats), nullptr);

    juce::XmlElement::TextFormat format;
    format.newLineChars = "\r\n";
    const auto xml_text = tree.toXmlString (format);
    // JUCE marks binary properties with this prefix in the attribute name; fromXml() below decodes
    // them and stores them under the plain name.
    EXPECT_TRUE (xml_text.contains ("base64:array"));

    const auto parsed = juce::parseXML (xml_text);
    ASSERT_NE (parsed, nullptr);
    EXPECT_TRUE (parsed->hasAttribute ("base64:array"));

    const auto back = juce::ValueTree::fromXml (*parsed);
    EXPECT_EQ (VarConverter<juce::Array<float>>::from_var (back["array"]), floats);
}

TEST (CachedValue, MirrorsThePropertyAndWritesWithoutUndo)
{
    // Handed to the cached value so that canUndo() below shows that set_value_wo_um() leaves it
    // alone.
    juce::UndoManager undo;
    juce::ValueTree tree ("PARAM", { { "value", 0.25 } });
    CachedValue cached (tree, "value", &undo);
    EXPECT_EQ (cached.get(), 0.25f);

    // Listeners of the node hear of a new value; an unchanged value sends nothing.
    struct Counter : juce::ValueTree::Listener
    {
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { ++changes; }
        int changes = 0;
    } counter;
    tree.addListener (&counter);

    cached.set_value_wo_um (0.25f);
    EXPECT_EQ (counter.changes, 0);

    cached.set_value_wo_um (0.5f);
    EXPECT_EQ (counter.changes, 1);
    EXPECT_TRUE (tree["value"].isDouble());
    EXPECT_EQ (double (tree["value"]), 0.5);
    EXPECT_FALSE (undo.canUndo());

    // Changes made to the tree reach the cache; other properties and nodes do not.
    tree.setProperty ("value", 0.75, nullptr);
    EXPECT_EQ (cached.get(), 0.75f);
    tree.setProperty ("other", 9.0, nullptr);
    // Another node with the same type and property name; the cache follows the node, not the
    // names.
    juce::ValueTree ("PARAM", { { "value", 2.0 } }).setProperty ("value", 3.0, nullptr);
    EXPECT_EQ (cached.get(), 0.75f);
    // A missing property reads as 0.
    tree.removeProperty ("value", nullptr);
    EXPECT_EQ (cached.get(), 0.0f);

    // The counter is destroyed before the tree, being declared later, so it must not stay
    // registered.
    tree.removeListener (&counter);
}

TEST (CachedValue, NanIsNeverWrittenButIsReplaced)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    juce::ValueTree tree ("PARAM", { { "value", 1.0 } });
    CachedValue cached (tree, "value", nullptr);

    cached.set_value_wo_um (nan);
    EXPECT_EQ (cached.get(), 1.0f);
    EXPECT_EQ (double (tree["value"]), 1.0);

    // A NaN that reached the tree some other way does not stick.
    tree.setProperty ("value", double (nan), nullptr);
    EXPECT_TRUE (std::isnan (cached.get()));
    // A NaN in the cache must not stop the next ordinary write, which reaches both cache and tree.
    cached.set_value_wo_um (0.5f);
    EXPECT_EQ (cached.get(), 0.5f);
    EXPECT_EQ (double (tree["value"]), 0.5);
}

TEST (CachedValue, StoredValuesBeyondTheFloatRangeReadAsInfinities)
{
    const float inf = std::numeric_limits<float>::infinity();

    // The largest float is the edge that stays finite; 1.0e300 is far beyond it, and the sign is
    // kept.
    const std::vector<std::pair<double, float>> cases {
        { 1.0e300, inf }, { -1.0e300, -inf }, { double (std::numeric_limits<float>::max()), std::numeric_limits<float>::max() },
        { 0.5, 0.5f },
    };

    for (const auto& [stored, expected] : cases)
    {
        juce::ValueTree tree ("PARAM", { { "value", stored } });
        CachedValue cached (tree, "value", nullptr);
        EXPECT_EQ (cached.get(), expected) << stored;

        // Setting an equal value sends no notification, so 0.0 goes in between. The check above
        // covers the read at construction, the one below the update after a change.
        tree.setProperty ("value", 0.0, nullptr);
        tree.setProperty ("value", stored, nullptr);
        EXPECT_EQ (cached.get(), expected) << stored;
    }
}

TEST (Merge, JoinsWithSingleBlanks)
{
    // An empty part is not skipped: the blanks on both its sides stay, so a and c are two blanks
    // apart.
    EXPECT_EQ (__merge ({ "a", "", "c" }), "a  c");
    EXPECT_EQ (__merge ({ "only" }), "only");
    EXPECT_EQ (__merge ({ "" }), "");
    EXPECT_EQ (__merge ({ "Load", "preset", juce::String (3) }), "Load preset 3");
}

} // namespace
} // namespace tlvn
