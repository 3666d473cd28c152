/*
 * Tests the modulation matrix widget in three settings: its text shorteners alone, the widget in a
 * test editor and desktop window, and the instance which the product editor builds. The fixture
 * links the registry's added and removed signals to the matrix, so a test changes modulations
 * through the registry and then reads the matrix's rows, its table cells or the undo history. Some
 * tests push rows straight into the matrix to get states which the registry would not produce.
 * Sorting and cell updates are given turns of the message loop before a test looks at their
 * result. Every test but the first needs a display and is skipped without one.
 */
#include "modulation/mod_src_provider.h"
#include "modulation/modulation_registry.h"
#include "support/bound_widgets.h"
#include "support/desktop_window.h"
#include "support/editor_fixture.h"
#include "support/log_capture.h"
#include "support/test_environment.h"
#include "support/undo_buttons.h"
#include "widgets/labeled_slider.h"
#include "widgets/modulation_editors/atv_slider.h"
#include "widgets/modulation_editors/mod_matrix_widget.h"
#include "widgets/modulation_editors/mod_src_exp_item_widget.h"
#include "widgets/text_label.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace tlvn
{
namespace mod_matrix_widget_test
{

TEST (ModMatrixTexts, SourcesAndSectionsAreShortenedOnlyWhereTheyMatch)
{
    // The word is replaced only in a name that begins with it, in capitals: "MY EXP 1" stays whole
    // and so does "exp 1". In "EXP EXP" the second occurrence is shortened too, which gives "E E".
    struct Case
    {
        const char* name;
        const char* shown;
    };
    const Case sources[] = { { "EXP 2", "E 2" }, { "MACRO 1", "M 1" }, { "LFO 1", "LFO 1" },
                             { "MY EXP 1", "MY EXP 1" }, { "EXP EXP", "E E" }, { "exp 1", "exp 1" } };
    for (const auto& c : sources)
        EXPECT_EQ (ModMatrixWidget::source_text (c.name), c.shown) << c.name;

    // Only a single digit at the end is dropped. "OSC1" becomes "OSC", but "OSC12" keeps both
    // digits and must not turn into "OSC1".
    const Case sections[] = { { "ROZO1", "ROZO" }, { "OSC1", "OSC" }, { "FX1", "FX" }, { "OSC12", "OSC12" },
                              { "FIL", "FIL" }, { "", "" } };
    for (const auto& c : sections)
        EXPECT_EQ (ModMatrixWidget::section_text (c.name), c.shown) << c.name;
}

/** A matrix in the kit's test editor of a real instance, filled the way the modulation page
    fills it: a row for every modulation the registry announces, a row less for every one it
    takes away. */
class ModMatrixWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip or a failed assertion here leaves only SetUp. GoogleTest then omits the test body
        // but still calls TearDown, which therefore has to cope with a half-built fixture.
        if (! test::has_display())
            GTEST_SKIP() << "no display";
        ASSERT_NE (fixture.open(), nullptr);
        ui = fixture.ui();

        const auto list = model()._mod_src_provider->get_newest_list();
        // The tests tell two modulations of one destination apart by their sources, so they need
        // two different ones.
        ASSERT_GE (list->size(), 2);
        source_a = list->getReference (0);
        source_b = list->getReference (1);

        matrix = std::make_unique<ModMatrixWidget> (ui);
        // The matrix learns of modulations through these two connections alone, so they must exist
        // before a test creates its first one. Both are registered under the owner, which lets
        // TearDown cut them together.
        registry()._on_modulation_added.connect (&owner, [this] (juce::String s, juce::String d) {
            matrix->add_modulation (entry (s, d));
        });
        registry()._on_modulation_removed.connect (&owner, [this] (juce::String s, juce::String d) {
            matrix->remove_modulation (s, d);
        });
        window = std::make_unique<test::DesktopWindow> (juce::Rectangle<int> { 100, 100, 600, 480 });
        window->add (*matrix, { 0, 0, 600, 480 });

        auto& state = *model()._state;
        // The history is cleared last, once the undo mode has ended and the flag is set, so that a
        // test finds only its own steps in it.
        ASSERT_TRUE (test::run_message_loop_until ([&] { return ! state._undo_redo_mode; }));
        state.set_has_unsaved_changes (true);
        undo().clearUndoHistory();
    }

    void TearDown() override
    {
        // The connections go first because their callbacks use the matrix, which is destroyed
        // below. The window is null when SetUp stopped early; otherwise it lets go of its children
        // before the matrix is deleted.
        owner.unlink_from_all();
        if (window != nullptr)
            window->window.removeAllChildren();
        matrix.reset();
    }

    Model& model() { return *fixture.instance.processor->_model; }
    ModulationRegistry& registry() { return *model()._modulation_registry; }
    TlvnUndoManager& undo() { return *fixture.instance.processor->_undo_manager; }

    ModulationRegistry::ModMatEntry entry (const juce::String& s, const juce::String& d)
    {
        // The name shown for a source comes from the provider. If the provider finds no such
        // source, the id itself serves as the name.
        const auto source = model()._mod_src_provider->find_mod_src (s);
        return { s, d, source != nullptr ? source->get_source_name() : s, model()._param_registry->get_param (d) };
    }

    void modulate (const std::shared_ptr<IModSrc>& source, const juce::String& destination, float depth)
    {
        // This does not touch the matrix. The row appears because the registry announces the new
        // modulation to the callback connected in SetUp.
        registry().user_action_create_modulation (source->_object_id, destination, depth, true);
    }

    /** The rows' destination ids, in order. */
    juce::StringArray destinations() const
    {
        // Destination ids alone may repeat, as two sources can modulate one parameter; a row is
        // identified by source and destination together.
        juce::StringArray ids;
        for (const auto& e : matrix->_rows)
            ids.add (e.destination_id);
        return ids;
    }

    /** A click on a column's header as the table reports it: the order changes on a later turn
        of the message loop. */
    void sort_by (int column, bool forwards)
    {
        // JUCE reports a changed sort order asynchronously, hence the wait. Both fields are
        // awaited because turning the direction of the same column leaves the column as it was: a
        // test of the column alone would pass at once, before the rows had moved.
        matrix->_table.getHeader().setSortColumnId (column, forwards);
        EXPECT_TRUE (test::run_message_loop_until (
            [&] { return matrix->_sort_column == column && matrix->_sort_forwards == forwards; }));
    }

    template <typename T>
    T* cell (int row, int column)
    {
        // The table takes the column first and the row second. It gives null for a row that is not
        // on screen, and the cast gives null for a cell of another type, so callers assert the
        // result before using it.
        return dynamic_cast<T*> (matrix->_table.getCellComponent (column, row));
    }

    // Members are destroyed in reverse order, so the fixture, declared first, outlives the window,
    // the matrix and the sources that belong to its editor and instance.
    test::EditorFixture fixture { test::EditorKind::kit };
    PluginUi* ui = nullptr;
    std::shared_ptr<IModSrc> source_a, source_b;
    std::unique_ptr<ModMatrixWidget> matrix;
    std::unique_ptr<test::DesktopWindow> window;
    test::ConnectionOwner owner;
};

