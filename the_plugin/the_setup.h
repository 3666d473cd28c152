#pragma once

#include "core/signal.h"
#include "state/setup.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace tlvn
{

class TheState;

/** The synth setup "TlvnSynthSetup": the player's settings rather than the patch's (reference
    tuning, bend and glide ranges, CPU mode, the MIDI inputs and response curves of the three
    expression sources, microtuning, the setup's name). Message thread. */
class TheSetup : public Receiver
{
public:
    /** Registers the keys with their defaults, in the order of the members below. */
    explicit TheSetup (std::shared_ptr<Setup> setup);
    ~TheSetup() override;

    std::shared_ptr<Setup> _setup;

    /** After any value changed, and after the modified flag changed. */
    Signal<> _on_change { "TheSetup::_on_change" };

    /** Relays the setup's modified flag. */
    Signal<bool> _on_modified_changed { "TheSetup::_on_modified_changed" };

    SetupVal<juce::String> setup_name;
    SetupVal<double> master_tune;
    SetupVal<double> pb_range;
    SetupVal<double> glide_range;
    SetupVal<double> cpu_mode;
    SetupVal<int> e1_mode;
    SetupVal<int> e2_mode;
    SetupVal<int> e3_mode;
    SetupVal<int> e1_cc;
    SetupVal<int> e2_cc;
    SetupVal<int> e3_cc;
    SetupVal<juce::var> e1_curve;
    SetupVal<juce::var> e2_curve;
    SetupVal<juce::var> e3_curve;
    SetupVal<int> microtuning;

    /** The reference tunings the product offers, in Hz. */
    static constexpr double lowest_master_tune = 410.0;
    static constexpr double highest_master_tune = 469.0;

    static constexpr const char* name = "TlvnSynthSetup";
    static constexpr const char* most_recent_file_name = "MOST RECENT.synsetup";
};

/** The instance values "KelbInstanceVals": what belongs to one instance (the polyphony cap).
    Message thread. */
class TheInstanceVals : public Receiver
{
public:
    explicit TheInstanceVals (std::shared_ptr<Setup> setup);
    ~TheInstanceVals() override;

    std::shared_ptr<Setup> _setup;

    /** After any instance value changed. */
    Signal<> _on_change { "TheInstanceVals::_on_change" };

    SetupVal<int> poly_cap;

    /** The polyphony cap lies between one voice and all of the synthesizer's voices. */
    static constexpr int lowest_poly_cap = 1;
    static constexpr int highest_poly_cap = 24;

    static constexpr const char* name = "KelbInstanceVals";
};

/** The model's two setups and their wrappers, which travel with the host state. */
struct TheSetups
{
    /** Builds both setups with their defaults, attaches them to the state owner (which then
        writes them into the host state and restores them from it) and overlays the synth setup
        with "MOST RECENT.synsetup" of the user setup folder when that file exists. Called once
        by the model, before the state parts are attached and before the synthesizer is built. */
    void init_the_setup (TheState& state);

    std::shared_ptr<Setup> _synth_setup;
    std::shared_ptr<Setup> _instance_vals_setup;
    std::shared_ptr<TheSetup> _the_setup;
    std::shared_ptr<TheInstanceVals> _instance_vals;
};

} // namespace tlvn
