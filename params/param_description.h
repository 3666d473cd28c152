#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace tlvn
{

/** The model's hook for value texts of its own (a rate shown as "1/4" rather than a number).
    An empty answer means the product has no special text for that value. */
class Value2StringAccessor
{
public:
    virtual ~Value2StringAccessor() = default;
    virtual juce::String get_specific_conversion (juce::String type_id, float value) = 0;
};

/** Everything the system knows about one parameter, kept once per process in the catalogue.

    Ranged values lie between `min` and `max`; the normalised value on 0..1 maps to them through
    a skew chosen so that `centre` sits at the normalised middle. */
class ParamDescription
{
public:
    /** The catalogue: parameter id to description. Every access locks, since hosts may build
        instances, and so run the parameter tables, on several threads at once. */
    using Catalogue =
        juce::HashMap<juce::String, ParamDescription, juce::DefaultHashFunctions, juce::CriticalSection>;

    /** The id of the description that a lookup of an unknown id yields. */
    static constexpr const char* INVALID_TYPE_ID = "*** INVALID ***";

    /** Marks a description without an explicit place in the host's parameter list. */
    static constexpr int no_host_order = -666;

    /** The description of no parameter: range 0..1, default and centre 0.5. */
    ParamDescription() = default;

    /** Builds the description and registers a copy of it, unless its id is registered already.
        Global descriptions of other parts of the product use this during static initialisation. */
    ParamDescription (juce::String type_id, juce::String short_name, juce::String daw_name, int decimals,
                      bool is_host_param, bool automatable, bool bipolar, float min, float max,
                      float default_01, float centre, juce::String unit, juce::String section);

    ParamDescription (const ParamDescription&) = default;
    ParamDescription& operator= (const ParamDescription&) = default;

    /** The process-wide catalogue, made on first use. Entries are never removed or replaced. */
    static const Catalogue& get_all_param_descriptions();

    /** Stores a copy of `description` under its id unless the catalogue has that id already: the
        first registration wins. Returns whether it was stored. */
    static bool register_description (const ParamDescription& description);

    /** The host parameters of every catalogue entry flagged as such: sorted by id (code points,
        so upper case before lower case) when any of them has no host order, else by host order. */
    static juce::AudioProcessorValueTreeState::ParameterLayout
    create_param_layout (Value2StringAccessor* accessor);

    /** The host parameter of this description: a continuous float parameter with version hint 1
        whose texts come from value_as_string and read back by their leading number. */
    std::unique_ptr<juce::RangedAudioParameter>
    _create_ranged_audio_parameter (Value2StringAccessor* accessor) const;

    /** The text of a ranged value: the accessor's text when it has one, else the number by
        `decimals` (above 0 that many places, 0 a rounded integer, below 0 the general form), then
        one blank and the unit when there is one; a value within a millionth of `span` (the
        range's length) of zero reads as zero. Host and editor show values through this. */
    static juce::String value_as_string (juce::String type_id, Value2StringAccessor* accessor, float value,
                                         int decimals, juce::String unit, float span = 0.0f);

    /** ln 0.5 / ln ((centre - min) / (max - min)): 1 for a centre in the middle of the range. */
    static float skew_for_centre (float min, float max, float centre);

    float get_skew() const { return skew_for_centre (min, max, centre); }

    /** The mapping between ranged and normalised values, without snapping. */
    juce::NormalisableRange<float> get_range() const;

    /** The ranged value of `default_01`. */
    float get_ranged_default() const;

    juce::String type_id = INVALID_TYPE_ID;
    juce::String short_name;
    juce::String daw_name;
    juce::String unit;
    juce::String tooltip;
    juce::String section;
    juce::String extra_text; // the block instance's name for block parameters, else empty
    int decimals = -1;
    bool is_host_param = false;
    bool automatable = false;
    bool bipolar = false;
    juce::StringArray choices;
    float min = 0.0f;
    float max = 1.0f;
    int host_order = no_host_order;
    float mod_scale = 1.0f;
    float default_01 = 0.5f;
    float centre = 0.5f;
};

} // namespace tlvn