TEST_F (ModMatrixWindow, RowsFollowTheRegistryAndKeepTheChosenOrder)
{
    // The depths are chosen so that the order of arrival, 0.5, -0.8, 0.1, -0.2, differs from the
    // order by depth in both directions.
    modulate (source_a, "master_gain", 0.5f);
    modulate (source_b, "master_gain", -0.8f);
    modulate (source_a, "fx1_wet", 0.1f);
    modulate (source_b, "osc1_gain", -0.2f);

    // Unsorted: the order of their coming; the same pair again stays one row.
    EXPECT_EQ (destinations(), juce::StringArray ("master_gain", "master_gain", "fx1_wet", "osc1_gain"));
    matrix->add_modulation (entry (source_a->_object_id, "fx1_wet"));
    EXPECT_EQ (matrix->getNumRows(), 4);
    EXPECT_EQ (matrix->_table.getNumRows(), 4);

    // DEPTH from the most negative; again the other way.
    sort_by (ModMatrixWidget::depth_column, true);
    EXPECT_EQ (matrix->_sort_column, ModMatrixWidget::depth_column);
    // The depth is not stored in the row. It is looked up in the registry by the row's pair of
    // ids, so the check covers the order of the rows and not what the cells display.
    juce::Array<float> depths;
    for (const auto& e : matrix->_rows)
        depths.add (registry().get_modulation (e.source_id, e.destination_id)->depth->get_ranged_value());
    EXPECT_EQ (depths, juce::Array<float> ({ -0.8f, -0.2f, 0.1f, 0.5f }));
    sort_by (ModMatrixWidget::depth_column, false);
    // Backwards, the largest depth comes first: 0.5, the modulation of master_gain by the first
    // source.
    EXPECT_EQ (registry().get_modulation (matrix->_rows[0].source_id, matrix->_rows[0].destination_id)->depth->get_ranged_value(), 0.5f);

    // Sorted by MODULE, a removal and an addition keep the order.
    sort_by (ModMatrixWidget::module_column, true);
    // Compares each row with the one before it. Equal module texts pass, since only a negative
    // comparison counts as disorder. It reads the destination of every row, so it must not be used
    // while a row without a parameter is listed.
    const auto modules_sorted = [this] {
        for (size_t i = 1; i < matrix->_rows.size(); ++i)
            if (matrix->_rows[i].destination->description.extra_text.compare (matrix->_rows[i - 1].destination->description.extra_text) < 0)
                return false;
        return true;
    };
    EXPECT_TRUE (modules_sorted());
    // The first source still modulates master_gain, so the removal has to match both ids: four
    // rows become three, not two.
    registry().user_action_remove_modulation (source_b->_object_id, "master_gain");
    EXPECT_EQ (matrix->getNumRows(), 3);
    EXPECT_TRUE (modules_sorted());
    modulate (source_b, "fx1_wet", 0.3f);
    EXPECT_EQ (matrix->getNumRows(), 4);
    EXPECT_TRUE (modules_sorted());

    // A pair the matrix does not list is only logged.
    TheLog::log_static_msg ("matrix test: a pair nobody listed");
    const test::LogCapture log;
    matrix->remove_modulation ("nobody", "nothing");
    EXPECT_EQ (matrix->getNumRows(), 4);
    EXPECT_TRUE (log.texts().contains ("Cant remove modulation from mod-matrix as it does not exist: src=nobody dest=nothing"))
        << log.texts().joinIntoString ("\n");
}

