/*
 * Checks the fixed names of the plugin and the folder getters, comparing each path with one put
 * together by hand below the data home. The getters fall into three kinds: some only give a path,
 * some also create the folder with its parents, and the block preset getter creates the folder but
 * not the file. The tests of the fixture start without the Tolvane folder, so whatever exists
 * afterwards was made by the test itself.
 */
#include "core/the_vst.h"
#include "core/user_folders.h"

#include <gtest/gtest.h>

#include <functional>

namespace tlvn
{
namespace the_vst_test
{

juce::File data_home()
{
    return UserFolders::data_home();
}

// Deletes the whole Tolvane folder before each test, so the data home has to be one that tests may
// empty.
class TheVSTTest : public ::testing::Test
{
protected:
    void SetUp() override { data_home().getChildFile ("Tolvane").deleteRecursively(); }
};

TEST (TheVST, NamesAndSuffixes)
{
    EXPECT_EQ (TheVST::_save_preset_suffix, ".gravok");
    EXPECT_EQ (TheVST::_valid_load_preset_suffixes, juce::StringArray (".gravok"));
    EXPECT_EQ (TheVST::_preset_format_identifier, "Kelb_Plugin");
    EXPECT_EQ (TheVST::_preset_format_id.toString(), TheVST::_preset_format_identifier);
    EXPECT_EQ (TheVST::_pack_identifier, ".GravokPack");
    EXPECT_EQ (TheVST::_log_file_name, "Gravok_logfile.txt");
}

// The factory folder and everything in it are made only by whoever writes there first.
TEST_F (TheVSTTest, PathOnlyGettersCreateNothing)
{
    const auto company = data_home().getChildFile ("Tolvane");
    const auto factory = company.getChildFile ("Factory").getChildFile ("Gravok");
    ASSERT_FALSE (company.exists());

    EXPECT_EQ (TheVST::get_company_user_dir(), company);
    EXPECT_EQ (TheVST::get_company_factory_dir(), company.getChildFile ("Factory"));
    EXPECT_EQ (TheVST::get_plugin_user_dir(), company.getChildFile ("Gravok"));
    EXPECT_EQ (TheVST::get_plugin_factory_dir(), factory);
    EXPECT_EQ (TheVST::get_init_patch_file(), factory.getChildFile ("FACTORY").getChildFile ("INIT.gravok"));
    EXPECT_EQ (TheVST::section_preset_factory_dir(), factory.getChildFile ("SECTION_PRESETS"));
    // One check after all six calls is enough, since any folder made below would have brought the
    // company folder with it.
    EXPECT_FALSE (company.exists());
}

// Each creating getter on a fresh root: the path it gives, and that it made the whole chain.
TEST_F (TheVSTTest, CreatingGettersMakeTheirFolderWithAllParents)
{
    const auto company = data_home().getChildFile ("Tolvane");
    const auto user = company.getChildFile ("Gravok");
    const auto factory = company.getChildFile ("Factory").getChildFile ("Gravok");

    const struct
    {
        const char* what;
        std::function<juce::File()> getter;
        juce::File expected;
    } cases[] {
        { "user presets", TheVST::get_user_presets_dir, user.getChildFile ("USER PRESETS") },
        { "setups", TheVST::get_user_setup_files_dir, company.getChildFile ("setups") },
        { "packs", TheVST::get_packs_dir, factory.getChildFile ("PACKS") },
        { "collections", TheVST::get_collections_dir, user.getChildFile ("Collections") },
        { "user sections", TheVST::section_preset_user_dir, user.getChildFile ("SECTION_PRESETS") },
        { "rendered", TheVST::get_rendered_sounds_dir, user.getChildFile ("RENDERED WAVS") },
    };

    for (const auto& c : cases)
    {
        // The cases share parents, such as the Gravok user folder of presets and collections.
        // Without a fresh start a getter that fails to make its parents would pass on those left
        // by the case before.
        company.deleteRecursively();
        EXPECT_EQ (c.getter(), c.expected) << c.what;
        EXPECT_TRUE (c.expected.isDirectory()) << c.what;
    }
}

TEST_F (TheVSTTest, AFileWhereAFolderBelongsIsLeftAlone)
{
    // A plain file where the product factory folder belongs: the packs folder below it cannot be
    // made, the getter still gives the path.
    const auto factory = data_home().getChildFile ("Tolvane/Factory/Gravok");
    ASSERT_TRUE (factory.getParentDirectory().createDirectory());
    ASSERT_TRUE (factory.replaceWithText ("not a folder"));
    // A returned path is therefore no proof that the folder exists.
    EXPECT_EQ (TheVST::get_packs_dir(), factory.getChildFile ("PACKS"));
    EXPECT_EQ (factory.loadFileAsString(), "not a folder");

    // A plain file named like a creating getter's folder: the creation fails silently.
    const auto presets = data_home().getChildFile ("Tolvane/Gravok/USER PRESETS");
    ASSERT_TRUE (presets.getParentDirectory().createDirectory());
    ASSERT_TRUE (presets.replaceWithText ("x"));
    EXPECT_EQ (TheVST::get_user_presets_dir(), presets);
    EXPECT_TRUE (presets.existsAsFile());
}

TEST_F (TheVSTTest, FileGettersNeverMakeTheFile)
{
    const auto user = data_home().getChildFile ("Tolvane/Gravok");

    const auto block = TheVST::block_preset_user ("Drive");
    EXPECT_EQ (block, user.getChildFile ("BLOCK_PRESETS").getChildFile ("Drive.bps"));
    // The getter adds the suffix, so "Drive" gives BLOCK_PRESETS/Drive.bps, and prepares the
    // folder for a later save.
    EXPECT_TRUE (block.getParentDirectory().isDirectory());
    EXPECT_FALSE (block.exists());
}

} // namespace
} // namespace tlvn
