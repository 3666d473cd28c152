#pragma once

#include "core/user_message_sink.h"
#include "state/ids.h"
#include "state/setup.h"
#include "support/model_fixture.h"

#include <atomic>
#include <memory>

namespace tlvn::test
{

/** The first "PARAM" child of the state with the id, or an invalid tree. */
inline juce::ValueTree find_param (const juce::ValueTree& state, const juce::String& id)
{
    for (const auto& child : state)
        if (child.hasType (ID::APVTS_PARAM) && child[ID::PARAM_ID].toString() == id)
            return child;
    return {};
}

/** The types of the tree's children, in order. */
inline juce::StringArray child_types (const juce::ValueTree& tree)
{
    juce::StringArray types;
    for (const auto& child : tree)
        types.add (child.getType().toString());
    return types;
}

/** Keeps every text the state owner shows the user, and the thread each came on. */
struct FakeUserMessage : UserMessageSink
{
    void set_error_msg (juce::String text) override
    {
        errors.add (text);
        all_on_message_thread = all_on_message_thread && juce::MessageManager::existsAndIsCurrentThread();
    }

    void set_info_msg (juce::String text) override
    {
        infos.add (text);
        all_on_message_thread = all_on_message_thread && juce::MessageManager::existsAndIsCurrentThread();
    }

    juce::StringArray errors;
    juce::StringArray infos;
    bool all_on_message_thread = true;
};

/** A state part whose vetting the test decides: it may refuse properties and children. Its
    subtree starts with the property "level" 1 and one child "DEFAULT_CHILD". */
struct VettingPart : TreePart
{
    explicit VettingPart (juce::Identifier type)
        : TreePart (type)
    {
        tree.setProperty ("level", 1, nullptr);
        tree.appendChild (juce::ValueTree ("DEFAULT_CHILD"), nullptr);
    }

    bool sanitize (juce::ValueTree) override
    {
        ++num_sanitize_calls;
        return accept_children;
    }

    bool should_change_property (juce::ValueTree&, const juce::Identifier& property) override
    {
        return ! refused.contains (property.toString());
    }

    bool accept_children = true;
    juce::StringArray refused;
    int num_sanitize_calls = 0;
};

/** A state owner as the model sets it up: the modulation-source strip and the modulation list
    as parts, the synth setup and the instance values attached, a message line and an editor
    count. Members die in reverse order: the parts leave the state owner before it goes. */
struct StateFixture
{
    StateFixture()
    {
        synth_setup->init_var ("SetupName", "Default");
        synth_setup->init_var ("MasterTune", 440.0);
        instance_vals->init_var ("PolyCap", 8);

        for (const auto& setup : { synth_setup, instance_vals })
            setup->share_lock (model.lock);

        auto& state = *model.state;
        state.attach_part (&strip);
        state.attach_part (&mods);
        state.attach_setup (
            "TlvnSynthSetup", [s = synth_setup] { return s->get_value_tree(); },
            [s = synth_setup] (bool m) { s->set_modified (m); });
        state.attach_instance_vals (
            "KelbInstanceVals", [s = instance_vals] { return s->get_value_tree(); },
            [s = instance_vals] (bool m) { s->set_modified (m); });
        state.set_processor_services (messages, &num_open_editors);
    }

    TheState& state() const { return *model.state; }

    std::shared_ptr<FakeUserMessage> messages = std::make_shared<FakeUserMessage>();
    std::atomic<int> num_open_editors { 0 };
    std::shared_ptr<Setup> synth_setup = std::make_shared<Setup> ("TlvnSynthSetup");
    std::shared_ptr<Setup> instance_vals = std::make_shared<Setup> ("KelbInstanceVals");
    ModelFixture model;
    VettingPart strip { ID::MOD_SRC_TREE };
    VettingPart mods { ID::MODULATIONS_TREE };
};

} // namespace tlvn::test
