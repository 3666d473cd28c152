#include "the_plugin/empty_sample.h"

#include "resynth/nmf_set.h"

namespace tlvn
{

namespace
{
juce::var placeholder_set_var()
{
    return NMFSet (true).get_as_var();
}

EmptySample::Provider& provider()
{
    static EmptySample::Provider current { &placeholder_set_var };
    return current;
}
} // namespace

juce::var EmptySample::get_var()
{
    return provider()();
}

void EmptySample::set_provider (Provider new_provider)
{
    provider() = new_provider ? std::move (new_provider) : Provider (&placeholder_set_var);
}

} // namespace tlvn
