#pragma once

#include "blocks/block_model.h"
#include "blocks/block_registry.h"
#include "core/user_message_sink.h"
#include "dsp/playhead.h"
#include "params/param_modulation_remover.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace tlvn::test
{

/** Records the parameter ids whose modulations were removed. */
struct RecordingModulationRemover : ParamModulationRemover
{
    void user_action_remove_modulations_for_param (const juce::String& param_id) override
    {
        removed.add (param_id);
        if (on_remove)
            on_remove (param_id);
    }

    juce::StringArray removed;
    std::function<void (const juce::String&)> on_remove;
};

/** The model as blocks see it, over whatever registry and undo manager a test has: a real block
    registry of its own, optionally a modulation remover, and the strips it was told about. */
struct TestBlockModel : BlockModel
{
    TestBlockModel (ParamRegistry* params = nullptr, TlvnUndoManager* undo = nullptr)
        : param_registry (params)
        , undo_manager (undo)
    {
    }

    TlvnUndoManager* get_undo_manager() const override { return undo_manager; }
    ParamRegistry* get_param_registry() const override { return param_registry; }
    std::shared_ptr<BlockRegistry> get_block_registry() const override { return block_registry; }
    std::shared_ptr<ParamModulationRemover> get_modulation_registry() const override { return modulations; }
    void add_block_strip_state (BlockStripState* strip) override { strips.add (strip); }
    std::shared_ptr<Playhead> get_playhead() const override { return playhead; }
    UserMessageSink* get_user_message() const override { return user_message; }

    ParamRegistry* param_registry;
    TlvnUndoManager* undo_manager;
    std::shared_ptr<BlockRegistry> block_registry = std::make_shared<BlockRegistry>();
    std::shared_ptr<RecordingModulationRemover> modulations;
    juce::Array<BlockStripState*> strips;
    std::shared_ptr<Playhead> playhead;
    UserMessageSink* user_message = nullptr;
};

} // namespace tlvn::test