TEST_F (ModMatrixWindow, RowsHeaderAndFontAreSharesOfTheHeight)
{
    // At a height of 480 a row takes a twelfth, 40, and the header an eighth, 60. The font is 0.8
    // of a row, 32.
    EXPECT_EQ (matrix->_table.getRowHeight(), 40);
    EXPECT_EQ (matrix->_table.getHeader().getHeight(), 60);
    EXPECT_FLOAT_EQ (matrix->font_height(), 32.0f);

    auto& header = matrix->_table.getHeader();
    juce::StringArray order;
    // Passing true restricts both the count and the index to visible columns, so the names come
    // out from left to right as the user sees them.
    for (int i = 0; i < header.getNumColumns (true); ++i)
        order.add (header.getColumnName (header.getColumnIdOfIndex (i, true)));
    EXPECT_EQ (order, juce::StringArray ("REMOVE", "MOD SRC", "DEPTH", "PARAM", "SECTION", "MODULE"));
    // Column widths are parts of 46, cut to whole pixels by integer division: 4200 / 46 gives 91
    // and 7200 / 46 gives 156.
    EXPECT_EQ (header.getColumnWidth (ModMatrixWidget::mod_src_column), 600 * 7 / 46);
    EXPECT_EQ (header.getColumnWidth (ModMatrixWidget::module_column), 600 * 12 / 46);

    // Keys from the script: more lines make smaller rows; a tiny matrix keeps a legible font.
    matrix->_named_floats.set_value ("n_lines", 22.0f);
    matrix->setSize (600, 480);
    // The size is still 600 by 480, and JUCE calls resized() only when a size changes. Without
    // this explicit call the new number of lines would not reach the table.
    matrix->resized();
    EXPECT_EQ (matrix->_table.getRowHeight(), 20);
    // Twenty-two lines in 10 pixels leave less than half a pixel for each, so the expected 2.0 is
    // a lower limit and no longer a share of the height.
    matrix->setSize (600, 10);
    EXPECT_FLOAT_EQ (matrix->font_height(), 2.0f);
}

