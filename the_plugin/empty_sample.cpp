/*
 * Returns the stored form of an empty sample slot by calling a replaceable provider, held in one
 * static that reader and setter share.
 */
#include "the_plugin/empty_sample.h"

#include "resynth/nmf_set.h"

namespace tlvn
{

namespace empty_sample_detail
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
} // namespace empty_sample_detail

juce::var EmptySample::get_var()
{
    return empty_sample_detail::provider()();
}

void EmptySample::set_provider (Provider new_provider)
{
    // Calling an empty std::function would throw, hence the fallback.
    empty_sample_detail::provider() = new_provider ? std::move (new_provider) : Provider (&empty_sample_detail::placeholder_set_var);
}

} // namespace tlvn
