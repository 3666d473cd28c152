#include "the_plugin/the_setup.h"

#include "core/the_vst.h"
#include "modulation/linear_curve_data.h"
#include "state/the_state.h"

namespace tlvn
{

namespace the_setup_detail
{
namespace
{
juce::var identity_curve()
{
    LinearCurveData curve;
    curve._init();
    return curve.create_var();
}
} // namespace
} // namespace the_setup_detail

TheSetup::TheSetup (std::shared_ptr<Setup> setup)
    : _setup (std::move (setup))
    , setup_name (_setup, "SetupName", "DEFAULT")
    , master_tune (_setup, "MasterTune", 440.0, lowest_master_tune, highest_master_tune)
    , pb_range (_setup, "PBRange", 2.0)
    , glide_range (_setup, "GlideRange", 2.0)
    , cpu_mode (_setup, "CpuMode", 0.0)
    , e1_mode (_setup, "E1Mode", 1)
    , e2_mode (_setup, "E2Mode", 6)
    , e3_mode (_setup, "E3Mode", 0)
    , e1_cc (_setup, "E1CC", 1)
    , e2_cc (_setup, "E2CC", 1)
    , e3_cc (_setup, "E3CC", 1)
    , e1_curve (_setup, "E1Curve", the_setup_detail::identity_curve())
    , e2_curve (_setup, "E2Curve", the_setup_detail::identity_curve())
    , e3_curve (_setup, "E3Curve", the_setup_detail::identity_curve())
    , microtuning (_setup, "Microtuning", 2)
{
    // Connected after every value, so each value is current when _on_change goes out.
    _setup->_on_modified_changed.connect (this,
                                          [this] (bool modified)
                                          {
                                              _on_modified_changed.emit (modified);
                                              _on_change.emit();
                                          });

    _setup->_on_var_changed.connect (this,
                                     [this] (juce::String key, juce::var)
                                     {
                                         _on_change.emit();

                                         // The curve editors change curves on the tree itself,
                                         // not through set_var, so this is what makes a curve
                                         // edit count as a change of the setup.
                                         if (key.endsWith ("Curve"))
                                             _setup->set_modified (true);
                                     });
}

TheSetup::~TheSetup()
{
    unlink_from_all();
}

TheInstanceVals::TheInstanceVals (std::shared_ptr<Setup> setup)
    : _setup (std::move (setup))
    , poly_cap (_setup, "PolyCap", 8, lowest_poly_cap, highest_poly_cap)
{
    _setup->_on_var_changed.connect (this, [this] (juce::String, juce::var) { _on_change.emit(); });
}

TheInstanceVals::~TheInstanceVals()
{
    unlink_from_all();
}

void TheSetups::init_the_setup (TheState& state)
{
    // The host's thread copies both trees into the host state under the state lock; every
    // change the setups make to their own trees holds that lock too.
    _synth_setup = std::make_shared<Setup> (TheSetup::name);
    _synth_setup->share_lock (state.get_lock());
    state.attach_setup (
        TheSetup::name, [setup = _synth_setup] { return setup->get_value_tree(); },
        [setup = _synth_setup] (bool modified) { setup->set_modified (modified); });
    _the_setup = std::make_shared<TheSetup> (_synth_setup);

    _instance_vals_setup = std::make_shared<Setup> (TheInstanceVals::name);
    _instance_vals_setup->share_lock (state.get_lock());
    state.attach_instance_vals (
        TheInstanceVals::name, [setup = _instance_vals_setup] { return setup->get_value_tree(); },
        [setup = _instance_vals_setup] (bool modified) { setup->set_modified (modified); });
    _instance_vals = std::make_shared<TheInstanceVals> (_instance_vals_setup);

    // Only the synth setup follows the player from instance to instance.
    const auto most_recent = TheVST::get_user_setup_files_dir().getChildFile (TheSetup::most_recent_file_name);
    if (most_recent.existsAsFile())
        _synth_setup->load_from_file (most_recent);
}

} // namespace tlvn
