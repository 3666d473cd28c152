#pragma once

#include <memory>

namespace tlvn
{

class BlockRegistry;
class Playhead;
class BlockStripState;
class ParamModulationRemover;
class ParamRegistry;
class Playhead;
class TlvnUndoManager;
class UserMessageSink;

/** The instance's model as blocks, chains and strips see it: where they find the undo manager,
    the live parameters, the list of live blocks and the modulation connections. The product
    model implements it; tests give small ones. Every getter may be asked on the message thread
    at any time while the model lives. */
class BlockModel
{
public:
    virtual ~BlockModel() = default;

    virtual TlvnUndoManager* get_undo_manager() const = 0;

    /** The parameter registry blocks look their parameters up in once, when they are made. */
    virtual ParamRegistry* get_param_registry() const = 0;

    /** The list every block of the model enters when it is made. */
    virtual std::shared_ptr<BlockRegistry> get_block_registry() const = 0;

    /** The modulation connections; empty until the model has them, and then strips remove
        blocks without touching modulations. */
    virtual std::shared_ptr<ParamModulationRemover> get_modulation_registry() const { return {}; }

    /** The host transport snapshot that blocks following the host tempo read; none in a model
        without a host. */
    virtual std::shared_ptr<Playhead> get_playhead() const { return {}; }

    /** The message line for the user (training errors, say); none in a model without one. */
    virtual UserMessageSink* get_user_message() const { return nullptr; }
    /** Called by every strip state the model makes, so the model can list them. */
    virtual void add_block_strip_state (BlockStripState*) {}
};

} // namespace tlvn
