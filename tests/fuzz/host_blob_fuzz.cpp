// Host blobs and preset files as the state owner reads them, into one long-lived instance. The
// first byte picks the form (bit 0: XML) and whether sources get fixed ids (bit 1); the rest is
// the blob. There is no message loop here, so every load runs at once on this thread.

#include "tree_bytes.h"
#include "support/state_fixture.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // One instance receives every blob, as a host session would; it lives until the process ends.
    static auto* fixture = new tlvn::test::StateFixture();

    if (size == 0)
        return 0;

    auto& state = fixture->state();
    state._enforce_eternal_object_ids = (data[0] & 2) != 0;

    const auto before = tlvn::fuzz::tree_bytes (fixture->model.root());
    const auto num_children = fixture->model.root().getNumChildren();
    const bool accepted = state.set_plugin_state (data + 1, static_cast<int> (size - 1), (data[0] & 1) != 0, {});

    const auto root = fixture->model.root();

    // A rejected blob changes nothing of the state.
    if (! accepted && tlvn::fuzz::tree_bytes (root) != before)
        __builtin_trap();

    // Whatever was loaded, the state keeps its shape: the same parameter nodes, then the parts
    // with one subtree per attached part.
    if (root.getNumChildren() != num_children || root.getChild (root.getNumChildren() - 1) != state.get_parts_tree())
        __builtin_trap();

    const auto parts = state.get_parts_tree();
    if (parts.getNumChildren() != 2 || parts.getChild (0) != fixture->strip.tree
        || parts.getChild (1) != fixture->mods.tree)
        __builtin_trap();

    return 0;
}