TEST_F (ModMatrixWindow, APressedRemoveButtonRemovesAtTheReleaseEvenOutsideAsOneUndoStep)
{
    modulate (source_a, "master_gain", 0.5f);
    modulate (source_b, "fx1_wet", -0.5f);
    // Creating the two modulations may have left undo steps. They are dropped so that the list
    // checked below holds the removal alone.
    undo().clearUndoHistory();
    // Gives the table time to create the cells of the new rows before one is looked up.
    test::run_message_loop_for (5);

    // The matrix is unsorted, so row 1 is the modulation that was created second, the one of
    // fx1_wet.
    auto* button = cell<MMRemoveBtn> (1, ModMatrixWidget::remove_column);
    ASSERT_NE (button, nullptr);
    EXPECT_EQ (button->_row, 1);
    const auto at = window->at (*button, button->getLocalBounds().getCentre().toFloat());
    window->move (at);
    window->press (at);
    // The press only marks the button; the removal must wait for the release.
    EXPECT_TRUE (button->_pressed);
    window->drag_to (at, at + juce::Point<float> (200.0f, 200.0f));
    // JUCE sends the release to the component that took the press, wherever the mouse is by then.
    // The removal must therefore happen although the release is 200 pixels away in both
    // directions.
    window->release (at + juce::Point<float> (200.0f, 200.0f));
    test::run_message_loop_for (5);

    EXPECT_EQ (registry().get_modulation (source_b->_object_id, "fx1_wet"), nullptr);
    EXPECT_EQ (destinations(), juce::StringArray ("master_gain"));
    EXPECT_EQ (undo().getUndoDescriptions(), juce::StringArray ("Remove Modulation for fx1_wet"));

    test::undo_as_the_buttons_do (*model()._state, undo(), true);
    test::run_message_loop_for (5);
    // Undoing makes the registry announce the modulation again, and the matrix appends it like a
    // new one. Here that is also its former place, as it was the last row.
    EXPECT_EQ (destinations(), juce::StringArray ("master_gain", "fx1_wet"));
}

