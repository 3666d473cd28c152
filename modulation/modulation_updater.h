#pragma once

#include "core/signal.h"
#include "params/mod_sys.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace tlvn
{

class ModulationRegistry;

/** Keeps what the audio thread reads of the modulations up to date: whenever a connection
    comes or goes, the destination parameter gets a freshly built offset computer, and the
    parameter registry's list of modulated parameters gains the parameter with its first
    connection and loses it with its last. Message thread, inside the registry's signals. */
class ModulationUpdater : public Receiver
{
public:
    /** Enters itself in the record until it goes. */
    explicit ModulationUpdater (std::shared_ptr<IModSys> mod_sys);
    ~ModulationUpdater() override;

    /** Connects both slots to the registry's signals; the model does it first, so the updater
        runs before any other slot. */
    void connect_to (ModulationRegistry& registry);

    void on_modulation_changed (juce::String source_id, juce::String destination_id);
    void on_modulation_removed (juce::String source_id, juce::String destination_id);

    std::shared_ptr<IModSys> _mod_sys;
};

} // namespace tlvn
