// The modulation matrix and the source items' destination menus of the shipped editor, used
// through the window's peer: a column's header sorts the rows and a second click turns the order
// round, a parameter's name finds its dial on its page, the cross removes the modulation from the
// instance, and a source item's menu selects a parameter the source modulates.

#include "modulation/modulation_registry.h"
#include "support/product_editor_pages.h"
#include "widgets/modulation_editors/mod_matrix_widget.h"
#include "widgets/text_label.h"

#include <gtest/gtest.h>

namespace tlvn
{
namespace product_editor_matrix_walk_test
{

// Two destinations on different pages, each modulated by one source, so a destination's id alone
// is enough to tell the two rows apart.
constexpr const char* cutoff_id = "fil_AnalogFil_1_Cutoff";
constexpr const char* send_id = "fx1_wet";

// Starts each test with two modulations, LFO to cutoff at 0.5 and envelope to send at 0.25, and
// the matrix showing a row for each. A failed ASSERT in SetUp keeps the test body from running, so
// the tests use `matrix` without a null check.
class MatrixWalk : public test::PagesWalk
{
protected:
    void SetUp() override
    {
        PagesWalk::SetUp();
        // A skip in the base SetUp returns only from that function, so it has to be asked for here
        // before the model is touched.
        if (IsSkipped())
            return;
        auto& state = strip_state()._tree;
        // getChildWithName gives the first child of the type, so with several LFOs or envelopes in
        // the strip the first one is the source.
        lfo = VTHelpers::get_object_id_as_string (state.getChildWithName (ID::CFO_TYPE_ID));
        envelope = VTHelpers::get_object_id_as_string (state.getChildWithName (ID::ADSR_TYPE_ID));
        registry().user_action_create_modulation (lfo, cutoff_id, 0.5f, true);
        registry().user_action_create_modulation (envelope, send_id, 0.25f, true);
        ASSERT_NE (fixture.open(), nullptr);
        ASSERT_TRUE (show_page ("mod_btn", "mod_tab"));
        matrix = dynamic_cast<ModMatrixWidget*> (find ("mod_matrix"));
        ASSERT_NE (matrix, nullptr);
        // Waits for exactly two rows, so the starting patch must bring no modulation of its own;
        // the tests below count on this number.
        ASSERT_TRUE (test::run_message_loop_until ([&] { return matrix->isShowing() && matrix->_rows.size() == 2; }));
    }

    ModulationRegistry& registry() { return *model()._modulation_registry; }

    // The index into `_rows` also serves as the table's row number in cell(). It holds only until
    // the next sort, removal or undo, so look it up right before use; -1 means no such row.
    int row_of (const juce::String& destination) const
    {
        for (size_t i = 0; i < matrix->_rows.size(); ++i)
            if (matrix->_rows[i].destination_id == destination)
                return (int) i;
        return -1;
    }

    /** The component the table shows in a row's cell, or null. */
    juce::Component* cell (int column, int row) const { return matrix->_table.getCellComponent (column, row); }

    // A missing label reads as an empty string, so the waits on it time out with a message instead
    // of dereferencing null.
    juce::String selected_name() const
    {
        auto* name = dynamic_cast<TextLabel*> (find ("crt_slider_name"));
        return name != nullptr ? name->getText() : juce::String();
    }

    /** The filter's page shows, with its cutoff dial selected. */
    void expect_cutoff_shown_and_selected()
    {
        // The walk starts on the modulation tab, so seeing the filter's tab proves that the click
        // changed the page.
        EXPECT_TRUE (test::run_message_loop_until ([&] { return main_tabs()->getCurrentTabName() == "fil_tab"; }))
            << "the tab shown is " << main_tabs()->getCurrentTabName();
        EXPECT_TRUE (test::run_message_loop_until ([&] { return selected_name() == "CUTOFF"; }))
            << "the selected parameter reads \"" << selected_name() << "\"";
    }

