/*
 * Checks the two lists of MIDI controller names, long and short, against a table of samples and
 * then entry by entry. Both lists hold 127 names and start at controller 1, so controller n is
 * found at index n - 1. The last test changes one returned list and asks for a new one.
 */
#include "core/cc_names.h"

#include <gtest/gtest.h>

namespace tlvn
{
namespace cc_names_test
{

TEST (CCNames, NamedAndGenericControllers)
{
    struct Case
    {
        int controller;
        const char* long_name;
        const char* short_name;
    };
    // The two forms differ for some controllers, such as 64 and 120; 3, 65 and 127 have no name of
    // their own and show the bare number in both lists.
    const Case cases[] = {
        { 1, "Modwheel", "Modwheel" },
        { 2, "CC 2 (Breath)", "CC 2 (Breath)" },
        { 3, "CC 3", "CC 3" },
        { 4, "CC 4 (Foot)", "CC 4 (Foot)" },
        { 7, "CC 7 (Vol)", "CC 7 (Vol)" },
        { 11, "CC 11 (Exp)", "CC 11 (Exp)" },
        { 64, "CC 64 (Sus Pedal)", "CC 64 (Sustain)" },
        { 65, "CC 65", "CC 65" },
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
        { 127, "CC 127", "CC 127" },
    };

    const auto long_names = CCNames::cc_names_list();
    const auto short_names = CCNames::cc_short_names_list();
    ASSERT_EQ (long_names.size(), 127);
    ASSERT_EQ (short_names.size(), 127);

    for (const auto& c : cases)
    {
        // Controller 64 is read at index 63, and 127 at 126, the last entry.
        EXPECT_EQ (long_names[c.controller - 1], c.long_name);
        EXPECT_EQ (short_names[c.controller - 1], c.short_name);
    }
}

TEST (CCNames, EveryCCNameCarriesItsOwnNumber)
{
    for (const auto& names : { CCNames::cc_names_list(), CCNames::cc_short_names_list() })
    {
        for (int k = 0; k < names.size(); ++k)
        {
            const auto& name = names[k];
            // At k = 63, "CC 64 (Sustain)" loses its first three characters and is cut at the next
            // space, leaving "64", which is k + 1. "CC 3" has no further space, so the whole rest
            // is compared. Only index 0, the modwheel, may lack the prefix.
            if (name.startsWith ("CC "))
                EXPECT_EQ (name.substring (3).upToFirstOccurrenceOf (" ", false, false), juce::String (k + 1))
                    << name;
            else
                EXPECT_EQ (k, 0) << name;
        }
    }
}

TEST (CCNames, CallersGetCopiesTheListStaysIntact)
{
    auto names = CCNames::cc_names_list();
    // Overwrites one entry, then drops them all; the new list must show neither change.
    names.set (0, "changed");
    names.clear();

    EXPECT_EQ (CCNames::cc_names_list()[0], "Modwheel");
    EXPECT_EQ (CCNames::cc_names_list().size(), 127);
}

} // namespace
} // namespace tlvn
