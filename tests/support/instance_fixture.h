#pragma once

#include "core/the_vst.h"
#include "core/user_folders.h"
#include "the_plugin/the_model.h"
#include "the_plugin/the_processor.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace tlvn::test
{

/** One whole instance: the real product processor with the real chain catalogue and its model.
    HOME and the XDG folders already point at the test's own folder (the test main does that). */
struct Instance
{
    Instance()
        : processor (std::make_unique<TheProcessor>())
    {
    }

    TheModel& model() const { return *processor->_model; }

    std::unique_ptr<TheProcessor> processor;
};

/** Writes the factory default patch a new instance applies: the state of a fresh instance, saved
    as a preset file ("THE GRAVOK.gravok" in "FACTORY"). `edit` may change that instance first. An
    instance also starts without the file. */
inline juce::File write_factory_default_patch (const std::function<void (TheModel&)>& edit = {})
{
    const auto file = TheModel::get_factory_default_patch();
    file.getParentDirectory().createDirectory();
    Instance fresh;
    if (edit)
        edit (fresh.model());
    EXPECT_TRUE (fresh.model()._state->save_state_as_file (file, false));
    return file;
}

/** Tests that arrange the product's folders before an instance starts: every test begins with
    no product folders at all. */
class FreshInstanceFolders : public ::testing::Test
{
protected:
    void SetUp() override { UserFolders::data_home().getChildFile ("Tolvane").deleteRecursively(); }
    void TearDown() override { UserFolders::data_home().getChildFile ("Tolvane").deleteRecursively(); }
};

} // namespace tlvn::test
