#pragma once

#include "core/release_pool.h"
#include "params/mod_sys.h"
#include "params/param_registry.h"
#include "state/lock_with_counter.h"
#include "state/the_state.h"
#include "state/tlvn_undo_manager.h"
#include "support/param_test_processor.h"
#include "the_plugin/the_params.h"

#include <memory>

namespace tlvn::test
{

/** A state part that only owns its subtree: the stand-in for strips and registries. */
struct TreePart : TheState::Part
{
    explicit TreePart (juce::Identifier type)
        : TheState::Part (type)
        , tree (type)
    {
    }

    juce::ValueTree get_value_tree() const override { return tree; }
    bool sanitize (juce::ValueTree) override { return true; }

    juce::ValueTree tree;
};

/** What the model builds for the state and the parameters of one instance, in the model's
    order: the parameter-state tree "Kelb_Plugin" with the product's host parameters, the state
    lock, the parameter registry with every host parameter, the state owner, and the registry
    listening to it. Members die in reverse order, the processor after everything bound to it. */
struct ModelFixture
{
    explicit ModelFixture (int num_voices = 24)
        : processor (add_tables(), &undo_manager)
        , registry (std::make_shared<ParamRegistry> (mod_sys, &undo_manager, num_voices))
    {
        registry->register_host_params (processor.apvts);
        state = std::make_shared<TheState> (lock, &processor.apvts, &undo_manager, nullptr, registry);
        state->add_listener (registry.get());
    }

    /** The model's tear-down: the host parameters leave the processor's parameters while those
        exist. */
    ~ModelFixture() { registry->detach_host_params(); }

    juce::ValueTree root() const { return processor.apvts.state; }
    juce::ValueTree parts() const { return state->get_parts_tree(); }

    // Every instance holds the pool, so nothing handed to the audio thread dies there.
    juce::SharedResourcePointer<ReleasePool> pool;
    TlvnUndoManager undo_manager { 3 };
    ParamTestProcessor processor;
    std::shared_ptr<LockWithCounter> lock = std::make_shared<LockWithCounter>();
    std::shared_ptr<IModSys> mod_sys = std::make_shared<IModSys>();
    std::shared_ptr<ParamRegistry> registry;
    std::shared_ptr<TheState> state;

private:
    static Value2StringAccessor* add_tables()
    {
        TheParams::add_all();
        return nullptr;
    }
};

} // namespace tlvn::test
