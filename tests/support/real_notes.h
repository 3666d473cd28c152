#pragma once

// The real instrument notes the test build renders from a General MIDI sound font
// (scripts/make_pitch_notes.py): one second of mono audio per note, with its family and the
// pitch its key should sound. Only where the build defines TLVN_PITCH_NOTES_DIR.

#ifdef TLVN_PITCH_NOTES_DIR

#include "resynth/wav_loader.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <map>
#include <vector>

namespace tlvn::test
{

struct RealNote
{
    juce::File file;
    juce::String family;
    double pitch_hz = 0.0;

    /** The note's samples (first channel, at WavLoader's rate, 44.1 kHz for this set). */
    juce::Array<float> samples (double* rate = nullptr) const
    {
        const WavLoader note (file, false);
        EXPECT_TRUE (note.loaded) << file.getFullPathName();
        if (rate != nullptr)
            *rate = note.sample_rate;
        return note.get_channel_as_array (0, 0, -1.0f, true);
    }
};

/** Every note of the set, in the order of its table; fails the test when there are too few. */
inline std::vector<RealNote> read_real_notes()
{
    const juce::File folder (TLVN_PITCH_NOTES_DIR);
    juce::StringArray lines;
    lines.addLines (folder.getChildFile ("notes.csv").loadFileAsString());
    lines.removeEmptyStrings();
    EXPECT_GT (lines.size(), 200) << "no notes in " << folder.getFullPathName();

    std::vector<RealNote> notes;
    for (int i = 1; i < lines.size(); ++i)
    {
        const auto fields = juce::StringArray::fromTokens (lines[i], ",", "");
        EXPECT_EQ (fields.size(), 5) << lines[i];
        if (fields.size() == 5)
            notes.push_back ({ folder.getChildFile (fields[0]), fields[1], fields[4].getDoubleValue() });
    }
    return notes;
}

/** The first note of every instrument family, families in alphabetical order. */
inline std::vector<RealNote> first_note_of_each_family()
{
    std::map<juce::String, RealNote> first;
    for (const auto& note : read_real_notes())
        first.emplace (note.family, note);
    std::vector<RealNote> notes;
    for (const auto& [family, note] : first)
        notes.push_back (note);
    return notes;
}

} // namespace tlvn::test

#endif
