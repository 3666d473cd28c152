/*
 * Fills the table of synced rates. names and values grow together, one entry per call of add, so
 * one index addresses a row in both, and row_of_id leads from a stored id to that index. The order
 * of the calls is the row order.
 */
#include "core/rate_conversion.h"

namespace tlvn
{

RateConversion::RateConversion()
{
    // Must come before the first add: the ids arrive out of order, and with an empty table id 26
    // would be appended at index 0.
    row_of_id.insertMultiple (0, -1, nbr_ids);

    add (48.0, "1/32t", 26);
    add (32.0, "1/32", 16);
    add (24.0, "1/16t", 25);
    // Dotted rates run at 2/3 of the straight speed, here 32 · 2/3 = 64/3, and triplets at 3/2.
    add (64.0 / 3.0, "1/32d", 21);
    add (16.0, "1/16", 15);
    add (12.0, "1/8t", 24);
    add (32.0 / 3.0, "1/16d", 20);
    add (8.0, "1/8", 14);
    add (6.0, "1/4t", 23);
    add (16.0 / 3.0, "1/8d", 19);
    add (4.0, "1/4", 13);
    add (3.0, "1/2t", 22);
    add (8.0 / 3.0, "1/4d", 18);
    add (2.0, "1/2", 12);
    add (4.0 / 3.0, "1/2d", 17);
    add (1.0, "1 bar", 0);
    add (2.0 / 3.0, "1.5 bars", 1);
    // Singular although the other counts above one are plural: stored names and menus show it so.
    add (1.0 / 2.0, "2 bar", 2);
    add (1.0 / 3.0, "3 bars", 3);
    add (1.0 / 4.0, "4 bars", 4);
    add (1.0 / 6.0, "6 bars", 5);
    add (1.0 / 8.0, "8 bars", 6);
    add (1.0 / 12.0, "12 bars", 7);
    add (1.0 / 16.0, "16 bars", 8);
    add (1.0 / 24.0, "24 bars", 9);
    add (1.0 / 32.0, "32 bars", 10);
    add (1.0 / 64.0, "64 bars", 11);
}

void RateConversion::add (double cycles_per_bar, const juce::String& name, int id)
{
    values.add (cycles_per_bar);
    names.add (name);

    if (id < 0)
        return;

    const int row = values.size() - 1;
    if (id < row_of_id.size())
        row_of_id.set (id, row);
    else
        row_of_id.add (row);
}

} // namespace tlvn
