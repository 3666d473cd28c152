/*
 * Opens and closes the plugin's editor through a shared fixture and checks both the editor while
 * it stands and what stays behind when it goes. The processor outlives each editor, so the tests
 * read the open-editor count, the remembered height, the parameter values and the undo state from
 * there. Some checks cover the whole process instead: the default look and the heap. Each open has
 * to be paired with a close before the next count is meaningful.
 */
#include "support/editor_fixture.h"

#include "support/log_capture.h"
#include "support/test_environment.h"
#include "support/virtual_display.h"

#include <gtest/gtest.h>

#include <atomic>
#include <malloc.h>
#include <thread>
#include <vector>

namespace tlvn
{
namespace editor_window_test
{

/** Bytes the heap has handed out and not had back, whichever thread asked. */
size_t heap_in_use()
{
    return mallinfo2().uordblks;
}

bool kit_look_is_default()
{
    // The unqualified name is the project's own class, not juce::LookAndFeel. The cast therefore
    // tells whether the kit's look is installed as the default or the framework's is back.
    return dynamic_cast<LookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()) != nullptr;
}

class EditorWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip in SetUp keeps the test body from running, but TearDown still runs and the
        // fixture has already been constructed.
        if (! test::has_display())
            GTEST_SKIP() << "no display";
    }

    // Runs after a failed assertion too, so the value the OpenGL test writes does not reach later
    // tests. The fixture is still alive here because members are destroyed after TearDown.
    void TearDown() override { fixture.instance.processor->_settings.removeValue ("DISABLE_OPEN_GL"); }

    test::EditorFixture fixture { test::EditorKind::kit };
};

TEST_F (EditorWindowTest, TheFixtureEditorIsBuiltFromItsScriptAndFillsTheWindow)
{
    auto* editor = fixture.open();
    ASSERT_NE (editor, nullptr);
    auto* ui = fixture.ui();
    ASSERT_NE (ui, nullptr);
    auto* master = fixture.master();
    ASSERT_NE (master, nullptr);

    EXPECT_FLOAT_EQ (ui->_uikit._aspect_ratio, 1.6f);
    EXPECT_EQ (master->getParentComponent(), editor);
    EXPECT_EQ (master->getBounds(), editor->getLocalBounds());
    EXPECT_NE (ui->_uikit._try_get_as_component ("top_row"), nullptr);
    auto* rows = ui->_uikit._try_get_as_component ("rows");
    ASSERT_NE (rows, nullptr);
    EXPECT_EQ (rows->getParentComponent(), master);
    EXPECT_EQ (ui->_uikit._try_get_as_component ("bottom_row")->getParentComponent(), rows);
    EXPECT_EQ (rows->getBounds(), master->getLocalBounds());
    EXPECT_EQ (fixture.instance.processor->_last_editor_height, editor->getHeight());
    // The width is the height times 1.6, cut to an integer: a height of 333 gives 532.8 and so
    // 532.
    EXPECT_EQ ((int) (1.6f * (float) editor->getHeight()), editor->getWidth());
}

TEST_F (EditorWindowTest, OpeningAndClosingAHundredTimesLeavesNothingBehind)
{
    auto& processor = *fixture.instance.processor;
    size_t heap_after_warm_up = 0;
    for (int i = 0; i < 100; ++i)
    {
        ASSERT_NE (fixture.open(), nullptr) << i;
        EXPECT_EQ (processor._num_open_editors, 1);
        EXPECT_TRUE (kit_look_is_default());
        fixture.close();
        EXPECT_EQ (processor._num_open_editors, 0) << i;
        EXPECT_FALSE (kit_look_is_default()) << i;
        if (i == 9)
            heap_after_warm_up = heap_in_use();
    }
    // Caches of the framework fill during the first openings; after that an editor that went
    // leaves at most scraps behind (the bound is far below what one editor holds).
    const auto growth = (long long) heap_in_use() - (long long) heap_after_warm_up;
    // The baseline was taken after the tenth round, so the bound covers the 90 rounds since, about
    // 5.8 kB each. The subtraction is signed, so a heap that shrank gives a negative growth
    // instead of wrapping to a huge one.
    EXPECT_LT (growth, 512 * 1024) << growth << " bytes";
}

TEST_F (EditorWindowTest, OpenGlEditorsComeAndGoToo)
{
    auto& processor = *fixture.instance.processor;
    processor._settings.setValue ("DISABLE_OPEN_GL", false);
    for (int i = 0; i < 5; ++i)
    {
        ASSERT_NE (fixture.open(), nullptr);
        auto* master = fixture.master();
        ASSERT_NE (master, nullptr);
        // An open editor need not have its context running yet. Messages are pumped until the flag
        // is set, so that each round closes an editor whose OpenGL really started.
        EXPECT_TRUE (test::run_message_loop_until ([master] { return master->_ogl_ok.load(); })) << i;
        fixture.close();
        EXPECT_EQ (processor._num_open_editors, 0);
    }
}

TEST_F (EditorWindowTest, AutomationWhileTheEditorComesAndGoesKeepsEveryLastValue)
{
    auto& processor = *fixture.instance.processor;
    std::vector<juce::AudioProcessorParameter*> params;
    for (auto* p : processor.getParameters())
        if (p != processor.getBypassParameter() && params.size() < 16)
            params.push_back (p);
    ASSERT_FALSE (params.empty());

    auto& undo = *processor._undo_manager;
    const auto undo_steps_before = undo.getNumActionsInCurrentTransaction();
    const auto could_undo = undo.canUndo();

    // The host's thread moves every parameter, step after step, ending on known values.
    std::atomic<bool> done { false };
    // Gives each parameter its own target inside 0 to 1, from 0.1 for the first to 0.85 for a
    // sixteenth, so a mixed-up pair would show.
    const auto last_value = [] (size_t k) { return 0.1f + 0.05f * (float) k; };
    std::thread host ([&] {
        juce::Random random (11);
        for (int step = 0; step < 3000; ++step)
            for (auto* p : params)
                p->setValue (random.nextFloat());
        for (size_t k = 0; k < params.size(); ++k)
            params[k]->setValue (last_value (k));
        // Set only after the final values are written, so the loop below cannot stop while the
        // host thread still has parameters to move.
        done = true;
    });

    int openings = 0;
    // Both conditions matter: editors keep coming and going as long as the host thread writes, and
    // there are at least ten openings even if it finishes early.
    while (! done || openings < 10)
    {
        ASSERT_NE (fixture.open(), nullptr);
        test::run_message_loop_for (10);
        fixture.close();
        ++openings;
    }
    host.join();
    // Messages still queued by the automation get time to run before the values are read, so a
    // late update that overwrote one would be noticed.
    test::run_message_loop_for (300);

    for (size_t k = 0; k < params.size(); ++k)
        EXPECT_FLOAT_EQ (params[k]->getValue(), last_value (k)) << params[k]->getName (64);

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    test::Instance reader;
    reader.processor->setStateInformation (saved.getData(), (int) saved.getSize());
    test::run_message_loop_for (50);
    const auto& restored = reader.processor->getParameters();
    for (size_t k = 0; k < params.size(); ++k)
        EXPECT_NEAR (restored[(int) k]->getValue(), last_value (k), 1.0e-6f) << params[k]->getName (64);

    // Automation from the host is not a user edit: it must neither add undo steps nor change
    // whether undo is available.
    EXPECT_EQ (undo.getNumActionsInCurrentTransaction(), undo_steps_before);
    EXPECT_EQ (undo.canUndo(), could_undo);
}

} // namespace editor_window_test
} // namespace tlvn
