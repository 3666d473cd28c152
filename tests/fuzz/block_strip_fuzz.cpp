// Stored block strips as the strip state vets them when a state or preset is loaded: whatever
// they hold, the repaired strip lists known blocks only, each once, in non-decreasing sort
// order, and vetting it again changes nothing.

#include "tree_bytes.h"
#include "blocks/block_strip_state.h"
#include "state/checked_tree_reader.h"
#include "support/test_blocks.h"

#include <cstdint>
#include <set>

namespace
{
// Members are built in declaration order and destroyed in reverse: the strip takes the model's
// address, and the chain is created from the definition, strip and model, so it comes last and
// goes first.
struct Strip
{
    Strip()
    {
        // Order 5 is registered before 3, so registration order alone would not give a sorted
        // strip.
        def->add<tlvn::test::PassBlock> (3, {});
        tlvn::test::add_sorted_pass_type (*def, "S5", 5);
        tlvn::test::add_sorted_pass_type (*def, "S3", 3);
        tlvn::test::add_sorted_pass_type (*def, "End", tlvn::BlockStripState::sort_order_after_all);
        tlvn::test::add_sorted_pass_type (*def, "Front", tlvn::BlockChainDef::single_sort_order,
                                          tlvn::BlockNumbering::single);
        chain = def->create_block_chain (strip, nullptr, &model);
    }

    std::shared_ptr<tlvn::BlockChainDef> def = std::make_shared<tlvn::BlockChainDef> ("FX1", "fx1", "Fx 1", true, true);
    tlvn::test::TestBlockModel model;
    tlvn::BlockStripState strip { "fx1", nullptr, nullptr, &model };
    std::shared_ptr<tlvn::BlockChain> chain;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Built on the first input and shared by later ones, so the block types are registered once.
    static Strip s;

    juce::String why;
    auto tree = tlvn::CheckedTreeReader::read (data, size, why);
    if (! tree.isValid())
        return 0;

    const bool ours = s.strip.sanitize (tree);
    // The verdict must depend on the root type alone: bad children under an "fx1" root are
    // repaired, not refused.
    if (ours != (tree.getType() == juce::Identifier ("fx1")))
        __builtin_trap();
    if (! ours)
        return 0;

    std::set<juce::String> seen;
    int running = tlvn::BlockStripState::sort_order_before_all;
    for (const auto& child : tree)
    {
        const auto block = s.chain->get_fx_from_set (child);
        // The null test must precede the reads through the block. Equal orders pass: 3, 3, 5 is
        // fine, 5 then 3 traps.
        if (! child.hasType (tlvn::ID::BLOCK_VT) || block == nullptr || ! seen.insert (block->_iid).second
            || block->_sort_order < running)
            __builtin_trap();
        running = block->_sort_order;
    }

    // Taken after the first repair, so only changes made by the second pass count.
    const auto once = tlvn::fuzz::tree_bytes (tree);
    s.strip.sanitize (tree);
    if (tlvn::fuzz::tree_bytes (tree) != once)
        __builtin_trap();

    return 0;
}
