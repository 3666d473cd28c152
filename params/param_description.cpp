/*
 * Keeps the process-wide catalogue of parameter descriptions and makes the host's parameters from
 * it. Descriptions arrive through register_description, called directly or by the long
 * constructor. create_param_layout then copies out the hosted ones, sorts them and turns each into
 * a HostFloatParameter that takes its range and default from the description and its texts from
 * value_as_string. Registration has to come first, since a layout holds only what the catalogue
 * had when it was built.
 */
#include "params/param_description.h"

#include "params/host_float_parameter.h"
#include "params/value_text.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tlvn
{
namespace param_description_detail
{
namespace
{

ParamDescription::Catalogue& catalogue()
{
    // A function-local static is built on the first call, once even when threads race for it, so
    // global descriptions in other source files can register during static initialisation whatever
    // order those files are initialised in.
    static ParamDescription::Catalogue the_catalogue;
    return the_catalogue;
}

} // namespace
} // namespace param_description_detail

ParamDescription::ParamDescription (juce::String type_id_, juce::String short_name_, juce::String daw_name_,
                                    int decimals_, bool is_host_param_, bool automatable_, bool bipolar_,
                                    float min_, float max_, float default_01_, float centre_,
                                    juce::String unit_, juce::String section_)
    : type_id (std::move (type_id_))
    , short_name (std::move (short_name_))
    , daw_name (std::move (daw_name_))
    , unit (std::move (unit_))
    , section (std::move (section_))
    , decimals (decimals_)
    , is_host_param (is_host_param_)
    , automatable (automatable_)
    , bipolar (bipolar_)
    , min (min_)
    , max (max_)
    , default_01 (default_01_)
    , centre (centre_)
{
    // The catalogue gets a copy, taken now. Fields this constructor has no argument for, such as
    // tooltip, choices and host_order, are stored with their defaults, and setting them on this
    // object later does not reach the entry.
    register_description (*this);
}

const ParamDescription::Catalogue& ParamDescription::get_all_param_descriptions()
{
    return param_description_detail::catalogue();
}

bool ParamDescription::register_description (const ParamDescription& description)
{
    // The tables must keep the centre strictly inside a non-empty range: anything else gives a
    // skew of 0 or infinity and an unusable parameter.
    jassert (description.min < description.max);
    jassert (description.centre > description.min && description.centre < description.max);

    auto& map = param_description_detail::catalogue();
    // Held across the lookup and the store, so two threads bringing the same id cannot both find
    // it absent. The map locks again inside its own calls, which works because a CriticalSection
    // is re-entrant.
    const juce::ScopedLock lock (map.getLock());

    if (map.contains (description.type_id))
        return false;

    map.set (description.type_id, description);
    return true;
}

float ParamDescription::skew_for_centre (float min, float max, float centre)
{
    // The range raises the proportion (value - min) / (max - min) to the power of the skew, so
    // this solves proportion ^ skew = 0.5 for the centre. With 0..1 and centre 0.25: ln 0.5 / ln
    // 0.25 = 0.5, and 0.25 ^ 0.5 = 0.5.
    return std::log (0.5f) / std::log ((centre - min) / (max - min));
}

juce::NormalisableRange<float> ParamDescription::get_range() const
{
    // The last argument keeps the skew one-sided, measured from `min`; a symmetric skew would not
    // fit the formula in skew_for_centre.
    return { min, max, 0.0f, get_skew(), false };
}

float ParamDescription::get_ranged_default() const
{
    return get_range().convertFrom0to1 (juce::jlimit (0.0f, 1.0f, default_01));
}

juce::String ParamDescription::value_as_string (juce::String type_id, Value2StringAccessor* accessor,
                                                float value, int decimals, juce::String unit, float span)
{
    juce::String text;
    // Snapped before the accessor is asked, so special texts and plain numbers start from the same
    // value. With a span of 144 the limit is 0.000144.
    value = ValueText::zero_snapped (value, span);

    if (accessor != nullptr)
        text = accessor->get_specific_conversion (type_id, value);

    if (text.isEmpty())
    {
        if (decimals > 0)
            text = ValueText::fixed (value, decimals);
        else if (decimals == 0)
            text = ValueText::rounded (value);
        else
            text = ValueText::general (value);
    }

    // The unit also follows a text that came from the accessor.
    if (unit.isNotEmpty())
        text << " " << unit;

    return text;
}

// The text function holds `accessor` as a bare pointer, so a non-null accessor must outlive the
// parameter.
std::unique_ptr<juce::RangedAudioParameter>
ParamDescription::_create_ranged_audio_parameter (Value2StringAccessor* accessor) const
{
    // The functions keep their own copies: hosts may ask for texts on any thread, at any time.
    // A careless host may ask for the text of a value that is not a number; it reads as the
    // default rather than "nan" (infinities are already held to the range's ends).
    auto to_text = [id = type_id, accessor, places = decimals, unit_text = unit, span = max - min,
                    fallback = get_ranged_default()] (float value, int)
    { return value_as_string (id, accessor, std::isnan (value) ? fallback : value, places, unit_text, span); };
    auto from_text = [] (const juce::String& text) { return ValueText::leading_number (text); };

    // The label stays empty because the value text already ends with the unit; a host that shows
    // both would print it twice.
    const auto attributes = juce::AudioParameterFloatAttributes()
                                .withStringFromValueFunction (std::move (to_text))
                                .withValueFromStringFunction (std::move (from_text))
                                .withAutomatable (automatable)
                                .withMeta (false)
                                .withCategory (juce::AudioProcessorParameter::genericParameter)
                                .withInverted (false)
                                .withLabel ({});

    return std::make_unique<HostFloatParameter> (juce::ParameterID { type_id, 1 }, daw_name, get_range(),
                                                 get_ranged_default(), attributes);
}

juce::AudioProcessorValueTreeState::ParameterLayout
ParamDescription::create_param_layout (Value2StringAccessor* accessor)
{
    std::vector<ParamDescription> hosted;
    bool any_without_order = false;

    {
        // The lock covers only the copying. Sorting and building work on the copies, so other
        // threads can register meanwhile.
        const auto& map = param_description_detail::catalogue();
        const juce::ScopedLock lock (map.getLock());

        for (Catalogue::Iterator it (map); it.next();)
        {
            if (! it.getValue().is_host_param)
                continue;

            hosted.push_back (it.getValue());
            any_without_order = any_without_order || hosted.back().host_order == no_host_order;
        }
    }

    // The map iterates in hash order, so a sort is needed for a repeatable list. A single entry
    // without a host order makes the others' orders count for nothing. Equal host orders would
    // leave their mutual order open, as std::sort is not stable.
    if (any_without_order)
        std::sort (hosted.begin(), hosted.end(),
                   [] (const auto& a, const auto& b) { return a.type_id.compare (b.type_id) < 0; });
    else
        std::sort (hosted.begin(), hosted.end(),
                   [] (const auto& a, const auto& b) { return a.host_order < b.host_order; });

    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto& description : hosted)
        layout.add (description._create_ranged_audio_parameter (accessor));

    return layout;
}

} // namespace tlvn
