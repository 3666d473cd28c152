// The trainable resonator block: the default bank, tuning as tables, training from mono and
// stereo files in one undo step that every voice follows, refused training, stepping through the
// factory samples (and never outside them), malformed stored banks, the audio thread's hand-over
// and its rules, and the robustness table.

#include "blocks/reso_block.h"
#include "support/allocation_counter.h"
#include "support/partials_wav.h"
#include "support/processor_robustness.h"
#include "support/test_blocks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace tlvn
{
namespace reso_block_test
{

// Runs ResoBlock inside a real strip with parameters and an undo manager, and checks how a stored
// fingerprint becomes the bank that sounds. Training, stepping and undo change the coeffs_left and
// coeffs_right properties of the strip state; the blocks of both voices read that one state and
// publish new banks from it. The audio thread takes a published bank over in its next _process
// call, so the tests look at get_next() for what was published and at AT_get() for what is
// playing. Error messages are collected here so that refused files can be counted.
struct RecordingMessages : UserMessageSink
{
    void set_error_msg (juce::String text) override { errors.add (text); }
    void set_info_msg (juce::String) override {}
    juce::StringArray errors;
};

std::shared_ptr<BlockChainDef> make_reso_def()
{
    auto def = std::make_shared<BlockChainDef> ("FIL", "fil", "Fil", true, true);
    def->_current_category = "FILTER";
    // Two instances, and the prefix that starts their parameter ids, as in
    // z03_00_fil_ResoBlock_1_Track.
    def->add<ResoBlock> (2, "z03_00");
    def->add_all_param_defs();
    return def;
}

/** The filter strip with two resonator instances, and two voices' chains of it. */
struct ResoFixture
{
    ResoFixture()
        : def (make_reso_def())
    {
        // The model's collaborators are filled in before the strip and the chains are given its
        // address.
        block_model.modulations = std::make_shared<test::RecordingModulationRemover>();
        block_model.user_message = &messages;
        strip = std::make_shared<BlockStripState> ("fil", model.lock, &model.undo_manager, &block_model);
        // The defaults go into the tree without an undo manager, so they are not steps a user
        // could undo.
        for (const auto& property : def->_default_properties)
            strip->get_value_tree().setProperty (property.name, property.value, nullptr);
        model.state->attach_part (strip.get());
        for (auto& chain : chains)
        {
            // Both voices are built on the same strip, which is why a change made through one
            // block reaches the other.
            chain = def->create_block_chain (*strip, nullptr, &block_model);
            chain->set_sample_rate (48000.0);
        }
        // Tests count undo steps from here: canUndo() has to be false until something is trained.
        model.undo_manager.clearUndoHistory();
    }

    // The pool knows blocks by their id without the strip's prefix. The result is dereferenced
    // unchecked, so k must be 1 or 2 and voice 0 or 1.
    ResoBlock& reso (int voice = 0, int k = 1) const
    {
        return *std::dynamic_pointer_cast<ResoBlock> (chains[(size_t) voice]->find_pooled_block ("ResoBlock_" + juce::String (k)));
    }

    // Takes the value in the parameter's own units and converts it to 0..1. A failed ASSERT leaves
    // only this helper; the calling test goes on.
    void set (const juce::String& param, float value) const
    {
        auto p = model.registry->get_param ("z03_00_fil_ResoBlock_1_" + param);
        ASSERT_NE (p, nullptr) << param;
        p->value->set_value_01_wo_um (p->value->convert_to_01 (value));
    }

    // Names the bank published last, which the audio thread may not have taken over yet.
    static juce::String name_of (RealTimePtr<ModalBank>& bank) { return bank.get_next()->name; }

    std::shared_ptr<BlockChainDef> def;
    // Declared before block_model, whose initializer reads the registry and undo manager. Members
    // are destroyed in reverse, so the chains go first, then the strip, and the models they point
    // to after them.
    test::ModelFixture model;
    RecordingMessages messages;
    test::TestBlockModel block_model { model.registry.get(), &model.undo_manager };
    std::shared_ptr<BlockStripState> strip;
    std::shared_ptr<BlockChain> chains[2];
};

// The outer list holds the channels, the inner one the partials of a channel in Hz; an empty inner
// list gives a silent channel.
juce::File write_wav (const juce::File& file, std::vector<std::vector<float>> channels_partials, float level = 0.5f)
{
    return test::write_partials_wav (file, std::move (channels_partials), level);
}

// Banks are compared as one line of text, which also makes a failed comparison readable.
juce::String json (const juce::var& v)
{
    return juce::JSON::toString (v, true);
}

TEST (ResoBlock, AFreshBlockPlaysTheOvertonesBankAndTunesAsTheTablesSay)
{
    ResoFixture f;
    for (int voice = 0; voice < 2; ++voice)
        for (auto& bank : f.reso (voice).banks)
        {
            EXPECT_EQ (ResoFixture::name_of (bank), "OVERTONES");
            EXPECT_EQ (bank.get_next()->num_modes(), 16);
        }

    struct Tune
    {
        float note, track, pitch, expected;
    };
    // The rows fit 260 * (note / 260)^track * 2^(semitones / 12), with pitch rounded to whole
    // semitones. Track -1 mirrors the note around 260 Hz: 520 gives 130. Pitch 11.6 counts as 12
    // and gives 520, -0.5 counts as -1, and 0.4 as 0.
    for (const auto& t : { Tune { 440.0f, 0.0f, 0.0f, 260.0f }, Tune { 440.0f, 1.0f, 0.0f, 440.0f },
                           Tune { 520.0f, -1.0f, 0.0f, 130.0f }, Tune { 100.0f, 0.0f, 11.6f, 520.0f },
                           Tune { 100.0f, 0.0f, -0.5f, 260.0f * std::exp2 (-1.0f / 12.0f) },
                           Tune { 100.0f, 0.0f, 0.4f, 260.0f } })
        EXPECT_NEAR (ResoBlock::base_hz (t.note, t.track, t.pitch), t.expected, 0.01f) << t.note << " " << t.track << " " << t.pitch;

    // The estimate moves by one octave at most: 1000 becomes 500 and stays there, although 440 is
    // still halved to 220.
    for (const auto& [estimate, adjusted] : { std::pair { 440.0f, 220.0f }, std::pair { 80.0f, 160.0f }, std::pair { 300.0f, 300.0f },
                                              std::pair { 50.0f, 100.0f }, std::pair { 1000.0f, 500.0f } })
        EXPECT_EQ (ResoBlock::octave_adjusted (estimate), adjusted) << estimate;
}

TEST (ResoBlock, TrainingStoresBothBanksInOneUndoStepThatEveryVoiceFollows)
{
    ResoFixture f;
    const juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("reso_training");
    const auto mono = write_wav (folder.getChildFile ("Bell.wav"), { { 220.0f, 440.0f, 660.0f, 1100.0f } });
    ASSERT_TRUE (f.reso().set_state_from_wav (mono));
    // Kept for the comparison after the first undo further down.
    const auto left = f.reso().get_property (ResoBlock::coeffs_left);
    EXPECT_EQ (json (left), json (f.reso().get_property (ResoBlock::coeffs_right))) << "a mono file trains both alike";
    for (int voice = 0; voice < 2; ++voice)
        EXPECT_EQ (ResoFixture::name_of (f.reso (voice).banks[1]), "Bell");
    EXPECT_EQ (f.model.undo_manager.getUndoDescription(), "Change reso-fingerprint for fil_ResoBlock_1");

    // The stored form reads back to itself.
    std::unique_ptr<ModalBank> back (ModalBank::create_from_var (left));
    // create_from_var hands over a raw pointer that the caller owns.
    EXPECT_EQ (json (back->get_as_var()), json (left));

    // Stereo: the second channel trains the right bank, as it would alone.
    const auto stereo = write_wav (folder.getChildFile ("Duo.wav"), { { 220.0f, 440.0f, 660.0f }, { 330.0f, 990.0f, 1650.0f } });
    ASSERT_TRUE (f.reso().set_state_from_wav (stereo));
    const auto right_alone = write_wav (folder.getChildFile ("Duo_right.wav"), { { 330.0f, 990.0f, 1650.0f } });
    // A second fixture, so that this training adds no undo step to f's history.
    ResoFixture g;
    ASSERT_TRUE (g.reso().set_state_from_wav (right_alone));
    const auto stereo_right = f.reso().get_property (ResoBlock::coeffs_right);
    EXPECT_NE (json (stereo_right), json (f.reso().get_property (ResoBlock::coeffs_left)));
    std::unique_ptr<ModalBank> r (ModalBank::create_from_var (stereo_right));
    std::unique_ptr<ModalBank> alone (ModalBank::create_from_var (g.reso().get_property (ResoBlock::coeffs_left)));
    // Only the mode counts are compared. The stored form carries the name, taken from the file, so
    // Duo and Duo_right could not be equal as text.
    ASSERT_EQ (r->num_modes(), alone->num_modes());

    // Undo goes back step by step, and every voice's banks with it.
    f.model.undo_manager.undo();
    EXPECT_EQ (json (f.reso().get_property (ResoBlock::coeffs_left)), json (left));
    // Two trainings, two undos. If each bank were a step of its own, the second undo would only
    // finish taking back the stereo file and leave Bell in place.
    f.model.undo_manager.undo();
    for (int voice = 0; voice < 2; ++voice)
        for (auto& bank : f.reso (voice).banks)
            EXPECT_EQ (ResoFixture::name_of (bank), "OVERTONES");
    f.model.undo_manager.redo();
    EXPECT_EQ (ResoFixture::name_of (f.reso (1).banks[0]), "Bell");

    f.reso().set_default_source();
    EXPECT_EQ (ResoFixture::name_of (f.reso (1).banks[0]), "OVERTONES");
    EXPECT_EQ (f.model.undo_manager.getUndoDescription(), "Change reso-fingerprint to default fil_ResoBlock_1");
    folder.deleteRecursively();
}

TEST (ResoBlock, UnreadableSilentOrPitchlessFilesKeepTheFingerprint)
{
    ResoFixture f;
    const juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("reso_bad");
    folder.createDirectory();
    const auto broken = folder.getChildFile ("broken.wav");
    broken.replaceWithText ("RIFF not really a wave file");
    const auto silent = write_wav (folder.getChildFile ("silent.wav"), { {} });
    // Four ways to fail: not a wave file, no signal, no file, and a folder in place of a file.
    for (const auto& file : { broken, silent, folder.getChildFile ("missing.wav"), folder })
    {
        const int errors = f.messages.errors.size();
        EXPECT_FALSE (f.reso().set_state_from_wav (file)) << file.getFileName();
        EXPECT_TRUE (f.reso().get_property (ResoBlock::coeffs_left).isVoid());
        EXPECT_FALSE (f.model.undo_manager.canUndo());
        // Exactly one message per file, which is what makes errors[1] below the silent one.
        EXPECT_EQ (f.messages.errors.size(), errors + 1);
    }
    EXPECT_TRUE (f.messages.errors[1].contains ("silent"));
    folder.deleteRecursively();
}

TEST (ResoBlock, SteppingWalksTheFactorySamplesAndNeverLeavesThem)
{
    ResoFixture f;
    const auto samples = ResoBlock::get_samples_folder();
    // The three files sound alike and differ only in name, which is what the stepping goes by.
    for (const auto* name : { "A", "B", "C" })
        write_wav (samples.getChildFile (juce::String (name) + ".wav"), { { 200.0f, 400.0f, 600.0f } });
    auto& reso = f.reso();
    const auto left_name = [&] { return ModalBank::get_name_from_var (reso.get_property (ResoBlock::coeffs_left)); };

    reso.choose_prev_or_next_src (false);
    EXPECT_EQ (left_name(), "A") << "a default bank starts at the first";
    reso.choose_prev_or_next_src (false);
    reso.choose_prev_or_next_src (false);
    EXPECT_EQ (left_name(), "C");
    reso.choose_prev_or_next_src (false);
    EXPECT_EQ (left_name(), "A") << "wraps";
    // The argument true steps backwards, here from A round to C.
    reso.choose_prev_or_next_src (true);
    EXPECT_EQ (left_name(), "C");

    // Forged names: the stepping starts at the first sample instead of reading elsewhere.
    const auto outside = write_wav (samples.getParentDirectory().getChildFile ("Outside.wav"), { { 300.0f } });
    for (const auto& forged : { juce::String ("../Outside"), juce::String ("x/../../Outside"), outside.getFullPathName(),
                                juce::String ("..") })
    {
        EXPECT_EQ (ResoBlock::sample_for_bank_name (forged), juce::File()) << forged;
        // Everything but the name is a valid bank, so the name alone decides the outcome.
        std::unique_ptr<ModalBank> bank (ModalBank::create_default());
        bank->name = forged;
        reso.set_property (ResoBlock::coeffs_left, bank->get_as_var());
        reso.choose_prev_or_next_src (false);
        EXPECT_EQ (left_name(), "A") << forged;
    }

    // Only the first dropped file counts, and only an existing audio file.
    EXPECT_TRUE (reso.is_interested_in_file_drop ({ samples.getChildFile ("B.wav").getFullPathName(), "x" }));
    EXPECT_FALSE (reso.is_interested_in_file_drop ({ samples.getFullPathName() }));
    EXPECT_FALSE (reso.is_interested_in_file_drop ({ samples.getChildFile ("none.wav").getFullPathName() }));
    // A bare name is not looked up in the samples folder, although B.wav is there.
    EXPECT_FALSE (reso.is_interested_in_file_drop ({ "B.wav" }));
    EXPECT_FALSE (reso.is_interested_in_file_drop ({}));
}

TEST (ResoBlock, MalformedStoredBanksPlayTheDefault)
{
    ResoFixture f;
    auto& reso = f.reso();
    const auto array = [] (std::initializer_list<juce::var> items) { return juce::var (juce::Array<juce::var> (items)); };
    // A stored bank is a leading number, the mode count, the name and two values per mode. This
    // one is complete, with 3 + 2 * 33 = 69 elements, so only its count of 33 can get it refused.
    juce::Array<juce::var> too_many { 2678132, 33, "many" };
    for (int i = 0; i < 33; ++i)
        too_many.add (1.0 + i), too_many.add (0.5);
    // In order: nothing stored, no array, too short, one value missing, another leading number, a
    // negative count, a name that is no string, too many modes, and a value that is not a number.
    for (const auto& forged : { juce::var(), juce::var ("text"), array ({ 2678132, 1 }),
                                array ({ 2678132, 3, "short", 1.0, 1.0, 2.0, 1.0, 3.0 }), // 8 of 9 elements
                                array ({ 1234, 1, "tag", 1.0, 1.0 }), array ({ 2678132, -1, "neg" }),
                                array ({ 2678132, 1, 5, 1.0, 1.0 }), juce::var (too_many),
                                array ({ 2678132, 2, "nan", 1.0, 1.0, std::nan (""), 1.0 }) })
    {
        reso.set_property (ResoBlock::coeffs_left, forged);
        EXPECT_EQ (ResoFixture::name_of (reso.banks[0]), "OVERTONES") << json (forged);
        EXPECT_EQ (reso.banks[0].get_next()->num_modes(), 16);
    }
}

/** Reaches the hand-over lock, as a message thread publishing a bank holds it. */
struct LockablePtr : RealTimePtr<ModalBank>
{
    juce::SpinLock& lock() { return _lock; }
};

TEST (ResoBlock, TheAudioThreadNeverWaitsAllocatesOrFrees)
{
    ResoFixture f;
    auto& reso = f.reso();
    // With Track at 1 the base frequency is the note itself, hence the 330 Hz expected below.
    f.set ("Track", 1.0f);
    f.set ("Amt", 1.0f);
    std::vector<float> l (32, 0.0f), r (32, 0.0f);
    l[0] = r[0] = 1.0f;
    StereoBuffer io (l.data(), r.data(), 32);
    reso._on_note_on (330.0f);
    reso._process (io, 32);
    // The first _process has taken the bank over, so this is the one sounding. The pointer serves
    // for comparison only until the next bank is adopted.
    const auto* playing = reso.banks[0].AT_get().get();
    EXPECT_FLOAT_EQ (playing->pitch_hz, 330.0f);

    // A new bank is published while the lock is held: the call keeps the present one.
    std::unique_ptr<ModalBank> named (ModalBank::create_default());
    named->name = "NEW";
    // Has to come before lock.enter(): publishing takes the same lock, and a SpinLock cannot be
    // entered twice by one thread.
    reso.set_property (ResoBlock::coeffs_left, named->get_as_var());
    auto& lock = static_cast<LockablePtr&> (reso.banks[0]).lock();
    lock.enter();
    // The lock is held by this very thread, so a _process that waited for it would hang here. It
    // may only try the lock and carry on with the old bank.
    reso._process (io, 32);
    EXPECT_EQ (reso.banks[0].AT_get().get(), playing);
    lock.exit();
    reso._process (io, 32);
    EXPECT_EQ (reso.banks[0].AT_get()->name, "NEW");

    // Placed after the hand-over checks, so those still run in a build without counting.
    if (! test::AllocationCounter::is_active())
        GTEST_SKIP() << "allocation counting is off in this build";
    // Storing the property may allocate, so it is done before the counter starts. The first
    // _process in the loop then swaps banks while being counted, and must leave freeing the old
    // one to another thread.
    reso.set_property (ResoBlock::coeffs_left, juce::var()); // a bank waiting to be adopted
    test::AllocationCounter counter;
    // Covers a new note every tenth block, at 200, 210, 220 and 230 Hz, a retune before each
    // block, and a reset in mid-note at block 25 with another note following at 30.
    for (int k = 0; k < 40; ++k)
    {
        if (k % 10 == 0)
            reso._on_note_on (200.0f + (float) k);
        reso._update_pitch (300.0f);
        reso._process (io, 32);
        if (k == 25)
            reso._reset_audio();
    }
    EXPECT_EQ (counter.allocations(), 0);
    EXPECT_EQ (counter.frees(), 0);
}

// Gives the robustness harness its three callbacks: prepare, randomise and process. Each holds the
// shared fixture, which keeps the raw block pointer valid for as long as any callback exists.
test::ProcessorUnderTest reso_block()
{
    auto f = std::make_shared<ResoFixture>();
    auto* block = &f->reso();
    return { [f, block] (double sr) {
                f->chains[0]->set_sample_rate (sr);
                // A note is started at each new sample rate, so the block has a pitch to tune to.
                block->_on_note_on (220.0f);
            },
             [f] (juce::Random& random) {
                 // The random numbers are used directly as 0..1 values, so they spread over each
                 // parameter's whole range.
                 for (const auto* p : { "Reso", "Inharm", "Track", "Pitch", "Amt" })
                     f->model.registry->get_param (juce::String ("z03_00_fil_ResoBlock_1_") + p)->value->set_value_01_wo_um (random.nextFloat());
             },
             [f, block] (float* left, float* right, int n) {
                 StereoBuffer io (left, right, n);
                 block->_process (io, n);
             } };
}

// The row holds the function, not a finished processor, so no fixture is built until reso_block is
// called.
const test::RobustnessRows rows { { "ResoBlock", reso_block, 40.0f, 1.0e7f } };

} // namespace
} // namespace tlvn
