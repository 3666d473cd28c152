/*
 * Checks how ModSrcExp turns velocity, pressure, slide, bend and controller input into modulation
 * values. A test writes MIDI state into the fixture's synth, calls the hook for that event, then
 * reads the raw value in a mapper slot or the shaped one from get_value. Slots are numbered by
 * voice index, and slot 24 holds the global value. The mode comes from a setup shared with the
 * sources, so changing the setup reaches sources that already exist. The later tests cover stored
 * trees, input names and allocation in the hooks.
 */
#include "modulation/mod_src_exp.h"
#include "modulation/mod_src_registry.h"
#include "support/allocation_counter.h"
#include "support/mapper_fixture.h"
#include "the_plugin/the_setup.h"

#include <gtest/gtest.h>

namespace tlvn
{
namespace expression_src_test
{

/** The expression sources of a model: the synth setup with its defaults and the chains exp1 ..
    exp3. */
struct ExpFixture : test::MapperFixture
{
    ExpFixture() { environment.setup = setup._setup; }

    std::shared_ptr<ModSrcExp> make_exp (int index)
    {
        juce::ValueTree tree ("EXP");
        tree.setProperty ("object_id", "EXP_" + juce::String (index), nullptr);
        tree.setProperty ("MOD_SRC_INDEX", index, nullptr);
        return make<ModSrcExp> ("EXP", tree);
    }

    /** The source in a mode (and controller), as the setup page stores it. */
    std::shared_ptr<ModSrcExp> make_in_mode (int mode, int cc = 1)
    {
        // Sources with index 1 share these keys, so a later call also moves the ones made earlier
        // to the new mode. A test finishes with one source before making the next, or sets _mode
        // directly.
        setup._setup->set_var ("E1Mode", mode);
        setup._setup->set_var ("E1CC", cc);
        return make_exp (1);
    }

