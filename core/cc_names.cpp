/*
 * Builds a long and a short list of controller names from one table of special cases. Each list
 * starts as plain numbered names, then the table's entries overwrite theirs. The public functions
 * each keep one finished list and return copies.
 */
#include "core/cc_names.h"

namespace tlvn
{

namespace cc_names_detail
{
namespace
{
struct NamedController
{
    int number;
    const char* long_name;
    const char* short_name;
};

constexpr NamedController named_controllers[] = {
    { 1, "Modwheel", "Modwheel" },
    { 2, "CC 2 (Breath)", "CC 2 (Breath)" },
    { 4, "CC 4 (Foot)", "CC 4 (Foot)" },
    { 7, "CC 7 (Vol)", "CC 7 (Vol)" },
    { 11, "CC 11 (Exp)", "CC 11 (Exp)" },
    { 64, "CC 64 (Sus Pedal)", "CC 64 (Sustain)" },
    { 66, "CC 66 (Sos Pedal)", "CC 66 (Sos)" },
    { 67, "CC 67 (Soft Pedal)", "CC 67 (Soft)" },
    { 74, "CC 74 (MPE Slide)", "CC 74 (Slide)" },
    { 107, "CC 107 (MPE 1)", "CC 107 (MPE 1)" },
    { 109, "CC 109 (MPE 2)", "CC 109 (MPE 2)" },
    { 111, "CC 111 (MPE 3)", "CC 111 (MPE 3)" },
    { 113, "CC 113 (MPE X)", "CC 113 (MPE X)" },
    { 114, "CC 114 (MPE Y)", "CC 114 (MPE Y)" },
    { 115, "CC 115 (MPE Z)", "CC 115 (MPE Z)" },
    { 120, "CC 120 (All Sound off)", "CC 120 (All_off)" },
    { 123, "CC 123 (All Notes off)", "CC 123 (All_off)" },
};

juce::StringArray build_list (bool short_names)
{
    juce::StringArray names;
    for (int controller = 1; controller <= CCNames::nbr_controllers; ++controller)
        names.add ("CC " + juce::String (controller));

    // Controller 64 lands at index 63 and replaces "CC 64". The list must be filled first: set()
    // past the end appends, which would put the name at the wrong index.
    for (const auto& named : named_controllers)
        names.set (named.number - 1, short_names ? named.short_name : named.long_name);

    return names;
}
} // namespace
} // namespace cc_names_detail

juce::StringArray CCNames::cc_names_list()
{
    // The language runs this initialiser once, even when several threads make the first call
    // together.
    static const juce::StringArray names = cc_names_detail::build_list (false);
    return names;
}

juce::StringArray CCNames::cc_short_names_list()
{
    static const juce::StringArray names = cc_names_detail::build_list (true);
    return names;
}

} // namespace tlvn
