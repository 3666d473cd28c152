#pragma once

#include "state/tlvn_undo_manager.h"
#include "support/desktop_window.h"
#include "support/editor_fixture.h"
#include "support/test_environment.h"
#include "the_editor/the_ui.h"
#include "the_plugin/the_model.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace tlvn::test
{

/** A source page on a real instance with the product editor open: the page under test shows in
    a window of its own on the test display, so clicks arrive as the platform delivers them.
    Skips without a display; starts with an empty undo history. */
class SourcePageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! has_display())
            GTEST_SKIP() << "no display";
        ASSERT_NE (fixture.open(), nullptr);
        ui = fixture.product();
        ASSERT_NE (ui, nullptr);
        model = ui->_model;
        ASSERT_NE (model, nullptr);
        undo().clearUndoHistory();
    }

    void TearDown() override
    {
        page.reset();
        window.reset();
        run_message_loop_until ([] { return ! juce::PopupMenu::dismissAllActiveMenus(); });
    }

    /** Takes the page and shows it in a 900 × 360 window, replacing the one before. */
    juce::Component& show_page (std::unique_ptr<juce::Component> made)
    {
        window.reset();
        page = std::move (made);
        window.emplace (juce::Rectangle<int> { 60, 60, 900, 360 });
        window->add (*page, { 0, 0, 900, 360 });
        return *page;
    }

    TlvnUndoManager& undo() { return *ui->_undo_manager; }

    EditorFixture fixture;
    TheUi* ui = nullptr;
    TheModel* model = nullptr;
    std::optional<DesktopWindow> window;
    std::unique_ptr<juce::Component> page;
};

} // namespace tlvn::test