    TheSetup setup { std::make_shared<Setup> (TheSetup::name) };
};

TEST (ModSrcExp, DefaultsAreVelocityTheModWheelAndPressure)
{
    ExpFixture f;
    auto e1 = f.make_exp (1);
    auto e2 = f.make_exp (2);
    auto e3 = f.make_exp (3);
    EXPECT_EQ (e1->_mode.load(), ModSrcMidiBase::velocity);
    EXPECT_EQ (e2->_mode.load(), ModSrcMidiBase::cc);
    EXPECT_EQ (e2->_cc.load(), 1);
    EXPECT_EQ (e3->_mode.load(), ModSrcMidiBase::pressure);
    EXPECT_EQ (e1->get_source_name(), "EXP 1");
    EXPECT_TRUE (e1->_mapper.has_curve());
    EXPECT_EQ (e3->_mapper.get_blockchain(), f.environment.exp_chains[2]);

    // Velocity 8192 of 16383, through the identity curve: table entry 63.
    auto& voice = f.synth.start (4, 60, 2, 8192);
    e1->on_note_started (&voice);
    // The slot keeps the raw input, 8192 / 16383 = 0.50003, and get_value applies the curve. The
    // table index is cut off, not rounded: 0.50003 * 127 = 63.504 gives entry 63.
    EXPECT_FLOAT_EQ (e1->_mapper.get_slot (4), 8192.0f * 6.10388815e-05f);
    EXPECT_FLOAT_EQ (e1->get_value (&voice), 63.0f / 127.0f);

    // Any channel's controller 1 moves every voice.
    e2->on_handle_controller (9, 1, 127);
    EXPECT_FLOAT_EQ (e2->get_value (&voice), 1.0f);
    EXPECT_FLOAT_EQ (e2->get_agg_value(), 1.0f);
    e2->on_handle_controller (9, 2, 0);
    EXPECT_FLOAT_EQ (e2->get_value (&voice), 1.0f) << "another controller changes nothing";
}

TEST (ModSrcExp, PressureSlideAndPressSlideFollowTheMidiMemory)
{
    ExpFixture f;
    auto& on_two = f.synth.start (0, 60, 2);
    auto& on_one = f.synth.start (1, 62, 1);

    auto pressure = f.make_in_mode (ModSrcMidiBase::pressure);
    // The pressure is written before the hook because the hook is handed just the voice and looks
    // the value up by the voice's channel. A 7-bit 64 becomes 8192 of 16383, or 0.50003.
    f.synth.midi.pressure[2] = 64;
    pressure->on_note_pressure_change (&on_two);
    EXPECT_NEAR (pressure->_mapper.get_slot (0), 0.50003f, 1e-5f);
    f.synth.midi.pressure[2] = 127;
    pressure->on_note_started (&on_two);
    EXPECT_EQ (pressure->_mapper.get_slot (0), 1.0f);
    // 64 alone would give 0.50003; doubled it is 1.00006, which is held at 1.
    f.synth.midi.pressure[1] = 64;
    pressure->on_note_pressure_change (&on_one);
    EXPECT_EQ (pressure->_mapper.get_slot (1), 1.0f) << "channel 1's pressure counts twice";

    auto presslide = f.make_in_mode (ModSrcMidiBase::presslide);
    f.synth.midi.pressure[1] = 0;
    f.synth.midi.pressure[2] = 127;
    f.synth.midi.timbre[2] = 64;
    presslide->on_note_timebre_change (&on_two);
    // Presslide is the mean of both inputs: pressure 127 gives 1 and timbre 64 gives 0.50003, so
    // about 0.75.
    EXPECT_NEAR (presslide->_mapper.get_slot (0), (1.0f + 8192.0f / 16383.0f) * 0.5f, 1e-5f);
    f.synth.midi.pressure[2] = 100;
    f.synth.midi.timbre[2] = 10;
    presslide->on_note_pressure_change (&on_two);
    // Pressure 100 lies above the centre 64 and scales as 8192 + 36 * 8191 / 63, cut to 12872.
    // Timbre 10 adds nothing to the expected value, which is half the pressure alone.
    EXPECT_NEAR (presslide->_mapper.get_slot (0), 12872.0f / 16383.0f * 0.5f, 1e-5f);

    auto slide = f.make_in_mode (ModSrcMidiBase::slide);
    f.synth.midi.timbre[2] = 127;
    slide->on_note_timebre_change (&on_two);
    EXPECT_EQ (slide->_mapper.get_slot (0), 1.0f);
    EXPECT_FLOAT_EQ (slide->get_slide (&on_two), 1.0f);
    slide->on_note_pressure_change (&on_two);
    slide->on_note_started (nullptr);
    EXPECT_EQ (slide->_mapper.get_slot (24), 0.0f);
}

TEST (ModSrcExp, GlidePitchbendControllerAndLift)
{
    ExpFixture f;
    auto glide = f.make_in_mode (ModSrcMidiBase::glide);
    EXPECT_TRUE (glide->is_bipolar());
    EXPECT_TRUE (glide->_mapper.is_bipolar());
    auto& on_three = f.synth.start (0, 60, 3);
    auto& on_one = f.synth.start (1, 60, 1);
    f.synth.bends[3] = 0.4f;
    f.synth.bends[1] = 0.9f;
    glide->on_note_started (&on_three);
    glide->on_note_started (&on_one);
    EXPECT_FLOAT_EQ (glide->_mapper.get_slot (0), 0.4f);
    EXPECT_EQ (glide->_mapper.get_slot (1), 0.0f) << "channel 1 has no per-note bend";
    // The bend is moved from -1..1 to 0..1 for the table and back afterwards: (0.4 + 1) / 2 = 0.7,
    // times 127 is 88.9, cut to entry 88, which becomes about 0.386.
    EXPECT_FLOAT_EQ (glide->get_value (&on_three), 88.0f / 127.0f * 2.0f - 1.0f) << "the curve's bipolar form";
    glide->on_note_pitchbend_change (&on_three);
    EXPECT_FLOAT_EQ (glide->_mapper.get_slot (0), 0.2f) << "half the bend after a change";

    auto wheel = f.make_in_mode (ModSrcMidiBase::pitchbend);
    EXPECT_FALSE (wheel->is_bipolar());
    EXPECT_EQ (wheel->_mapper.get_slot (24), 0.0f) << "0 until the first wheel message";
    wheel->on_pb_wheel_change (0.0f);
    EXPECT_EQ (wheel->_mapper.get_slot (24), 0.5f);
    (void) wheel->get_value (&on_three);
    // The read itself copies the global value into the voice's slot, which is why get_value is
    // called although its result is dropped.
    EXPECT_EQ (wheel->_mapper.get_slot (0), 0.5f) << "every voice reads the global slot";

    auto controller = f.make_in_mode (ModSrcMidiBase::cc, 74);
    controller->on_handle_controller (16, 74, 127);
    EXPECT_FLOAT_EQ (controller->get_value (&on_one), 1.0f);
    controller->on_handle_controller (1, 74, 300);
    EXPECT_EQ (controller->_mapper.get_slot (24), 1.0f) << "held in 0..127";

    auto lift = f.make_in_mode (ModSrcMidiBase::lift);
    lift->on_note_started (&on_three);
    EXPECT_EQ (lift->_mapper.get_slot (0), 0.0f);
    // The release velocity has to be in the voice before on_note_stopped reads it; until then a
    // lift source gives 0.
    f.synth.release (0, 16383);
    lift->on_note_stopped (&on_three);
    EXPECT_FLOAT_EQ (lift->_mapper.get_slot (0), 16383.0f * 6.10388815e-05f);
}

TEST (ModSrcExp, MonoModeFollowsTheMonoVoice)
{
    ExpFixture f;
    auto pressure = f.make_in_mode (ModSrcMidiBase::pressure);
    auto& first = f.synth.start (0, 60, 2);
    auto& second = f.synth.start (1, 60, 5);
    f.synth.midi.pressure[2] = 20;
    f.synth.midi.pressure[5] = 127;
    // Voice 1, on channel 5, becomes the mono voice. No pressure hook has run, so get_value has to
    // fetch the pressure itself: channel 5 gives 1, where the first voice's own channel 2 would
    // give about 0.16.
    f.synth.mono = true;
    f.synth.mono_voice = 1;
    EXPECT_FLOAT_EQ (pressure->get_value (&first), 1.0f) << "every voice follows the latest note's channel";
    EXPECT_FLOAT_EQ (pressure->get_value (nullptr), 1.0f);

    auto velocity = f.make_in_mode (ModSrcMidiBase::velocity);
    f.synth.voice (1)._note_on_velocity = 16383;
    // The mono voice starts first and the other afterwards, so a value taken from the latest hook
    // call would be the wrong one.
    velocity->on_note_started (&second);
    velocity->on_note_started (&first);
    EXPECT_FLOAT_EQ (velocity->get_value (&first), 1.0f);
    EXPECT_FLOAT_EQ (velocity->get_agg_value(), 1.0f);
    // With -1 no voice is the mono voice, and the aggregate falls back to 0.
    f.synth.mono_voice = -1;
    EXPECT_EQ (velocity->get_agg_value(), 0.0f);
}

TEST (ModSrcExp, SetupChangesReachTheSourceAtOnce)
{
    ExpFixture f;
    auto e1 = f.make_exp (1);
    f.setup._setup->set_var ("E1Mode", (int) ModSrcMidiBase::glide);
    EXPECT_EQ (e1->_mode.load(), ModSrcMidiBase::glide);
    EXPECT_TRUE (e1->_mapper.is_bipolar());

    // The array holds an id, the number of points and then x, y pairs: here (0, 1) and (1, 1), a
    // flat curve. The table gives 1 whatever the note's bend, and the bipolar form 1 * 2 - 1 is 1
    // too.
    f.setup._setup->set_var ("E1Curve", juce::Array<juce::var> { "LINEAR_CURVE_ID", 2, 0.0, 1.0, 1.0, 1.0 });
    e1->on_note_started (&f.synth.start (0, 60, 3));
    EXPECT_FLOAT_EQ (e1->get_value (&f.synth.voice (0)), 1.0f);

    // A source numbered beyond 3 (a loaded state may hold one) has no curve, chain or input.
    auto e4 = f.make_exp (4);
    EXPECT_EQ (e4->_mode.load(), 0);
    EXPECT_FALSE (e4->_mapper.has_curve());
    EXPECT_EQ (e4->_mapper.get_blockchain(), nullptr);
    // These two calls check no value: they must return although there is no chain to work on.
    e4->on_render_subblock_start (&f.synth.voice (0), 32);
    e4->on_synth_render_subblock_end (32);
}

TEST (ModSrcExp, ForeignIdsAreRewrittenAndTheSanitizerAddsWhatIsMissing)
{
    ExpFixture f;
    juce::ValueTree tree ("EXP");
    tree.setProperty ("object_id", juce::Uuid().toString(), nullptr);
    auto src = f.make<ModSrcExp> ("EXP", tree);
    EXPECT_EQ (src->_object_id, "EXP_1");
    EXPECT_EQ (tree["object_id"].toString(), "EXP_1");

    ModSrcRegistry kinds (f.mod_sys);
    juce::ValueTree default_tree ("EXP");
    kinds.register_kind ("EXP", { default_tree, "EXPRESSION", &ModSrcExp::factory, false });
    ModStripState strip (&f.undo_manager, f.lock, f.mod_sys);
    ModSrcExpSanitizer sanitizer;

    juce::ValueTree with_gap ("mod_strip");
    // Number 2 is absent from the strip. The new child is appended, not inserted in numeric order,
    // so it is found at position 2.
    for (int index : { 1, 3 })
    {
        juce::ValueTree exp ("EXP");
        exp.setProperty ("MOD_SRC_INDEX", index, nullptr);
        with_gap.appendChild (exp, nullptr);
    }
    sanitizer.sanitize (strip, with_gap);
    ASSERT_EQ (with_gap.getNumChildren(), 3);
    EXPECT_EQ (with_gap.getChild (2)["object_id"].toString(), "EXP_2");

    juce::ValueTree none ("mod_strip");
    none.appendChild (juce::ValueTree ("CFO"), nullptr);
    sanitizer.sanitize (strip, none);
    ASSERT_EQ (none.getNumChildren(), 4);
    for (int n = 1; n <= 3; ++n)
        EXPECT_EQ (none.getChild (n)["object_id"].toString(), "EXP_" + juce::String (n));
}

TEST (ModSrcMidiBase, InputNames)
{
    // Mode 1 ignores its controller number 5. In mode 6, controller 1 has a name of its own, while
    // 0 and 200 are rejected. Mode 9 is named as a controller as well, and -1 gives an empty name.
    const struct
    {
        int mode, cc;
        const char* name;
    } cases[] = {
        { 0, 1, "PRESSURE" },  { 1, 5, "VELOCITY" },        { 2, 1, "SLIDE" },        { 3, 1, "GLIDE" },
        { 4, 1, "PITCHBEND" }, { 5, 1, "LIFT" },            { 7, 1, "PRESSLIDE" },    { 6, 1, "MODWHEEL" },
        { 6, 74, "CC 74 (SLIDE)" }, { 6, 5, "CC 5" },       { 6, 0, "invalid CC" },   { 6, 200, "invalid CC" },
        { 9, 64, "CC 64 (SUSTAIN)" }, { -1, 1, "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ModSrcMidiBase::mod_src_name (c.mode, c.cc), c.name) << c.mode << " " << c.cc;
}

TEST (ModSrcExp, ValuesAndHooksAllocateNothing)
{
    ExpFixture f;
    // Every input, set on the sources directly: they all follow the one setup key.
    std::vector<std::shared_ptr<ModSrcExp>> sources;
    for (int mode = 0; mode <= 7; ++mode)
        sources.push_back (f.make_in_mode (mode, 74));
    for (int mode = 0; mode <= 7; ++mode)
        sources[(size_t) mode]->_mode.store (mode);
    f.append (*f.environment.exp_chains[0], "ModSysSoft");
    f.append (*f.environment.exp_chains[0], "ModSysAmt_1");
    for (int i = 0; i < 4; ++i)
        f.synth.start (i, 60 + i, i + 1);

    // Counting starts once the sources, the chain's blocks and the notes exist, because building
    // them may allocate.
    test::AllocationCounter counter;
    for (int block = 0; block < 20; ++block)
        for (auto& src : sources)
        {
            src->on_synth_render_subblock_start (32);
            src->on_handle_controller (1, 74, block);
            src->on_pb_wheel_change (0.1f);
            for (int i = 0; i < 4; ++i)
            {
                auto* v = &f.synth.voice (i);
                if (block == 0)
                    src->on_note_started (v);
                src->on_note_pressure_change (v);
                src->on_note_timebre_change (v);
                src->on_note_pitchbend_change (v);
                src->on_render_subblock_start (v, 32);
                (void) src->get_value (v);
                src->on_render_subblock_end (v, 32);
            }
            (void) src->get_agg_value();
            src->on_synth_render_subblock_end (32);
        }
    EXPECT_EQ (counter.allocations(), 0);
    EXPECT_EQ (counter.frees(), 0);
}

} // namespace
} // namespace tlvn
