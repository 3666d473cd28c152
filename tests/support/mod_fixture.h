#pragma once

#include "modulation/mod_src_provider.h"
#include "modulation/mod_src_registry.h"
#include "modulation/mod_strip_state.h"
#include "modulation/modulation_registry.h"
#include "modulation/modulation_updater.h"
#include "support/fake_mod_src.h"
#include "support/model_fixture.h"

namespace tlvn::test
{

/** The modulation system of one instance, built in the model's order over a `ModelFixture`: the
    kind registry, the live-source provider, the connections with the updater connected first,
    and the mod strip; the strip and the connections are parts of the state. `add_src` makes a
    live source of its own. */
struct ModFixture : ModelFixture
{
    ModFixture()
    {
        updater.connect_to (*modulations);
        state->attach_part (&strip);
        state->attach_part (modulations.get());
        undo_manager.clearUndoHistory();
    }

    /** A live source with the given object id, whose values the test sets. */
    std::shared_ptr<FakeModSrc> add_src (const juce::String& object_id)
    {
        auto src = std::make_shared<FakeModSrc>();
        src->_object_id = object_id;
        provider.add_mod_src (src);
        return src;
    }

    juce::String host_param (int i) const { return registry->get_all_host_param_ids()[i]; }

    ModSrcRegistry kinds { mod_sys };
    ModSrcProvider provider { mod_sys };
    std::shared_ptr<ModulationRegistry> modulations = std::make_shared<ModulationRegistry> (&undo_manager, mod_sys, lock);
    ModulationUpdater updater { mod_sys };
    ModStripState strip { &undo_manager, lock, mod_sys };
};

} // namespace tlvn::test
