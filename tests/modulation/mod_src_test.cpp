/*
 * Checks modulation sources from three sides: what a source does by default, how a provider
 * numbers, finds and calls the sources it holds, and how a registry builds new ones from a default
 * tree. Small subclasses stand in for real sources and count the calls they get. Adding a source
 * registers it with the provider's sample counter and publishes a new list, which voice calls then
 * walk. When a sub-block is started first, each source is asked once whether it has work, and
 * voices in that same sub-block skip those without any.
 */
#include "modulation/mod_src_provider.h"
#include "modulation/mod_src_registry.h"
#include "params/param_description.h"
#include "state/ids.h"
#include "support/allocation_counter.h"
#include "support/fake_mod_src.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace tlvn
{
namespace mod_src_test
{

/** A source that keeps every default: only its kind is its own. */
struct PlainSrc : IModSrc
{
    explicit PlainSrc (juce::String kind = "ADSR")
        : type (std::move (kind))
    {
    }
    juce::String get_type() const override { return type; }
    juce::String type;
};

/** Counts the forwarded per-voice calls. */
struct CountingSrc : PlainSrc
{
    void on_note_stopped (Voice*) override { ++stopped; }
    // Adds up n and not the number of calls, so one call with 32 shows as 32.
    void on_render_subblock_start (Voice*, int n) override { started += n; }
    void on_render_subblock_end (Voice*, int n) override { ended += n; }
    std::atomic<int> stopped { 0 }, started { 0 }, ended { 0 };
};

/** A counting source that says in each sub-block whether it has voice work, as `work` says, and
    keeps the sub-blocks it was asked about. */
struct GatedSrc : CountingSrc
{
    bool AT_has_voice_work (std::uint64_t subblock) noexcept override
    {
        asked.push_back (subblock);
        return work;
    }
    bool work = true;
    std::vector<std::uint64_t> asked;
};

std::shared_ptr<PlainSrc> live_src (ModSrcProvider& provider, const juce::String& kind, int index,
                                    const juce::String& id = {})
{
    auto src = std::make_shared<PlainSrc> (kind);
    // Index and id are set before the source is added, because adding makes it visible to other
    // threads at once. An empty id is replaced by a new Uuid, so sources made without one do not
    // share an id.
    src->_mod_src_index = index;
    src->_object_id = id.isEmpty() ? juce::Uuid().toString() : id;
    provider.add_mod_src (src);
    return src;
}

TEST (IModSrc, NamesAndHostPrefixes)
{
    // CFO, EXP and ADSR carry their index in the name, even -1; STRIKE, MAIN_ADSR and PB_WHEEL
    // drop it, even when it is 2.
    const struct
    {
        const char* type;
        int index;
        const char* name;
    } names[] = {
        { "STRIKE", 1, "VELOCITY" },   { "MAIN_ADSR", 1, "MAIN ADSR" }, { "CFO", 1, "LFO 1" },
        { "EXP", 3, "EXP 3" },         { "ADSR", -1, "ADSR -1" },       { "PB_WHEEL", 2, "PB WHEEL" },
    };
    for (const auto& c : names)
    {
        PlainSrc src (c.type);
        src._mod_src_index = c.index;
        EXPECT_EQ (src.get_source_name(), c.name) << c.type;
    }

    EXPECT_EQ (IModSrc::host_prefix ("ADSR", 12), "ADSR_12");
    // -3 gets a zero in front of its sign, while 10 and 12 get none. The zero goes by the number's
    // value and not by its width, as "-3" already has two characters.
    EXPECT_EQ (IModSrc::host_prefix ("ADSR", -3), "ADSR_0-3");
    PlainSrc lfo ("CFO");
    lfo._mod_src_index = 10;
    EXPECT_EQ (lfo.get_host_param_id ("RATE"), "CFO_10_RATE");
}

TEST (IModSrc, DefaultsAreTheTestSignalOfTheSampleCounter)
{
    PlainSrc src;
    test::Voices voices (2);
    EXPECT_EQ (src.get_value (voices[0]), 0.0f) << "0 before registration";

    Atom<long long> counter { 0 };
    src.on_registration (&counter);
    EXPECT_EQ (src.get_agg_value(), 0.0f);

    // 44100 * 3 / 2 is 66150, and times 2.26757365e-05 that is very close to 1.5, so the expected
    // value is about sin (1.5) = 0.997. The comparison is exact, so the default has to do the same
    // float arithmetic as the line below.
    counter.store (44100 * 3 / 2);
    const float expected = std::sin (float (44100 * 3 / 2) * 2.26757365e-05f);
    EXPECT_EQ (src.get_value (voices[0]), expected);
    EXPECT_EQ (src.get_value (voices[1]), expected);
    EXPECT_EQ (src.get_agg_value(), expected);
    EXPECT_EQ (src.get_anticipated_value(), expected);
    EXPECT_TRUE (src.is_bipolar());
    EXPECT_FALSE (src.is_pressure());
    EXPECT_TRUE (src.used_host_params().isEmpty());
}

TEST (IModSrc, AmountIsInTheCatalogue)
{
    const auto& catalogue = ParamDescription::get_all_param_descriptions();
    ASSERT_TRUE (catalogue.contains ("amt"));
    const auto amt = catalogue["amt"];
    EXPECT_EQ (amt.short_name, "AMT");
    EXPECT_EQ (amt.daw_name, "Amt");
    EXPECT_FALSE (amt.is_host_param) << "the host's parameter list stays as it was";
    EXPECT_EQ (amt.default_01, 1.0f);
    EXPECT_EQ (amt.centre, 0.5f);
}

TEST (ModSrcProvider, NumbersSourcesByTheSmallestFreeIndex)
{
    juce::SharedResourcePointer<ReleasePool> pool;
    auto mod_sys = std::make_shared<IModSys>();
    ModSrcProvider provider (mod_sys);
    EXPECT_EQ (mod_sys->_mod_src_provider, &provider);

    // The returned pointer is dropped here, yet index 1 still counts as taken below: the provider
    // itself keeps its sources alive.
    live_src (provider, "ADSR", 1);
    auto second = live_src (provider, "ADSR", 2);
    live_src (provider, "ADSR", 3);
    live_src (provider, "CFO", 1);
    EXPECT_EQ (provider.smallest_unused_mod_src_index ("ADSR"), 4);
    EXPECT_EQ (provider.smallest_unused_mod_src_index ("KEYTRACK"), 1);
    provider.remove_mod_src (second);
    EXPECT_EQ (provider.smallest_unused_mod_src_index ("ADSR"), 2);

    // A subtree without an index takes the free one and keeps it; a stored index stays.
    PlainSrc fresh;
    juce::ValueTree tree ("ADSR");
    // fresh is not added to the provider, so index 2 is looked up but not reserved. Writing it to
    // the tree is what lets a later load find the same number again.
    fresh.set_mod_src_index (tree, &provider);
    EXPECT_EQ (fresh._mod_src_index, 2);
    EXPECT_EQ (int (tree[ID::MOD_SRC_INDEX]), 2);

    PlainSrc stored;
    juce::ValueTree stored_tree ("ADSR");
    stored_tree.setProperty (ID::MOD_SRC_INDEX, 7, nullptr);
    stored.set_mod_src_index (stored_tree, &provider);
    EXPECT_EQ (stored._mod_src_index, 7);
}

TEST (ModSrcProvider, FindsSourcesByIdAndLogsAMiss)
{
    juce::SharedResourcePointer<ReleasePool> pool;
    ModSrcProvider provider (std::make_shared<IModSys>());
    auto src = live_src (provider, "ADSR", 1, "src-a");
    EXPECT_EQ (provider.get_mod_src ("src-a"), src);
    EXPECT_EQ (src->_sample_counter, &provider._sample_counter) << "registered with the counter";

    test::LogCapture log;
    EXPECT_EQ (provider.get_mod_src ("SRC-A"), nullptr) << "ids are case-sensitive";
    EXPECT_EQ (log.static_errors(), juce::StringArray ({ "ModSrcProvider::get_mod_src failed to find mod_src=SRC-A" }));
}

TEST (ModSrcProvider, ForwardsVoiceCallsWithoutAllocating)
{
    juce::SharedResourcePointer<ReleasePool> pool;
    ModSrcProvider provider (std::make_shared<IModSys>());
    auto a = std::make_shared<CountingSrc>();
    auto b = std::make_shared<CountingSrc>();
    provider.add_mod_src (a);
    provider.add_mod_src (b);
    test::Voices voices (1);

    // Taking over a newly published list is kept out of the counted block. It is also why stopped
    // ends at 2: one call here and one while counting.
    provider.on_note_stopped (voices[0]); // adopts the list once
    {
        const test::AllocationCounter counter;
        provider.on_render_subblock_start (voices[0], 10);
        provider.on_render_subblock_end (voices[0], 10);
        provider.on_note_stopped (voices[0]);
        EXPECT_EQ (counter.allocations(), 0);
        EXPECT_EQ (counter.frees(), 0);
    }
    for (const auto& src : { a, b })
    {
        EXPECT_EQ (src->stopped.load(), 2);
        EXPECT_EQ (src->started.load(), 10);
        EXPECT_EQ (src->ended.load(), 10);
    }
}

TEST (ModSrcProvider, ASubBlocksVoicesCallOnlyTheSourcesWithWorkInIt)
{
    juce::SharedResourcePointer<ReleasePool> pool;
    ModSrcProvider provider (std::make_shared<IModSys>());
    auto always = std::make_shared<CountingSrc>();
    auto gated = std::make_shared<GatedSrc>();
    // Five sub-blocks are asked about while allocations are counted, and a vector that had to grow
    // would spoil the count.
    gated->asked.reserve (16);
    provider.add_mod_src (gated);
    provider.add_mod_src (always);
    test::Voices voices (2);
    auto& voice = *voices[1];

    // Each row: the sub-block the synthesizer starts (0: none), the gated source's answer, the
    // sub-block the voice renders in, and whether the gated source hears the voice.
    const struct
    {
        std::uint64_t started;
        bool work;
        std::uint64_t voice_in;
        bool heard;
    } rows[] = {
        { 1, false, 1, false }, { 2, true, 2, true },   { 3, false, 3, false },
        { 4, false, 0, true },  // a note's start, outside any sub-block
        { 5, false, 6, true },  // a voice in a sub-block the walk was not made for
        { 0, false, 7, true },  // no walk made at all
    };
    provider.on_note_stopped (&voice); // adopts the list
    {
        const test::AllocationCounter counter;
        for (const auto& row : rows)
        {
            gated->work = row.work;
            const int before = gated->started.load(), always_before = always->started.load();
            if (row.started != 0)
                provider.AT_start_synth_subblock (row.started, 32);
            // In row 1 the walk was for sub-block 1, found no work, and the voice renders in 1, so
            // the gated source is skipped. In row 5 the walk was for 5 but the voice is in 6: the
            // answer does not apply there, and the source is called whether it has work or not.
            voice._AT_subblock = row.voice_in;
            provider.on_render_subblock_start (&voice, 32);
            provider.on_render_subblock_end (&voice, 32);
            EXPECT_EQ (gated->started.load() - before, row.heard ? 32 : 0) << row.started;
            EXPECT_EQ (gated->ended.load(), gated->started.load()) << "the end as the start: " << row.started;
            EXPECT_EQ (always->started.load() - always_before, 32) << row.started;
        }
        EXPECT_EQ (counter.allocations(), 0);
    }
    EXPECT_EQ (gated->asked, (std::vector<std::uint64_t> { 1, 2, 3, 4, 5 })) << "asked once per sub-block";

    // A list published after the sub-block started is walked whole, its new source included.
    gated->work = false;
    // The walk for 8 knows only the list of that moment. Adding a source publishes another, which
    // the answers no longer fit, so gated is called as well, though it reported no work.
    provider.AT_start_synth_subblock (8, 32);
    auto late = std::make_shared<CountingSrc>();
    provider.add_mod_src (late);
    voice._AT_subblock = 8;
    const int before = gated->started.load();
    provider.on_render_subblock_start (&voice, 32);
    EXPECT_EQ (late->started.load(), 32);
    EXPECT_EQ (gated->started.load() - before, 32);

    // The walk stays off where it is switched off.
    provider._AT_skip_idle_sources = false;
    // The same setting as in row 1, no work and matching sub-blocks, yet the source is called: 32
    // more on top of the 32 above make 64.
    provider.AT_start_synth_subblock (9, 32);
    voice._AT_subblock = 9;
    provider.on_render_subblock_start (&voice, 32);
    EXPECT_EQ (gated->started.load() - before, 64);
}

TEST (ModSrcProvider, AnAudioPassSeesOneWholeList)
{
    juce::SharedResourcePointer<ReleasePool> pool;
    ModSrcProvider provider (std::make_shared<IModSys>());
    std::atomic<bool> stop { false };
    std::atomic<int> torn { 0 };

    std::thread audio ([&] {
        while (! stop.load())
        {
            // Fetched once for the whole pass, so size and elements come from one list, whatever
            // the other thread publishes meanwhile.
            const auto list = provider.AT_get_list();
            // Every list published below holds sources whose indices run 1..n.
            for (int i = 0; i < list->size(); ++i)
                if ((*list)[i]->_mod_src_index != i + 1)
                    ++torn;
        }
    });

    std::vector<std::shared_ptr<PlainSrc>> kept;
    for (int round = 0; round < 300; ++round)
    {
        // The list grows to 8 and is then emptied from the back. Removing index 1 first would
        // leave 2..8, with index 2 at position 0, and would count as torn.
        if (kept.size() == 8)
        {
            // Last first, so every list on the way still numbers 1..n.
            for (auto it = kept.rbegin(); it != kept.rend(); ++it)
                provider.remove_mod_src (*it);
            kept.clear();
        }
        kept.push_back (live_src (provider, "ADSR", int (kept.size()) + 1));
    }
    stop = true;
    audio.join();
    EXPECT_EQ (torn.load(), 0);
}

TEST (ModSrcRegistry, BuildsFreshTreesAndLiveSources)
{
    auto mod_sys = std::make_shared<IModSys>();
    ModSrcRegistry registry (mod_sys);
    EXPECT_EQ (mod_sys->_mod_src_registry, &registry);

    juce::ValueTree adsr ("ADSR");
    adsr.setProperty (ID::OBJECT_ID, "default", nullptr);
    for (auto type : { "A", "D" })
    {
        juce::ValueTree dyn (ID::DYN_PARAM);
        // Both children get the same id, so distinct ids in the fresh tree can only come from the
        // registry.
        dyn.setProperty (ID::OBJECT_ID, "p", nullptr);
        dyn.setProperty (ID::PARAM_TYPE_ID, type, nullptr);
        adsr.appendChild (dyn, nullptr);
    }

    int initialised = 0;
    // Counts initialize() calls in the test's own variable. The factory below does not call it, so
    // the count of 1 checked later comes from the registry.
    struct InitSrc : PlainSrc
    {
        explicit InitSrc (int& n) : count (n) {}
        void initialize() override { ++count; }
        int& count;
    };
    registry.register_kind ("ADSR", { adsr, "ADSR",
                                      [&] (juce::ValueTree tree, juce::String id, const ModSrcEnvironment& env) {
                                          auto* src = new InitSrc (initialised);
                                          src->_object_id = id;
                                          src->set_mod_src_index (tree, env.indices);
                                          return src;
                                      },
                                      true });

    const auto fresh = registry.get_fresh_value_tree ("ADSR");
    ASSERT_EQ (fresh.getNumChildren(), 2);
    juce::StringArray ids { fresh[ID::OBJECT_ID].toString() };
    for (const auto& child : fresh)
    {
        ids.add (child[ID::OBJECT_ID]);
        // Copies of a ValueTree share their data, so createCopy is needed: removing the id from
        // child itself would change the fresh tree.
        auto without_id = child.createCopy();
        without_id.removeProperty (ID::OBJECT_ID, nullptr);
        auto default_without_id = adsr.getChild (fresh.indexOf (child)).createCopy();
        default_without_id.removeProperty (ID::OBJECT_ID, nullptr);
        EXPECT_TRUE (without_id.isEquivalentTo (default_without_id));
    }
    ids.removeDuplicates (false);
    // One root and two children make three ids; a repeated one would have been dropped above and
    // leave fewer.
    EXPECT_EQ (ids.size(), 3);
    EXPECT_FALSE (ids.contains ("default") || ids.contains ("p"));
    EXPECT_EQ (adsr[ID::OBJECT_ID].toString(), "default") << "the default tree stays as it was";

    const auto src = registry.create_new_mod_src (fresh, {});
    ASSERT_NE (src, nullptr);
    EXPECT_EQ (src->_object_id, fresh[ID::OBJECT_ID].toString());
    EXPECT_EQ (initialised, 1);
    // The fresh tree stores no index and the environment is empty, so the source gets the first
    // number, 1.
    EXPECT_EQ (src->_mod_src_index, 1);

    EXPECT_FALSE (registry.get_fresh_value_tree ("LFO").isValid());
    // A kind that was not registered gives a null source, just as it gives an invalid tree above,
    // so callers have to check both.
    EXPECT_EQ (registry.create_new_mod_src (juce::ValueTree ("LFO"), {}), nullptr);
}

} // namespace
} // namespace tlvn