    // The ids are the source ids the registry takes. The matrix belongs to the open editor and is
    // only borrowed here.
    juce::String lfo, envelope;
    ModMatrixWidget* matrix = nullptr;
};

TEST_F (MatrixWalk, AClickOnAColumnsHeaderSortsTheRowsAndASecondTurnsTheOrderRound)
{
    auto& header = matrix->_table.getHeader();
    // Passing true counts visible columns only, which is the index getColumnPosition expects; a
    // hidden or absent column gives -1 and stops the test.
    const int index = header.getIndexOfColumnId (ModMatrixWidget::param_column, true);
    ASSERT_GE (index, 0);
    const auto area = header.getColumnPosition (index);
    const auto order = [&] {
        juce::StringArray ids;
        for (const auto& row : matrix->_rows)
            ids.add (row.destination_id);
        return ids.joinIntoString (",");
    };
    // By the parameters' names: CUTOFF before SEND, then the other way round.
    const auto up = juce::String (cutoff_id) + "," + send_id;
    const auto down = juce::String (send_id) + "," + cutoff_id;
    click_at (header, area.getCentre().toFloat());
    EXPECT_TRUE (test::run_message_loop_until ([&] { return matrix->_sort_column == ModMatrixWidget::param_column; }));
    // Either direction is accepted for the first click; the test fixes only that the second click
    // reverses it.
    const auto first = order();
    EXPECT_TRUE (first == up || first == down) << first;
    click_at (header, area.getCentre().toFloat());
    // With two rows, "fil_AnalogFil_1_Cutoff,fx1_wet" can only turn into
    // "fx1_wet,fil_AnalogFil_1_Cutoff"; the check after the wait rules out a lost or doubled row.
    EXPECT_TRUE (test::run_message_loop_until ([&] { return order() != first; })) << order();
    EXPECT_TRUE (order() == up || order() == down) << order();
}

TEST_F (MatrixWalk, AParametersNameFindsItsDialOnItsPageAndSelectsIt)
{
    // The row is looked up by its destination, as the order in which the table first lists the two
    // is not assumed.
    const int row = row_of (cutoff_id);
    ASSERT_GE (row, 0);
    auto* name = cell (ModMatrixWidget::param_column, row);
    ASSERT_NE (name, nullptr);
    click (*name);
    expect_cutoff_shown_and_selected();
}

TEST_F (MatrixWalk, TheCrossRemovesTheModulationFromTheInstanceAndItsRowAndOneUndoBringsItBack)
{
    const int row = row_of (send_id);
    ASSERT_GE (row, 0);
    auto* cross = cell (ModMatrixWidget::remove_column, row);
    ASSERT_NE (cross, nullptr);
    click (*cross);
    EXPECT_TRUE (test::run_message_loop_until ([&] { return registry().get_modulation (envelope, send_id) == nullptr; }));
    // The registry and the table are waited for separately, since the row may go later than the
    // modulation; the size of 1 shows that one row remains.
    EXPECT_TRUE (test::run_message_loop_until ([&] { return row_of (send_id) < 0 && matrix->_rows.size() == 1; }));
    EXPECT_NE (registry().get_modulation (lfo, cutoff_id), nullptr) << "the other row's modulation went too";

    click (*find ("undo"));
    // Both have to return after the single click. The row may come back at any position, so only
    // its presence is checked.
    EXPECT_TRUE (test::run_message_loop_until ([&] { return registry().get_modulation (envelope, send_id) != nullptr && row_of (send_id) >= 0; }));
}

TEST_F (MatrixWalk, ASourceItemsMenuSelectsAParameterTheSourceModulates)
{
    auto* item = source_item (ID::CFO_TYPE_ID);
    ASSERT_NE (item, nullptr);
    auto* part = item->get_selectable_layout();
    ASSERT_NE (part, nullptr);
    click (*part, juce::ModifierKeys::rightButtonModifier);
    // The menu stays open after its texts are read, and the pick below is made in it.
    const auto items = menu_when_shown();
    ASSERT_FALSE (items.isEmpty()) << "a right-click on the item opens no menu";
    juce::String pick;
    // The entry's full wording is not fixed: it has to start with "SELECT " and name the cutoff in
    // any case, so an entry that merely mentions the cutoff is passed over.
    for (const auto& text : items)
        if (text.startsWith ("SELECT ") && text.containsIgnoreCase ("CUTOFF"))
            pick = text;
    ASSERT_TRUE (pick.isNotEmpty()) << items.joinIntoString (" | ");
    ASSERT_TRUE (pick_when_shown (pick));
    expect_cutoff_shown_and_selected();
    close_menus();
}

} // namespace product_editor_matrix_walk_test
} // namespace tlvn
