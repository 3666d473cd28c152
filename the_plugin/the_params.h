#pragma once

namespace tlvn
{

/** The product's global host parameters: voice mode and glide, effect send and wet, output
    stage, oscillator mix, the LFO switches and the polyphony limit, the filter-section and
    oscillator controls and the envelopes.

    Their ids, ranges, defaults and choice lists are stored in presets and host projects: they
    must stay exactly as they are. Running a table again registers nothing new. */
struct TheParams
{
    /** Every global host parameter, the tables below included. */
    static void add_all();

    /** The filter section and the one resynthesis oscillator (number 1). */
    static void add_oscs();

    /** The main amplitude envelope. */
    static void add_main_adsr();

    /** The numbered envelopes 01 .. `count`, numbers written with two digits. */
    static void add_adsrs (int count);
};

} // namespace tlvn
