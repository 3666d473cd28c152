#include "the_plugin/the_processor.h"

#include "core/crash_handler.h"
#include "core/message_thread_access.h"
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
        _mpe_instrument = std::make_shared<MpeInstrument>();
    configure_mpe_instrument (*_mpe_instrument);
}

TheProcessor::~TheProcessor()
{
    take_teardown_access();

    unlink_from_all();

    if (_model != nullptr)
        _model->on_tear_down();
    _model.reset();

    log ("TheProcessor::dtor");
}

void TheProcessor::configure_mpe_instrument (MpeInstrument& instrument)
{
    if (! instrument.is_legacy_mode_enabled())
        instrument.enable_legacy_mode (24, juce::Range<int> (1, 17));

    instrument.set_pitchbend_tracking_mode (juce::MPEInstrument::allNotesOnChannel);

    // Legacy mode leaves both zones empty, so the upper one stays so.
    auto layout = instrument.get_zone_layout();
    layout.setLowerZone (15, 48, 24);
    instrument.set_zone_layout (layout);
}

} // namespace tlvn

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The wrapper constructs on the host's thread: the whole construction, the factory patch's
    // load included, runs with the message thread's rights and is complete on return.
    const tlvn::MessageThreadAccess access ("instance construction");
    return new tlvn::TheProcessor();
}
