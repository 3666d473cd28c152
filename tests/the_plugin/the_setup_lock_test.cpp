#include "support/model_fixture.h"
#include "the_plugin/the_setup.h"

#include <gtest/gtest.h>

namespace tlvn
{
namespace the_setup_lock_test
{

// The host's thread copies the setup trees into its blob under the state lock; a setup edit on
// the message thread must hold the same lock, or the copy may read a tree while it changes.
TEST (TheSetupLock, SetupEditsHoldTheStateLockTheHostBlobIsWrittenUnder)
{
    test::ModelFixture model;
    TheSetups setups;
    setups.init_the_setup (*model.state);

    struct Ear : Receiver
    {
        ~Ear() override { unlink_from_all(); }
        juce::Array<int> holders;
    } ear;

    for (const auto& setup : { setups._synth_setup, setups._instance_vals_setup })
    {
        EXPECT_EQ (setup->get_lock(), model.lock);
        setup->_on_var_changed.connect (&ear, [&] (juce::String, juce::var)
                                        { ear.holders.add (model.lock->get_num_holders()); });
    }

    setups._the_setup->master_tune.set (441.0);
    setups._instance_vals->poly_cap.set (5);

    EXPECT_EQ (ear.holders, juce::Array<int> ({ 1, 1 }));
    EXPECT_EQ (model.lock->get_num_holders(), 0);
}

} // namespace
} // namespace tlvn