TEST_F (ModMatrixWindow, ReusedCellsShowAndEditOnlyTheirOwnRow)
{
    modulate (source_a, "master_gain", 0.5f);
    modulate (source_b, "fx1_wet", -0.5f);
    test::run_message_loop_for (5);
    auto* dial = cell<ATVSlider> (0, ModMatrixWidget::depth_column);
    ASSERT_NE (dial, nullptr);
    // Compares the depth objects themselves, not their numbers: the dial has to be bound to the
    // registry's own object for an edit to reach the modulation.
    EXPECT_EQ (dial->_syncer->get_value(), registry().get_modulation (source_a->_object_id, "master_gain")->depth);

    // After a sort the dial of the first row serves the other modulation.
    sort_by (ModMatrixWidget::depth_column, true);
    test::run_message_loop_for (5);
    // The cell is fetched again because a table may reuse or replace its components when rows
    // change. With -0.5 before 0.5, row 0 now belongs to fx1_wet.
    dial = cell<ATVSlider> (0, ModMatrixWidget::depth_column);
    ASSERT_NE (dial, nullptr);
    EXPECT_EQ (dial->_dest_param_id, "fx1_wet");
    // A synchronous notification runs the listeners before the call returns, so the registry can
    // be checked right after it. The second check catches a dial that still writes to the row it
    // served before the sort.
    dial->setValue (-0.25, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (registry().get_modulation (source_b->_object_id, "fx1_wet")->depth->get_ranged_value(), -0.25f);
    EXPECT_FLOAT_EQ (registry().get_modulation (source_a->_object_id, "master_gain")->depth->get_ranged_value(), 0.5f);
    EXPECT_EQ (dial->_size_factor, 0.8f);

    // Rows without a parameter or a modulation: the reused cells let go of the previous row.
    matrix->_rows.push_back ({ "nobody", "nothing", "GHOST", nullptr });
    // The row was pushed past add_modulation, so the sorting and the table's update have to be
    // called by hand.
    matrix->sort (ModMatrixWidget::depth_column, true);
    matrix->_table.updateContent();
    test::run_message_loop_for (5);
    // The ghost has no depth to sort by, so the test looks up its place instead of assuming one.
    const int ghost_row = (int) (std::find_if (matrix->_rows.begin(), matrix->_rows.end(),
                                               [] (const auto& e) { return e.source_id == "nobody"; })
                                 - matrix->_rows.begin());
    // By JUCE's contract the method takes over the component it is given and returns the one to
    // use, which the caller then owns. That is why a bare new is passed in and the result goes
    // into a unique_ptr below.
    auto* label = dynamic_cast<ParamLabel*> (matrix->refreshComponentForCell (ghost_row, ModMatrixWidget::param_column, false,
                                                                               new ParamLabel (ui, matrix.get())));
    ASSERT_NE (label, nullptr);
    EXPECT_EQ (label->_text, "");
    EXPECT_EQ (label->_param_id, "");
    std::unique_ptr<juce::Component> label_owner (label);
    auto* reused = new ATVSlider (ui);
    // The dial is first bound to a real depth. Otherwise the null syncer expected below would
    // prove nothing, as the dial might never have had one.
    reused->sync_to (std::static_pointer_cast<FloatValue> (registry().get_modulation (source_a->_object_id, "master_gain")->depth), &undo());
    std::unique_ptr<juce::Component> dial_owner (
        matrix->refreshComponentForCell (ghost_row, ModMatrixWidget::depth_column, false, reused));
    EXPECT_EQ (reused->_syncer, nullptr);
    EXPECT_FALSE (reused->_is_enabled.get());
}

TEST_F (ModMatrixWindow, AParameterWithoutASliderGreysItsRowAndALabelClickSelectsAShownOne)
{
    // One parameter has a selectable slider in the editor.
    auto* shown = new LabeledSlider (ui, true);
    shown->sync_to (model()._param_registry->get_param ("master_gain"), &undo());
    ui->_uikit.add_initial_component ("shown_cell", shown, true);
    // Membership in this group is what lets the click at the end of the test select the slider.
    ui->_selection_groups.attach_to ("slider", shown);
    window->add (*shown, { 0, 0, 10, 10 });
    // Moved down by 20 pixels so that the matrix does not cover the slider, which takes the top
    // 10.
    matrix->setBounds (0, 20, 600, 460);

    modulate (source_a, "master_gain", 0.5f);
    modulate (source_a, "fx1_wet", 0.5f);
    test::run_message_loop_for (5);

    juce::Image image (juce::Image::ARGB, 100, 40, true);
    auto* used = cell<ParamLabel> (0, ModMatrixWidget::param_column);
    auto* unused = cell<ParamLabel> (1, ModMatrixWidget::param_column);
    ASSERT_NE (used, nullptr);
    ASSERT_NE (unused, nullptr);
    // The tooltips are read only after each label has been painted once. What lands in the image
    // does not matter.
    for (auto* label : { used, unused })
    {
        juce::Graphics g (image);
        label->paint (g);
    }
    EXPECT_EQ (used->get_tooltip(), ParamLabel::used_tooltip);
    EXPECT_EQ (unused->get_tooltip(), ParamLabel::unused_tooltip);
    EXPECT_EQ (unused->_text, model()._param_registry->get_param ("fx1_wet")->description.daw_name);
    // Unsorted, row 0 is master_gain, which has a slider in the editor, and row 1 is fx1_wet,
    // which has none.
    EXPECT_FALSE (cell<ATVSlider> (0, ModMatrixWidget::depth_column)->destination_missing());
    EXPECT_TRUE (cell<ATVSlider> (1, ModMatrixWidget::depth_column)->destination_missing());

    // Sorted both ways, the first row's dial serves each modulation in turn and shows its own
    // row's state at once.
    juce::StringArray first_row_destinations;
    for (const bool forwards : { true, false })
    {
        sort_by (ModMatrixWidget::param_column, forwards);
        test::run_message_loop_for (5);
        for (int row = 0; row < 2; ++row)
        {
            auto* dial = cell<ATVSlider> (row, ModMatrixWidget::depth_column);
            ASSERT_NE (dial, nullptr);
            // Whichever row a dial serves, its state must agree with its own destination: only
            // master_gain has a slider. A state left over from before the sort would fail here.
            EXPECT_EQ (dial->destination_missing(), dial->_dest_param_id != "master_gain") << dial->_dest_param_id;
        }
        first_row_destinations.addIfNotAlreadyThere (cell<ATVSlider> (0, ModMatrixWidget::depth_column)->_dest_param_id);
    }
    // Two different destinations prove that the first row really changed hands between the two
    // directions; otherwise the loop would have tested no reuse.
    EXPECT_EQ (first_row_destinations.size(), 2);

    // Checked before the click as well, so that the selection found afterwards can only come from
    // the click on the label.
    EXPECT_NE (shown->_the_selected.get(), shown);
    window->click (window->at (*used, used->getLocalBounds().getCentre().toFloat()));
    EXPECT_EQ (shown->_the_selected.get(), shown);
}

TEST_F (ModMatrixWindow, RowsOfEqualKeysKeepTheirPlacesWhenARowComesAndGoes)
{
    // Forty rows whose section, module and parameter texts are all empty and whose sources take
    // three names: every column but the depth sorts most of them as equals.
    for (int i = 0; i < 40; ++i)
        matrix->_rows.push_back ({ "gone", "d" + juce::String (i), "SRC " + juce::String (i % 3), nullptr });
    // The rows did not pass through add_modulation, so the table has to be told of them. Their
    // destination ids, d0 to d39, are all different, which makes any swap of two equal rows
    // visible.
    matrix->_table.updateContent();

    using C = ModMatrixWidget::ColumnIds;
    for (int column : { C::mod_src_column, C::section_column, C::module_column, C::param_column })
        for (bool forwards : { true, false })
        {
            SCOPED_TRACE (juce::String (column) + (forwards ? " up" : " down"));
            sort_by (column, forwards);
            const auto before = destinations();
            // The new row ties with the 13 rows that are also named "SRC 1", and on all keys but
            // the source with all forty. If adding or removing a row reordered equals, the list
            // would differ from the one taken before.
            matrix->add_modulation ({ "x", "extra", "SRC 1", nullptr });
            EXPECT_EQ (matrix->getNumRows(), 41);
            matrix->remove_modulation ("x", "extra");
            EXPECT_EQ (destinations(), before);
        }
}

TEST_F (ModMatrixWindow, AThousandModulationsPaintAndSortWithoutTrouble)
{
    // A thousand rows of every kind: parameters or none, modulations or none.
    for (int i = 0; i < 1000; ++i)
    {
        // Row 0 has a real source and a real parameter, row 1 neither, row 2 only the source and
        // row 3 only the parameter. The pattern repeats every six rows, and pushing directly lets
        // the same pair appear many times.
        const auto id = "p" + juce::String (i);
        matrix->_rows.push_back ({ i % 2 == 0 ? source_a->_object_id : "gone", i % 3 == 0 ? "master_gain" : id,
                                   "SRC " + juce::String (i % 7),
                                   i % 3 == 0 ? model()._param_registry->get_param ("master_gain") : nullptr });
    }
    // Its pair is listed already: no second row.
    modulate (source_a, "master_gain", 0.5f);
    matrix->_table.updateContent();

    for (int column : { 1, 2, 3, 4, 5, 6 })
        for (bool forwards : { true, false })
        {
            sort_by (column, forwards);
            juce::Image image (juce::Image::ARGB, 600, 480, true);
            juce::Graphics g (image);
            // Paints the matrix with its children into the image, without waiting for the window
            // to repaint.
            matrix->paintEntireComponent (g, true);
        }
    EXPECT_EQ (matrix->getNumRows(), 1000);
    juce::Image cell_image (juce::Image::ARGB, 100, 40, true);
    juce::Graphics g (cell_image);
    // Valid rows run from 0 to 999. The other three lie outside, just before, just after and far
    // beyond the list, and painting them must do no harm.
    for (int row : { -1, 0, 999, 1000, 5000 })
        for (int column : { 1, 2, 3 })
            matrix->paintCell (g, row, column, 100, 40, false);
}

TEST (ProductEditorModulationWindow, TheEditorRegistersTheExpressionItemsAndTheMatrix)
{
    if (! test::has_display())
        GTEST_SKIP() << "no display";
    test::EditorFixture fixture;
    ASSERT_NE (fixture.open(), nullptr);
    auto& kit = *fixture.kit();

    const char* const names[] = { "E1", "E2", "E3" };
    for (int i = 0; i < 3; ++i)
    {
        // The kit numbers these items from 1, so index 0 asks for "exp1", whose label reads "E1".
        auto* item = component_as<ModSrcExpItemWidget> (kit._try_get_as_component ("exp" + juce::String (i + 1)));
        ASSERT_NE (item, nullptr) << i;
        EXPECT_EQ (item->_kit.get_as<TextLabel> ("label")->getText(), names[i]);
        EXPECT_NE (item->get_atv(), nullptr);
    }

    auto* matrix = component_as<ModMatrixWidget> (kit._try_get_as_component ("mod_matrix"));
    ASSERT_NE (matrix, nullptr);
    // The shipped script gives the matrix more rows than the default, so the header's titles,
    // which grow with a row, fit their columns, and its texts a little less of a row.
    EXPECT_EQ (matrix->_n_lines, 16.0f);
    EXPECT_EQ (matrix->_text_h, 0.55f);
    // The instance is fresh and has no modulations, so the list starts empty.
    EXPECT_EQ (matrix->getNumRows(), 0);
}

} // namespace mod_matrix_widget_test
} // namespace tlvn
