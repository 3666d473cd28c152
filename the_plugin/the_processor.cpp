#include "the_plugin/the_processor.h"

#include "core/crash_handler.h"
#include "core/the_vst.h"
#include "params/param_description.h"
#include "the_plugin/the_params.h"

#include <cstdlib>

namespace tlvn
{

// A reference, so it is bound before any static initialisation runs and never depends on the
// order in which the constants' files are initialised.
const juce::Identifier& TheProcessor::state_type = TheVST::_preset_format_id;

TheProcessor::TheProcessor()
{
    log ("TheProcessor::ctor ... ");

    // The block menus, in the order the chains are listed; the LFO chains come last.
    _blocks.define_midi_bc();
    _blocks.define_osc_bc (1);
    _blocks.define_filter_bc();
    _blocks.define_fx_bc (1);
    for (int n = 1; n <= TheBlocks::num_exp_chains; ++n)
        _blocks.define_exp_bc (n);
    _blocks.add_cfo_defs();

    // The catalogue must hold the product's whole table before any host parameter is made from
    // it; a later instance finds every id registered and changes nothing.
    log ("TheProcessor::add params ... ");
    TheParams::add_all();
    log ("Defined " + juce::String (ParamDescription::get_all_param_descriptions().size()) + " host parameters.");

    if (std::getenv ("TLVN_NO_CRASH_HANDLER") == nullptr)
        install_crash_handler();

    _model = std::make_shared<TheModel> (*this);

    if (_mpe_instrument == nullptr)
        _mpe_instrument = std::make_shared<juce::MPEInstrument>();
    configure_mpe_instrument (*_mpe_instrument);
    _mpe_instrument->addListener (&_mpe_forwarder);
}

TheProcessor::~TheProcessor()
{
    unlink_from_all();

    // The instrument belongs to the base and outlives the forwarder.
    if (_mpe_instrument != nullptr)
        _mpe_instrument->removeListener (&_mpe_forwarder);

    if (_model != nullptr)
        _model->on_tear_down();
    _model.reset();

    log ("TheProcessor::dtor");
}

void TheProcessor::configure_mpe_instrument (juce::MPEInstrument& instrument)
{
    if (! instrument.isLegacyModeEnabled())
        instrument.enableLegacyMode (24, juce::Range<int> (1, 17));

    instrument.setPitchbendTrackingMode (juce::MPEInstrument::allNotesOnChannel);

    // Legacy mode leaves both zones empty, so the upper one stays so.
    auto layout = instrument.getZoneLayout();
    layout.setLowerZone (15, 48, 24);
    instrument.setZoneLayout (layout);
}

} // namespace tlvn

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new tlvn::TheProcessor();
}
