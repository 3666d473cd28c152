// Setup files as the setup page and the start-up load read them: the bytes go into a live setup
// with values of every kind bound to it.

#include "state/setup.h"

#include <cmath>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto setup = std::make_shared<tlvn::Setup> ("TlvnSynthSetup");
    tlvn::SetupVal<int> poly (setup, "PBRange", 2);
    tlvn::SetupVal<double> tune (setup, "MasterTune", 440.0);
    tlvn::SetupVal<juce::String> name (setup, "SetupName", "Default");
    tlvn::SetupVal<juce::var> curve (setup, "E1Curve", juce::Array<juce::var> { "LINEAR_CURVE_ID", 0.0, 1.0 });
    setup->set_var ("MasterTune", 441.0);

    const auto message = setup->_load_from_bytes (data, size, "fuzz input");
    const auto tree = setup->get_value_tree();

    if (message.startsWith ("Cant load setup - "))
    {
        // A rejected file changes nothing.
        if (! setup->is_modified() || tune.get() != 441.0 || poly.get() != 2 || tree.getNumProperties() != 4)
            __builtin_trap();
        return 0;
    }

    if (message != "Loaded setup from fuzz input" || setup->is_modified() || tree.getNumChildren() != 0)
        __builtin_trap();

    // Every bound value reads what its key holds now.
    const auto same = [] (const juce::var& a, const juce::var& b)
    {
        // By stored form: a NaN equals nothing, not even itself.
        juce::MemoryOutputStream x, y;
        a.writeToStream (x);
        b.writeToStream (y);
        return x.getMemoryBlock() == y.getMemoryBlock();
    };

    if (! same (curve.get(), tree["E1Curve"]) || name.get() != tlvn::var_text (tree["SetupName"]))
        __builtin_trap();

    if (poly.get() != tlvn::setup_detail::from_var<int> (tree["PBRange"]))
        __builtin_trap();

    const double stored = tree["MasterTune"];
    if (! (tune.get() == stored || (std::isnan (tune.get()) && std::isnan (stored))))
        __builtin_trap();

    return 0;
}
