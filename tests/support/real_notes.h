#pragma once

// The real instrument notes the test build renders from a General MIDI sound font
// (scripts/make_pitch_notes.py): one second of mono audio per note, with its family and the
// pitch its key should sound; a second table holds chosen keys of the instruments whose pitch is
// hardest to play back. Only where the build defines TLVN_PITCH_NOTES_DIR.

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
    int program = 0; // the General MIDI program it was rendered from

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

/** Every note of a table in a folder of rendered notes ("notes.csv": every melodic program;
    "wide_notes.csv": the chosen hard keys; "family_notes.csv": chosen keys of a few families), in
    the table's order; fails the test when there are fewer than `least`. */
inline std::vector<RealNote> read_real_notes_in (const juce::File& folder, const char* table, int least)
{
    juce::StringArray lines;
    lines.addLines (folder.getChildFile (table).loadFileAsString());
    lines.removeEmptyStrings();
    EXPECT_GT (lines.size(), least) << "no notes in " << folder.getChildFile (table).getFullPathName();

    std::vector<RealNote> notes;
    for (int i = 1; i < lines.size(); ++i)
    {
        const auto fields = juce::StringArray::fromTokens (lines[i], ",", "");
        EXPECT_EQ (fields.size(), 5) << lines[i];
        if (fields.size() == 5)
            notes.push_back ({ folder.getChildFile (fields[0]), fields[1], fields[4].getDoubleValue(),
                               fields[2].getIntValue() });
    }
    return notes;
}

/** The notes of a table of the main set. */
inline std::vector<RealNote> read_real_notes (const char* table = "notes.csv", int least = 200)
{
    return read_real_notes_in (juce::File (TLVN_PITCH_NOTES_DIR), table, least);
}

/** Where a table of notes comes from: the main sound font, or one of the others, whose notes
    (only "family_notes.csv") the playback was never tuned on. */
enum class NoteSource
{
    main,
    second,
    third
};

/** The folder of a source's notes; none where the build found no such sound font. */
inline juce::File real_notes_folder (NoteSource source)
{
    switch (source)
    {
        case NoteSource::main:
            return juce::File (TLVN_PITCH_NOTES_DIR);
        case NoteSource::second:
#ifdef TLVN_OTHER_NOTES_DIR
            return juce::File (TLVN_OTHER_NOTES_DIR);
#else
            return {};
#endif
        case NoteSource::third:
#ifdef TLVN_THIRD_NOTES_DIR
            return juce::File (TLVN_THIRD_NOTES_DIR);
#else
            return {};
#endif
    }
    return {};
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
