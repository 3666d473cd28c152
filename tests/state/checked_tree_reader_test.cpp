/*
 * Hands serialised trees to the checked reader and pins down which bytes it accepts and what
 * reason it gives when it refuses. Blocks that JUCE can write come from real trees through
 * to_block; malformed or oversized ones are put together by hand with Enc. The read calls return a
 * tree that is invalid on refusal, while the is_well_formed calls give only the verdict under a
 * chosen set of limits. Both fill a reason text, and the tests match a part of it, so that a
 * refusal for some other cause does not pass.
 */
#include "state/checked_tree_reader.h"
#include "support/tree_bytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tlvn
{
namespace checked_tree_reader_test
{

using test::Bytes;
using test::Enc;

juce::MemoryBlock to_block (const juce::ValueTree& tree)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    tree.writeToStream (out);
    // The stream grows the block in larger steps and cuts it to the written length on flush. That
    // must happen before the return, because the stream's destructor runs only after the return
    // value has been made. The truncation test relies on the exact size: with spare bytes at the
    // end, a prefix lacking only those would still hold the whole tree.
    out.flush();
    return block;
}


// Holds the value kinds a stored tree may carry, plus nested children, so one round trip covers
// the different encodings. Add a property here when a new kind of value has to survive.
juce::ValueTree rich_tree()
{
    juce::ValueTree root ("Kelb_Plugin");
    root.setProperty ("int", 42, nullptr);
    // 2^40 does not fit in 32 bits, so a reader that narrowed it would fail the comparison.
    root.setProperty ("int64", juce::int64 (1) << 40, nullptr);
    root.setProperty ("double", 0.25, nullptr);
    root.setProperty ("yes", true, nullptr);
    root.setProperty ("no", false, nullptr);
    // The three characters beyond ASCII take two, three and four bytes in UTF-8, which takes the
    // text check through each multi-byte length. CharPointer_UTF8 is needed because a plain char
    // pointer is taken as ASCII.
    root.setProperty ("text", juce::String (juce::CharPointer_UTF8 ("Gr\xc3\xa4vok \xe2\x99\xaa \xf0\x9f\x8e\xb9")), nullptr);
    root.setProperty ("empty_text", juce::String(), nullptr);
    // The length is given because the data starts with a zero byte and would count as empty if
    // measured as a string.
    root.setProperty ("blob", juce::var (juce::MemoryBlock ("\x00\x01\x02", 3)), nullptr);

    juce::Array<juce::var> inner { 1, "two" };
    root.setProperty ("array", juce::Array<juce::var> { 1, 2.5, "three", juce::var (inner) }, nullptr);

    juce::ValueTree parts ("PARTS");
    parts.appendChild (juce::ValueTree ("PART", { { "id", "a" } }), nullptr);
    parts.appendChild (juce::ValueTree ("PART", { { "id", "b" } }), nullptr);
    root.appendChild (parts, nullptr);
    // A child with neither properties nor children is the shortest a tree can be: its name and two
    // zero counts.
    root.appendChild (juce::ValueTree ("PARAM"), nullptr);
    return root;
}

TEST (CheckedTreeReader, ReadsWhatJuceWritesUnchanged)
{
    const auto tree = rich_tree();
    const auto block = to_block (tree);

    juce::String why;
    const auto read = CheckedTreeReader::read (block.getData(), block.getSize(), why);

    ASSERT_TRUE (read.isValid()) << why;
    EXPECT_TRUE (read.isEquivalentTo (tree));
    EXPECT_TRUE (why.isEmpty());
}

TEST (CheckedTreeReader, AcceptsBytesAfterTheTreeAsJuceDoes)
{
    auto block = to_block (juce::ValueTree ("T"));
    // The length of 8 covers the letters without their terminator. The reader has to stop where
    // the tree's own counts end, not at the end of the block.
    block.append ("trailing", 8);

    juce::String why;
    EXPECT_TRUE (CheckedTreeReader::read (block.getData(), block.getSize(), why).hasType ("T")) << why;
}

TEST (CheckedTreeReader, RefusesEveryTruncation)
{
    const auto block = to_block (rich_tree());
    const auto* data = static_cast<const uint8_t*> (block.getData());

    // Starts at zero bytes and stops one short of the full size. The last byte of the block is the
    // child count of the final empty child, so even the longest prefix lacks something the tree
    // needs.
    for (size_t n = 0; n < block.getSize(); ++n)
    {
        juce::String why;
        EXPECT_FALSE (CheckedTreeReader::read (data, n, why).isValid()) << "prefix of " << n << " bytes";
        EXPECT_TRUE (why.isNotEmpty());
    }
}

TEST (CheckedTreeReader, RefusesForgedCountsAndMalformedPieces)
{
    struct Case
    {
        const char* what;
        Bytes bytes;
        const char* reason;
    };

    // A JUCE compressed integer starts with the number of bytes that follow, its top bit marking a
    // negative, and then has the magnitude with the low byte first. So { 4, 0, 0, 0, 0x80 } is
    // 2^31, one above the largest int. A value is its size, a type marker and the payload: { 1, 5,
    // 1, 2 } announces five bytes, but after the marker only one is left. The overlong name {
    // 0xc1, 0x81 } spells 'A' in two bytes where one would do.
    const std::vector<Case> cases {
        { "no bytes", {}, "no data" },
        { "empty type", Enc().raw ({ 0, 0, 0 }).bytes, "empty name" },
        { "unterminated type", Enc().raw ({ 'A', 'B' }).bytes, "unterminated" },
        { "child count far beyond the data", Enc().text ("T").count (0).count (0x7fffffff).bytes, "impossible child count" },
        { "negative child count", Enc().text ("T").count (0).count (-1).bytes, "impossible child count" },
        { "property count far beyond the data", Enc().text ("T").count (1000000).bytes, "impossible property count" },
        { "negative property count", Enc().text ("T").count (-3).count (0).bytes, "impossible property count" },
        { "integer wider than four bytes", Enc().text ("T").raw ({ 5, 0, 0, 0, 0, 0 }).bytes, "malformed integer" },
        { "integer above the int range", Enc().text ("T").raw ({ 4, 0, 0, 0, 0x80 }).bytes, "malformed integer" },
        { "empty property name", Enc().text ("T").count (1).raw ({ 0 }).raw ({ 1, 2 }).count (0).bytes, "empty name" },
        { "binary larger than the data", Enc().text ("T").count (1).text ("b").count (0x40000000).raw ({ 8, 1 }).count (0).bytes, "truncated" },
        { "text larger than the data", Enc().text ("T").count (1).text ("s").count (1000).raw ({ 5, 'x', 0 }).count (0).bytes, "truncated" },
        { "array size far beyond the data", Enc().text ("T").count (1).text ("a").count (10).raw ({ 7 }).count (0x7fffffff).count (0).bytes, "impossible array size" },
        { "negative value size", Enc().text ("T").count (1).text ("v").count (-5).count (0).bytes, "negative value size" },
        { "int missing its bytes", Enc().text ("T").count (1).text ("i").raw ({ 1, 5, 1, 2 }).bytes, "truncated" },
        // JUCE would write these back with the wrong length and corrupt the rest of the state.
        { "type ending in half a character", Enc().raw ({ 'T', 0xc3, 0 }).count (0).count (0).bytes, "malformed text" },
        { "overlong property name", Enc().text ("T").count (1).raw ({ 0xc1, 0x81, 0 }).raw ({ 1, 2 }).count (0).bytes, "malformed text" },
        { "stray continuation byte in a text value", Enc().text ("T").count (1).text ("s").raw ({ 1, 4, 5, 'a', 0x80, 0 }).count (0).bytes, "malformed text" },
    };

    for (const auto& c : cases)
    {
        juce::String why;
        EXPECT_FALSE (CheckedTreeReader::read (c.bytes.data(), c.bytes.size(), why).isValid()) << c.what;
        // Ties the refusal to the intended check. Without this a case could pass because an
        // earlier check happened to reject the same bytes.
        EXPECT_TRUE (why.contains (c.reason)) << c.what << ": " << why;
    }
}

TEST (CheckedTreeReader, LimitsNestingOfTreesAndArraysAndTotalSize)
{
    CheckedTreeReader::Limits limits;
    limits.max_depth = 8;

    // Builds `depth` levels below the root, so nested_trees (8) has nine trees in a row and is
    // still accepted at max_depth 8: the root counts as level zero. ValueTree is a shared handle,
    // so appending to `leaf` extends the tree that `root` holds.
    auto nested_trees = [] (int depth) {
        juce::ValueTree root ("N");
        auto leaf = root;
        for (int i = 0; i < depth; ++i)
        {
            juce::ValueTree child ("N");
            leaf.appendChild (child, nullptr);
            leaf = child;
        }
        return to_block (root);
    };

    // Builds `depth` arrays one inside the other, the innermost empty; the loop starts at 1
    // because that one already exists. Eight arrays in a property of the root are accepted and
    // nine refused, so arrays use up the same depth as trees.
    auto nested_arrays = [] (int depth) {
        juce::var v (juce::Array<juce::var> {});
        for (int i = 1; i < depth; ++i)
            v = juce::Array<juce::var> { v };
        return to_block (juce::ValueTree ("A", { { "deep", v } }));
    };

    juce::String why;
    auto ok = nested_trees (8);
    EXPECT_TRUE (CheckedTreeReader::is_well_formed (ok.getData(), ok.getSize(), why, limits)) << why;
    auto too_deep = nested_trees (9);
    EXPECT_FALSE (CheckedTreeReader::is_well_formed (too_deep.getData(), too_deep.getSize(), why, limits));
    EXPECT_TRUE (why.contains ("nesting")) << why;

    ok = nested_arrays (8);
    EXPECT_TRUE (CheckedTreeReader::is_well_formed (ok.getData(), ok.getSize(), why, limits)) << why;
    too_deep = nested_arrays (9);
    EXPECT_FALSE (CheckedTreeReader::is_well_formed (too_deep.getData(), too_deep.getSize(), why, limits));

    // Deep enough to overflow the stack in JUCE's recursive reader without the limit; made by
    // hand, since JUCE's recursive writer would overflow as well.
    Enc hostile;
    // Each round adds a tree with no properties and a child count of one, { 1, 1 }, which makes
    // the next name its only child. The line after the loop closes the chain with a childless
    // tree.
    for (int i = 0; i < 200000; ++i)
        hostile.text ("N").raw ({ 0, 1, 1 });
    hostile.text ("N").raw ({ 0, 0 });
    EXPECT_FALSE (CheckedTreeReader::read (hostile.bytes.data(), hostile.bytes.size(), why).isValid());
    EXPECT_TRUE (why.contains ("nesting")) << why;

    // Back to the defaults, so that the small byte bound alone can cause the next refusal.
    limits = {};
    limits.max_bytes = 16;
    const auto big = to_block (rich_tree());
    EXPECT_FALSE (CheckedTreeReader::is_well_formed (big.getData(), big.getSize(), why, limits));
    EXPECT_TRUE (why.contains ("too large")) << why;
}

// A root with `children` empty children: four bytes each, about a hundred for JUCE.
Enc flat_tree (int children)
{
    Enc e;
    e.text ("R").raw ({ 0 }).count (children);
    for (int i = 0; i < children; ++i)
        e.text ("x").raw ({ 0, 0 });
    return e;
}

// A root with one property holding an array of `items` void values.
Enc flat_array (int items)
{
    Enc e;
    // The value size adds up the marker byte 7, five bytes for the item count and one byte for
    // each item: 1 + 5 + 998 = 1004 for 998 items.
    e.text ("R").count (1).text ("a").count (1 + 5 + items).raw ({ 7 }).count (items);
    // A value size of zero stands for a void value and has no marker after it, so one byte is a
    // whole item.
    for (int i = 0; i < items; ++i)
        e.raw ({ 0 });
    // The child count of the root, which the reader expects after the last property.
    e.raw ({ 0 });
    return e;
}

TEST (CheckedTreeReader, LimitsTheNumberOfNodes)
{
    CheckedTreeReader::Limits limits;
    limits.max_nodes = 1000;

    struct Case
    {
        const char* name;
        Enc bytes;
        bool accepted;
    };
    // Trees, properties and array items draw on one budget. 1 root + 999 children and 1 root + 1
    // property + 998 items both come to 1000; the array is not counted apart from the property
    // that holds it.
    const Case cases[] {
        { "root and children at the limit", flat_tree (999), true },
        { "one child too many", flat_tree (1000), false },
        { "root, property and items at the limit", flat_array (998), true },
        { "one item too many", flat_array (999), false },
    };

    for (const auto& c : cases)
    {
        juce::String why;
        const bool ok = CheckedTreeReader::is_well_formed (c.bytes.bytes.data(), c.bytes.bytes.size(), why, limits);
        EXPECT_EQ (ok, c.accepted) << c.name << ": " << why;
        if (! c.accepted)
            EXPECT_TRUE (why.contains ("more than 1000 nodes")) << c.name << ": " << why;
    }

    // 16 MB of empty children: well inside the byte limit, but JUCE would build 4 million trees.
    const auto huge = flat_tree (1 << 22);
    juce::String why;
    EXPECT_FALSE (CheckedTreeReader::read (huge.bytes.data(), huge.bytes.size(), why).isValid());
    EXPECT_TRUE (why.contains ("nodes")) << why;
}

TEST (CheckedTreeReader, LimitsPropertiesPerTreeAndDistinctNames)
{
    CheckedTreeReader::Limits limits;
    limits.max_properties_per_tree = 3;
    limits.max_names = 6;

    // A root "R" with the given properties and one child of the given type and properties.
    auto tree_with = [] (std::initializer_list<const char*> root_properties, const char* child_type,
                         std::initializer_list<const char*> child_properties) {
        juce::ValueTree root ("R");
        for (const auto* name : root_properties)
            root.setProperty (name, 1, nullptr);
        juce::ValueTree child (child_type);
        for (const auto* name : child_properties)
            child.setProperty (name, 1, nullptr);
        root.appendChild (child, nullptr);
        return to_block (root);
    };

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        const char* refusal; // nullptr: accepted
    };
    // Types and property names share one set of distinct names. The third case has the six names R
    // a b c d C, within max_names, so only its fourth property on the root can be refused. The
    // last case has at most three properties on a tree but seven names, R a b c C d e, so only the
    // name bound applies.
    const Case cases[] {
        { "at both limits", tree_with ({ "a", "b", "c" }, "C", { "d", "a" }), nullptr }, // R a b c C d
        { "names repeated across trees count once", tree_with ({ "a", "b", "c" }, "R", { "c", "b", "a" }), nullptr },
        { "one property too many", tree_with ({ "a", "b", "c", "d" }, "C", {}), "too many properties" },
        { "one distinct name too many", tree_with ({ "a", "b", "c" }, "C", { "d", "e" }), "too many distinct names" },
    };

    for (const auto& c : cases)
    {
        juce::String why;
        const bool ok = CheckedTreeReader::is_well_formed (c.bytes.getData(), c.bytes.getSize(), why, limits);
        EXPECT_EQ (ok, c.refusal == nullptr) << c.name << ": " << why;
        if (c.refusal != nullptr)
            EXPECT_TRUE (why.contains (c.refusal)) << c.name << ": " << why;
    }

    // The default bounds leave room for far more than the product ever stores.
    juce::ValueTree wide ("R");
    // Gives one tree 1000 properties and, with its type, 1001 distinct names, so the defaults for
    // both bounds are tried at once.
    for (int i = 0; i < 1000; ++i)
        wide.setProperty ("p" + juce::String (i), i, nullptr);
    const auto bytes = to_block (wide);
    juce::String why;
    EXPECT_TRUE (CheckedTreeReader::read (bytes.getData(), bytes.getSize(), why).isValid()) << why;
}

} // namespace
} // namespace tlvn
