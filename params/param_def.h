#pragma once

#include "params/param_description.h"

namespace tlvn
{

/** One row of a parameter table, written as a chain of builder steps that each return a changed
    copy and finally handed to add() or add_multiple(). "$" in the id, names and section marks
    where add_multiple puts the instance number.

    A fresh definition is a continuous, automatable host parameter on 0..1, linear, defaulting to
    0. Every step's result is the definition to go on with, so none may be dropped. */
class [[nodiscard]] ParamDef
{
public:
    ParamDef (juce::String type_id, juce::String short_name, juce::String daw_name);

    ParamDef with_type_id (juce::String id) const { return with_field (&ParamDef::type_id, std::move (id)); }
    ParamDef with_daw_name (juce::String name) const { return with_field (&ParamDef::daw_name, std::move (name)); }
    ParamDef with_unit (juce::String unit_text) const { return with_field (&ParamDef::unit, std::move (unit_text)); }
    ParamDef with_tooltip (juce::String text) const { return with_field (&ParamDef::tooltip, std::move (text)); }
    ParamDef with_section (juce::String name) const { return with_field (&ParamDef::section, std::move (name)); }

    /** A text carried unchanged into the description: block registration puts the name of the
        block instance here ("LPF 1"), so the editor can tell the instances' parameters apart. */
    ParamDef with_extra_text (juce::String text) const { return with_field (&ParamDef::extra_text, std::move (text)); }
    ParamDef with_version_prefix (juce::String const& p) const { return with_field (&ParamDef::version_prefix, p); }

    /** Also puts the centre in the middle, so the range stays linear until a centre is set. */
    ParamDef with_range (float new_min, float new_max) const;
    ParamDef with_centre (float value) const { return with_field (&ParamDef::centre, value); }
    ParamDef with_default_01 (float value) const { return with_field (&ParamDef::default_01, value); }
    ParamDef with_decimals (int places) const { return with_field (&ParamDef::decimals, places); }
    ParamDef as_bipolar() const;
    ParamDef with_mod_scale (float scale) const { return with_field (&ParamDef::mod_scale, scale); }

    /** -120..+24 dB with 0 dB at the middle of the travel and as the default; one decimal. */
    ParamDef make_decibel() const;

    /** -1..+1, centred, drawn from the middle, defaulting to the centre. */
    ParamDef make_pan() const;

    /** A list of at least two choices with the given default; the host may not automate it. The
        range runs from `min` (which registration sets to 0) to the last index. */
    ParamDef as_choice (juce::StringArray choice_texts, int default_index) const;

    /** The description this definition registers: a choice row gets the range 0..n-1, the
        default index rounded from `default_01`, and no unit, decimals, bipolar drawing or
        modulation scale. The version prefix is never part of it. */
    ParamDescription to_description() const;

    /** Registers the description unless its id is registered already. */
    static void add (ParamDef const& definition);

    /** Registers `count` (at least 1) copies numbered 1..count: every "$" in id, names and
        section becomes the number, written with at least `digits` digits when `digits` is 1 or
        more. Tooltip, unit and numbers are shared by the whole family. */
    static void add_multiple (int count, int digits, ParamDef const& definition);

    /** `text` with every "$" replaced by the number: zero-padded to `digits` digits when that is
        1 or more (7 with 3 digits gives "007"), else plain. */
    static juce::String with_number_inserted (juce::String text, int number, int digits);

private:
    template <typename T>
    ParamDef with_field (T ParamDef::*field, T value) const
    {
        auto copy = *this;
        copy.*field = std::move (value);
        return copy;
    }

public:
    juce::String type_id;
    juce::String short_name;
    juce::String daw_name;
    juce::String unit;
    juce::String tooltip;
    juce::String section;
    juce::String extra_text;
    juce::String version_prefix;
    int decimals = -1;
    bool is_host_param = true;
    bool automatable = true;
    bool bipolar = false;
    juce::StringArray choices;
    float min = 0.0f;
    float max = 1.0f;
    int host_order = ParamDescription::no_host_order;
    float default_01 = 0.0f;
    float centre = 0.5f;
    float mod_scale = 1.0f;
};

} // namespace tlvn
