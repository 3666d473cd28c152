/*
 * Turns rows of a parameter table into catalogue entries. Each builder step changes a copy and
 * returns it, so one base row can feed several chains unaltered. Steps take effect in the order
 * written, a later one overwriting what an earlier one set. add and add_multiple end a chain:
 * to_description resolves the row and the catalogue stores the result.
 */
#include "params/param_def.h"

#include "core/string_utils.h"

#include <cmath>

namespace tlvn
{

ParamDef::ParamDef (juce::String type_id_, juce::String short_name_, juce::String daw_name_)
    : type_id (std::move (type_id_))
    , short_name (std::move (short_name_))
    , daw_name (std::move (daw_name_))
{
}

ParamDef ParamDef::with_range (float new_min, float new_max) const
{
    auto copy = *this;
    copy.min = new_min;
    copy.max = new_max;
    // Overwrites the centre, so with_centre must come after with_range: a range of 20..220 puts it
    // at 120 whatever was set before.
    copy.centre = (new_min + new_max) / 2.0f;
    return copy;
}

ParamDef ParamDef::as_bipolar() const
{
    return with_field (&ParamDef::bipolar, true);
}

ParamDef ParamDef::make_decibel() const
{
    auto copy = *this;
    copy.decimals = 1;
    copy.min = -120.0f;
    copy.max = 24.0f;
    copy.centre = 0.0f;
    // The skew puts the centre at the normalised middle, so 0.5 here means 0 dB although 0 dB lies
    // five sixths of the way from -120 to 24.
    copy.default_01 = 0.5f;
    return copy;
}

ParamDef ParamDef::make_pan() const
{
    auto copy = *this;
    copy.min = -1.0f;
    copy.max = 1.0f;
    copy.centre = 0.0f;
    copy.bipolar = true;
    copy.default_01 = 0.5f;
    return copy;
}

ParamDef ParamDef::as_choice (juce::StringArray choice_texts, int default_index) const
{
    // One choice leaves no range to divide by; an index off the list is a table error.
    jassert (choice_texts.size() >= 2);
    jassert (juce::isPositiveAndBelow (default_index, choice_texts.size()));

    auto copy = *this;
    const float last = float (choice_texts.size() - 1);
    copy.choices = std::move (choice_texts);
    copy.automatable = false;
    copy.max = last;
    copy.centre = last / 2.0f;
    // Stored as a fraction of the last index: default 3 of 5 choices gives 3 / 4 = 0.75.
    copy.default_01 = float (default_index) / last;
    return copy;
}

ParamDescription ParamDef::to_description() const
{
    ParamDescription d;
    d.type_id = type_id;
    d.short_name = short_name;
    d.daw_name = daw_name;
    d.tooltip = tooltip;
    d.section = section;
    d.extra_text = extra_text;
    d.is_host_param = is_host_param;
    d.automatable = automatable;
    d.host_order = host_order;

    if (choices.isEmpty())
    {
        d.unit = unit;
        d.decimals = decimals;
        d.bipolar = bipolar;
        d.min = min;
        d.max = max;
        d.mod_scale = mod_scale;
        d.default_01 = default_01;
        d.centre = centre;
        return d;
    }

    // The default index is rounded, not truncated: with 23 or more choices index / (n - 1) * max
    // can land just below the index in float, and truncation would lose it by one.
    const float last = float (choices.size() - 1);
    // Undoes the division in as_choice, 4 * 0.75 = 3, and so relies on `max` still being the last
    // index. A with_range after as_choice would change which choice is the default.
    const int index = juce::roundToInt (max * default_01);

    d.choices = choices;
    d.min = 0.0f;
    d.max = last;
    d.default_01 = float (index) / last;
    d.centre = last / 2.0f;
    return d;
}

// The result of the registration is dropped: a second definition with a known id changes nothing
// and reports nothing.
void ParamDef::add (ParamDef const& definition)
{
    ParamDescription::register_description (definition.to_description());
}

void ParamDef::add_multiple (int count, int digits, ParamDef const& definition)
{
    jassert (count >= 1);

    for (int n = 1; n <= count; ++n)
    {
        // Each round starts from the original row, since a numbered copy has no "$" left to
        // replace. The id needs a "$": without one all copies share an id and only the first is
        // stored.
        auto numbered = definition;
        numbered.type_id = with_number_inserted (definition.type_id, n, digits);
        numbered.short_name = with_number_inserted (definition.short_name, n, digits);
        numbered.daw_name = with_number_inserted (definition.daw_name, n, digits);
        numbered.section = with_number_inserted (definition.section, n, digits);
        add (numbered);
    }
}

juce::String ParamDef::with_number_inserted (juce::String text, int number, int digits)
{
    const auto number_text =
        digits >= 1 ? StringUtils::with_trailing_zeroes (number, digits) : juce::String (number);
    return text.replace ("$", number_text);
}

} // namespace tlvn
