/*
 * Fixes the table that links tempo-synced rates to their names and ids. A rate's row is its place
 * in order from fastest to slowest, while its id is a separate number that row_of_id translates
 * into a row. The tests compare the built-in table with a written-out copy, check that the mapping
 * is one to one, and then extend it through add.
 */
#include "core/rate_conversion.h"

#include <gtest/gtest.h>

#include <set>

namespace tlvn
{
namespace rate_conversion_test
{

TEST (RateConversion, TableRowsInOrderWithTheirValuesAndIds)
{
    struct Row
    {
        const char* name;
        // A bar counts as one whole note, so 1/4 gives 4 cycles. A triplet runs 3/2 as fast (6)
        // and a dotted note 2/3 as fast (8/3).
        double cycles_per_bar;
        // Ids go by family, not by speed: bars 0 to 11, straight notes 12 to 16, dotted 17 to 21,
        // triplets 22 to 26.
        int id;
    };
    // Values as quotients, so each must be the double nearest to it.
    const Row rows[] = {
        { "1/32t", 48.0, 26 },       { "1/32", 32.0, 16 },        { "1/16t", 24.0, 25 },
        { "1/32d", 64.0 / 3.0, 21 }, { "1/16", 16.0, 15 },        { "1/8t", 12.0, 24 },
        { "1/16d", 32.0 / 3.0, 20 }, { "1/8", 8.0, 14 },          { "1/4t", 6.0, 23 },
        { "1/8d", 16.0 / 3.0, 19 },  { "1/4", 4.0, 13 },          { "1/2t", 3.0, 22 },
        { "1/4d", 8.0 / 3.0, 18 },   { "1/2", 2.0, 12 },          { "1/2d", 4.0 / 3.0, 17 },
        { "1 bar", 1.0, 0 },         { "1.5 bars", 2.0 / 3.0, 1 }, { "2 bar", 0.5, 2 },
        { "3 bars", 1.0 / 3.0, 3 },  { "4 bars", 0.25, 4 },       { "6 bars", 1.0 / 6.0, 5 },
        { "8 bars", 0.125, 6 },      { "12 bars", 1.0 / 12.0, 7 }, { "16 bars", 1.0 / 16.0, 8 },
        { "24 bars", 1.0 / 24.0, 9 }, { "32 bars", 1.0 / 32.0, 10 }, { "64 bars", 1.0 / 64.0, 11 },
    };

    const RateConversion rates;
    ASSERT_EQ (rates.names.size(), 27);
    ASSERT_EQ (rates.values.size(), 27);
    ASSERT_EQ (rates.row_of_id.size(), 27);

    for (int row = 0; row < 27; ++row)
    {
        SCOPED_TRACE (rows[row].name);
        EXPECT_EQ (rates.names[row], rows[row].name);
        EXPECT_EQ (rates.values[row], rows[row].cycles_per_bar);
        EXPECT_EQ (rates.row_of_id[rows[row].id], row);
    }
}

TEST (RateConversion, IdsMapOneToOneAndRatesFallStrictly)
{
    const RateConversion rates;

    // 27 distinct rows with 0 as the lowest and 26 as the highest leave no gap and no duplicate.
    std::set<int> rows;
    for (int id = 0; id < RateConversion::nbr_ids; ++id)
        rows.insert (rates.row_of_id[id]);
    EXPECT_EQ (rows.size(), 27u);
    EXPECT_EQ (*rows.begin(), 0);
    EXPECT_EQ (*rows.rbegin(), 26);

    EXPECT_EQ (rates.names[rates.row_of_id[13]], "1/4");
    EXPECT_EQ (rates.values[rates.row_of_id[13]], 4.0);

    for (int row = 1; row < rates.values.size(); ++row)
        EXPECT_LT (rates.values[row], rates.values[row - 1]) << rates.names[row];
}

TEST (RateConversion, AddBeyondTheIdTableAppendsTheRow)
{
    RateConversion rates;
    // Id 40 lies past the 27 entries, so its row number lands in the next free entry, 27, and not
    // at index 40. The negative id adds a row but no entry, hence 29 names against 28 ids.
    rates.add (96.0, "1/64t", 40);
    rates.add (0.01, "odd", -1);

    EXPECT_EQ (rates.names.size(), 29);
    EXPECT_EQ (rates.row_of_id.size(), 28);
    EXPECT_EQ (rates.row_of_id[27], 27);
    // Existing ids keep their rows, because new rows go to the end whatever their speed.
    EXPECT_EQ (rates.row_of_id[13], 10);
}

} // namespace
} // namespace tlvn
