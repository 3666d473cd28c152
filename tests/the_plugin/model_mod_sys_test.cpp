#include "state/ids.h"
#include "support/fake_mod_src.h"
#include "support/test_plugin.h"

#include <gtest/gtest.h>

namespace tlvn
{
namespace model_mod_sys_test
{

/** A source that owns host parameters of its own, as an LFO owns its rate. */
struct OwningSrc : test::FakeModSrc
{
    juce::StringArray used_host_params() const override { return own; }
    juce::StringArray own;
};

/** The generic model's modulation system with one kind, "FAKE", whose sources own the first two
    host parameters; the strip and the connections are parts of the state, as the product model
    attaches them. */
struct ModSysFixture
{
    ModSysFixture()
    {
        auto& m = processor.model();
        ModSrcInfo info;
        info.default_tree = juce::ValueTree ("FAKE");
        info.name = "FAKE";
        info.factory = [this] (juce::ValueTree, juce::String object_id, const ModSrcEnvironment& environment) -> IModSrc* {
            auto* src = new OwningSrc();
            src->_object_id = object_id;
            src->own = { own_param (0), own_param (1) };
            seen_environment = environment;
            return src;
        };
        m._mod_src_registry->register_kind ("FAKE", info);
        m._state->attach_part (m._mod_strip_state.get());
        m._state->attach_part (m._modulation_registry.get());
    }

    juce::String own_param (int i) const { return processor.model()._param_registry->get_all_host_param_ids()[i]; }

    juce::StringArray live_ids() const
    {
        juce::StringArray ids;
        for (const auto& src : *processor.model()._mod_src_provider->get_newest_list())
            ids.add (src->_object_id);
        return ids;
    }

    void init() { init (processor.model()); }
    static void init (Model& m)
    {
        m.init_the_mod_sys (nullptr, m._mod_src_provider.get(), m._mod_src_registry.get(), m._mod_strip_state.get());
    }

    test::TestProcessor processor;
    ModSrcEnvironment seen_environment;
};

TEST (Model, TheModulationPartsFindEachOtherThroughTheHub)
{
    test::TestProcessor processor;
    const auto& m = processor.model();
    const auto& hub = *m._mod_sys;
    EXPECT_EQ (hub._mod_src_registry, m._mod_src_registry.get());
    EXPECT_EQ (hub._mod_src_provider, m._mod_src_provider.get());
    EXPECT_EQ (hub._param_registry, m._param_registry.get());
    EXPECT_EQ (hub._modulation_registry, m._modulation_registry.get());
    EXPECT_EQ (hub._modulation_updater, m._modulation_updater.get());
    EXPECT_EQ (hub._mod_strip_state, m._mod_strip_state.get());
    EXPECT_EQ (m._mod_strip_state->_selected_mod_src_uuid.get(), ModStripState::NO_SRC);
    ASSERT_NE (m._mod_src_provider->get_newest_list(), nullptr);
    EXPECT_TRUE (m._mod_src_provider->get_newest_list()->isEmpty());
}

TEST (Model, StripEntriesBecomeLiveSourcesAndTakeTheirOwnModulationsWithThem)
{
    ModSysFixture f;
    auto& m = f.processor.model();

    // An entry in the strip before the wiring gets its source at once.
    const auto early = m._mod_strip_state->user_action_append_mod_src ("FAKE");
    EXPECT_TRUE (f.live_ids().isEmpty());
    f.init();
    const auto early_id = early[ID::OBJECT_ID].toString();
    EXPECT_EQ (f.live_ids(), juce::StringArray (early_id));
    EXPECT_EQ (f.seen_environment.indices, m._mod_src_provider.get());
    EXPECT_EQ (f.seen_environment.num_voices, 24);

    const auto late = m._mod_strip_state->user_action_append_mod_src ("FAKE");
    const auto late_id = late[ID::OBJECT_ID].toString();
    EXPECT_EQ (f.live_ids(), juce::StringArray (early_id, late_id));

    // The late source aims at its own parameter, at a foreign one and at the early source's; the
    // early source aims at the late one's own parameter.
    const auto other = m._param_registry->get_all_host_param_ids()[5];
    auto& mods = *m._modulation_registry;
    mods.user_action_create_modulation (late_id, f.own_param (0), 0.5f, true);
    mods.user_action_create_modulation (late_id, other, 0.5f, true);
    mods.user_action_create_modulation (early_id, f.own_param (1), 0.5f, true);
    ASSERT_EQ (mods.get_num_modulations(), 3);

    // Both sources own the same two parameters here, so removing one takes every connection
    // aimed at them, whoever made it; the connection to the foreign parameter stays.
    m._undo_manager->beginNewTransaction ("remove");
    m._mod_strip_state->_tree.removeChild (early, m._undo_manager);
    EXPECT_EQ (f.live_ids(), juce::StringArray (late_id));
    EXPECT_EQ (mods.get_num_modulations(), 1);
    EXPECT_NE (mods.get_modulation (late_id, other), nullptr);

    // Undo brings the entry back as one step: its source and the connections.
    m._undo_manager->undo();
    EXPECT_EQ (f.live_ids(), juce::StringArray (late_id, early_id));
    EXPECT_EQ (mods.get_num_modulations(), 3);
}

TEST (Model, RemovingAnEntryWithoutALiveSourceChangesNothing)
{
    ModSysFixture f;
    auto& m = f.processor.model();
    f.init();
    const auto src = m._mod_strip_state->user_action_append_mod_src ("FAKE");
    m._modulation_registry->user_action_create_modulation (src[ID::OBJECT_ID].toString(), f.own_param (0), 0.5f, true);

    // A kind without a factory gives its entries no live source.
    m._mod_src_registry->register_kind ("BARE", { juce::ValueTree ("BARE"), "BARE", {}, true });
    const auto bare = m._mod_strip_state->user_action_append_mod_src ("BARE");
    ASSERT_TRUE (bare.isValid());
    const auto list_before = m._mod_src_provider->get_newest_list();
    EXPECT_EQ (list_before->size(), 1);

    m._mod_strip_state->_tree.removeChild (bare, nullptr);
    EXPECT_EQ (m._mod_src_provider->get_newest_list(), list_before) << "no new list published";
    EXPECT_EQ (m._modulation_registry->get_num_modulations(), 1);
}

} // namespace
} // namespace tlvn
