#include "widgets/meters/mpe_widget.h"

#include "support/allocation_counter.h"
#include "support/colour_table.h"
#include "support/test_environment.h"
#include "support/test_plugin.h"
#include "the_plugin/the_processor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace tlvn
{
namespace mpe_widget_test
{

juce::MPENote held (juce::uint16 id, int key, double bend = 0.0, int timbre = 8192)
{
    juce::MPENote note;
    note.noteID = id;
    note.midiChannel = 2;
    note.initialNote = (juce::uint8) key;
    note.noteOnVelocity = juce::MPEValue::from7BitInt (127);
    note.pressure = juce::MPEValue::minValue();
    note.timbre = juce::MPEValue::from14BitInt (timbre);
    note.totalPitchbendInSemitones = bend;
    note.keyState = juce::MPENote::keyDown;
    return note;
}

TEST (MPEWidget, NotesSitAtTheirPitchWithBendAndAtTheirTimbreBetweenTheHeaders)
{
    struct Case
    {
        int key;
        double bend;
        int timbre;
        float x, y; // in a 1280 × 100 display, headers 0.2 and 0.2
    };
    const Case cases[] = {
        { 64, 2.0, 8192, 660.0f, 50.0f - 0.6f * 100.0f * (8192.0f / 16383.0f - 0.5f) },
        { 66, 0.0, 16383, 660.0f, 20.0f },
        { 0, 0.0, 0, 0.0f, 80.0f },
        { 127, 0.0, 0, 1270.0f, 80.0f },
        { 60, -12.0, 0, 480.0f, 80.0f },
    };
    for (const auto& c : cases)
    {
        const auto centre = MPEWidget::note_centre (1280.0f, 100.0f, 0.2f, 0.2f, held (1, c.key, c.bend, c.timbre));
        EXPECT_NEAR (centre.x, c.x, 1e-3f) << c.key << " " << c.bend;
        EXPECT_NEAR (centre.y, c.y, 1e-3f) << c.key << " " << c.timbre;
    }

    // The 30 × 50 box, and the square of the height when that is larger; outer pixels rounded
    // outwards, then 3 more on every side.
    EXPECT_EQ (MPEWidget::note_bounds ({ 100.0f, 50.0f }, 40.0f), juce::Rectangle<int> (77, 22, 46, 56));
    EXPECT_EQ (MPEWidget::note_bounds ({ 100.0f, 50.0f }, 80.0f), juce::Rectangle<int> (57, 7, 86, 86));
    EXPECT_EQ (MPEWidget::note_bounds ({ 100.5f, 50.5f }, 0.0f), juce::Rectangle<int> (82, 22, 37, 57));
}

TEST (MPEWidget, EachIdGetsItsCircleAndAReleasedIdLosesIt)
{
    MPEWidget display (nullptr, nullptr);
    display.setBounds (0, 0, 1280, 100);

    const juce::MPENote two_on_one_key[] = { held (1, 64), held (2, 64) };
    display.show_notes (two_on_one_key, 2);
    ASSERT_EQ (display.note_components().size(), 2u);
    EXPECT_EQ (display.getNumChildComponents(), 2);

    // The first bent up two semitones moves to key 66's place; the second stays.
    const juce::MPENote bent[] = { held (1, 64, 2.0), held (2, 64) };
    display.show_notes (bent, 2);
    EXPECT_FLOAT_EQ (display.note_components()[0]->centre.x, 660.0f);
    EXPECT_FLOAT_EQ (display.note_components()[1]->centre.x, 640.0f);

    display.show_notes (bent + 1, 1);
    ASSERT_EQ (display.note_components().size(), 1u);
    EXPECT_EQ (display.note_components()[0]->note.noteID, 2);
    EXPECT_EQ (display.getNumChildComponents(), 1);

    display.clear();
    EXPECT_TRUE (display.note_components().empty());
    EXPECT_EQ (display.getNumChildComponents(), 0);
}

/** The note drawn alone on a transparent image. */
juce::Image draw (const juce::MPENote& note)
{
    NoteComponent component (0.25f, note, juce::Colour (0xff00ff00), { 50.0f, 50.0f });
    component.setBounds (0, 0, 100, 100);
    return component.createComponentSnapshot (component.getLocalBounds(), false);
}

/** How many points of the circle of radius `r` around (50, 50) are painted, of 72. */
int painted_on_circle (const juce::Image& image, float r)
{
    int n = 0;
    for (int i = 0; i < 72; ++i)
    {
        const double a = juce::MathConstants<double>::twoPi * i / 72.0;
        n += image.getPixelAt ((int) std::lround (50 + r * std::cos (a)), (int) std::lround (50 + r * std::sin (a))).getAlpha() > 100
                 ? 1
                 : 0;
    }
    return n;
}

TEST (NoteComponent, KeyDownDrawsADiscAndARingSustainedADashedRing)
{
    // Velocity 127, no pressure: the translucent disc (radius 25) and no ring.
    auto note = held (1, 60);
    auto image = draw (note);
    EXPECT_NEAR (image.getPixelAt (50, 50).getAlpha(), 0x4c, 2);
    EXPECT_EQ (painted_on_circle (image, 12.5f), 0);

    // Pressure alone adds the ring at its radius, the disc unchanged.
    note.pressure = juce::MPEValue::from14BitInt (8192);
    image = draw (note);
    EXPECT_NEAR (image.getPixelAt (50, 50).getAlpha(), 0x4c, 2);
    EXPECT_GT (painted_on_circle (image, 12.5f), 50);

    // Held by the pedal only: no disc, a ring of dashes at the note-off velocity's radius.
    note.keyState = juce::MPENote::sustained;
    note.noteOffVelocity = juce::MPEValue::maxValue();
    image = draw (note);
    EXPECT_EQ (image.getPixelAt (50, 50).getAlpha(), 0);
    const int on_ring = painted_on_circle (image, 25.0f);
    EXPECT_GT (on_ring, 15);
    EXPECT_LT (on_ring, 60); // gaps between the dashes

    note.keyState = juce::MPENote::off;
    EXPECT_TRUE (draw (note).getPixelAt (50, 50).isTransparent());
}

/** A product-configured MPE instrument on a processor whose audio runs on its own thread. */
struct AudioThreadFixture
{
    AudioThreadFixture()
    {
        processor._mpe_instrument = std::make_shared<MpeInstrument>();
        TheProcessor::configure_mpe_instrument (*processor._mpe_instrument);
        processor.prepareToPlay (48000.0, 48);
        buffer.setSize (2, 48);
        midi.ensureSize (4096);
    }

    /** One 1 ms block with `add` filling its MIDI, on the calling thread. */
    template <typename Fill>
    void block (Fill&& add)
    {
        midi.clear();
        add (midi);
        buffer.clear();
        processor.processBlock (buffer, midi);
    }

    test::TestProcessor processor;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
};

TEST (MPEWidget, NotesFromTheAudioThreadShowAndPanicClearsThemAtOnce)
{
    AudioThreadFixture f;
    MPEWidget display (nullptr, &f.processor);
    display.setBounds (0, 0, 1280, 100);

    std::thread audio ([&f] {
        f.block ([] (juce::MidiBuffer& m) {
            m.addEvent (juce::MidiMessage::noteOn (2, 64, (juce::uint8) 100), 0);
            m.addEvent (juce::MidiMessage::noteOn (3, 64, (juce::uint8) 100), 1);
        });
    });
    audio.join();
    ASSERT_TRUE (test::run_message_loop_until ([&] { return display.note_components().size() == 2; }));

    display.clear();
    EXPECT_TRUE (display.note_components().empty());
    test::run_message_loop_for (3 * MPEWidget::poll_ms);
    EXPECT_TRUE (display.note_components().empty()) << "the notes published before the panic stay hidden";

    // The instrument let its notes go; a new note shows alone.
    std::thread again ([&f] {
        f.block ([] (juce::MidiBuffer& m) { m.addEvent (juce::MidiMessage::noteOn (4, 70, (juce::uint8) 100), 0); });
    });
    again.join();
    ASSERT_TRUE (test::run_message_loop_until ([&] { return display.note_components().size() == 1; }));
    EXPECT_EQ (display.note_components()[0]->note.initialNote, 70);
}

TEST (MPEWidget, TheAudioThreadAllocatesNothingWhileTheDisplayRebuilds)
{
    if (! test::AllocationCounter::is_active())
        GTEST_SKIP() << "allocation counting is off in this build";

    AudioThreadFixture f;
    MPEWidget display (nullptr, &f.processor);
    display.setBounds (0, 0, 1280, 100);

    // 16 notes, one per channel, then a bend of every note each millisecond; the display rebuilds
    // on the message thread meanwhile.
    std::atomic<bool> done { false };
    std::atomic<juce::int64> allocations { 0 }, frees { 0 };
    std::thread audio ([&] {
        f.block ([] (juce::MidiBuffer& m) {
            for (int ch = 2; ch <= 16; ++ch)
                m.addEvent (juce::MidiMessage::noteOn (ch, 40 + ch, (juce::uint8) 100), ch);
            m.addEvent (juce::MidiMessage::noteOn (2, 70, (juce::uint8) 100), 20);
        });
        for (int ms = 0; ms < 400; ++ms)
        {
            test::AllocationCounter counter;
            f.block ([ms] (juce::MidiBuffer& m) {
                for (int ch = 2; ch <= 16; ++ch)
                    m.addEvent (juce::MidiMessage::pitchWheel (ch, 8192 + ((ms * 37 + ch * 101) % 4000)), ch);
            });
            allocations += counter.allocations();
            frees += counter.frees();
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        done = true;
    });
    int polls_with_notes = 0;
    test::run_message_loop_until ([&] {
        polls_with_notes += display.note_components().size() == 16 ? 1 : 0;
        return done.load();
    });
    audio.join();

    EXPECT_EQ (allocations.load(), 0);
    EXPECT_EQ (frees.load(), 0);
    EXPECT_GT (polls_with_notes, 0);
    test::run_message_loop_for (3 * MPEWidget::poll_ms);
    EXPECT_EQ (display.note_components().size(), 16u);
}

} // namespace mpe_widget_test
} // namespace tlvn
