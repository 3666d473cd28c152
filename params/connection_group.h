#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace tlvn
{

class PluginParam;

/** The bindings that copy parameters into the plain float settings of one effect, run in the
    order they were added at the start of every processing call, so the effect reads plain
    floats while it processes. Filled on the message thread before its owner is processed, run
    on the audio thread only: no locking, and running allocates nothing. */
class ConnectionGroup
{
public:
    using Binding = std::function<void()>;

    /** Appends a binding; an empty one adds nothing, so running never meets a hole. */
    void add_binding (Binding binding);

    /** Appends a binding that writes the parameter's ranged value, with its current global
        modulation applied (the aggregate sum times the description's mod_scale, clamped to the
        normalised range), into `target`. The binding keeps the parameter alive; the target
        belongs to the effect and must outlive the group. A null target or parameter adds
        nothing. */
    void add_connection (float* target, std::shared_ptr<PluginParam> param);

    /** Calls every binding in the order of addition. */
    void AT_run() const noexcept;

    int size() const noexcept { return _bindings.size(); }

private:
    juce::Array<Binding> _bindings;
};

} // namespace tlvn
