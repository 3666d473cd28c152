#pragma once

#include "modulation/mod_src_provider.h"
#include "params/mod_src.h"
#include "params/param_registry.h"
#include "params/plugin_param.h"
#include "support/fake_synth.h"
#include "support/model_fixture.h"

#include <memory>

namespace tlvn::test
{

/** The product's host parameters in a registry, a synthesizer double at 48 kHz and a provider
    that numbers sources: what the kinds' factories get from the model. */
struct SourceFixture : ModelFixture
{
    SourceFixture()
    {
        environment.synth = &synth;
        environment.indices = &provider;
        environment.num_voices = synth.get_num_voices();
        environment.sample_rate = synth.sample_rate;
        environment.params = registry.get();
        environment.undo_manager = &undo_manager;
    }

    /** A source made by the factory from a fresh subtree of its kind, registered live. */
    template <typename Src>
    std::shared_ptr<Src> make (const juce::String& kind, juce::ValueTree tree = {})
    {
        if (! tree.isValid())
            tree = juce::ValueTree (kind);
        if (! tree.hasProperty ("object_id"))
            tree.setProperty ("object_id", juce::Uuid().toString(), nullptr);
        std::shared_ptr<Src> src (static_cast<Src*> (Src::factory (tree, tree["object_id"].toString(), environment)));
        provider.add_mod_src (src);
        return src;
    }

    std::shared_ptr<PluginParam> param (const juce::String& id) const { return registry->get_param (id); }

    /** Sets a host parameter by its ranged value. */
    void set (const juce::String& id, float ranged) const
    {
        auto p = param (id);
        p->value->set_value_01_wo_um (p->value->convert_to_01 (ranged));
    }

    FakeSynth synth;
    ModSrcProvider provider { mod_sys };
    ModSrcEnvironment environment;
};

} // namespace tlvn::test
