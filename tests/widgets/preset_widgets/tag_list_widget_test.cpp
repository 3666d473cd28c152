/*
 * Clicks, refills and paints a list of text chips and checks what it keeps, reports and draws. The
 * fixture builds four chips and appends the toggle reports to a vector. click() hands the list a
 * synthetic press, chips() turns the stored labels into comparable text, and take() returns the
 * reports and empties the vector, so an expectation on it covers just what happened since the
 * previous take(). JUCE's modifier state is global and outlives a test, so the fixture resets it.
 */
#include "widgets/preset_widgets/tag_list_widget.h"

#include "support/colour_table.h"
#include "ui_kit/named_colour.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tlvn
{
namespace tag_list_widget_test
{

using Mods = juce::ModifierKeys;

/** A synthetic press on a row with the event's own buttons. */
juce::MouseEvent press_on (juce::Component& row, Mods mods)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 10.0f, 5.0f }, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &row, &row, now, { 10.0f, 5.0f }, now, 1, false);
}

/** The chips as "TEXT on" / "TEXT off". */
std::vector<std::string> chips (const TagListWidget& list)
{
    std::vector<std::string> out;
    for (const auto& label : list.labels)
        out.push_back (label.text.toStdString() + (label.selected ? " on" : " off"));
    return out;
}

/** Four chips in a list 200 wide with rows 30 high, its reports recorded. */
class TagListClicks
    : public ::testing::Test
    , public Receiver
{
protected:
    TagListClicks()
    {
        // Rows count from 0 in this order, so PAD is 0 and DEEP LOW is 3. BASS alone starts
        // selected, which lets a test see flips in both directions.
        for (auto [text, selected] : { std::pair ("PAD", false), std::pair ("BASS", true), std::pair ("LEAD", false),
                                       std::pair ("DEEP LOW", false) })
            list.append_label (text, selected);
        // Four rows of 30 take 120 of the 270 pixels, so all of them are in view and have a
        // component for getComponentForRowNumber to return.
        list.setBounds (0, 0, 200, 270);
        list._on_toggled.connect (this, [this] (int index, bool state) {
            reports.push_back (std::to_string (index) + (state ? " on" : " off"));
        });
    }

    ~TagListClicks() override
    {
        Mods::currentModifiers = {};
        // The slot writes to reports, and members are destroyed in reverse order, reports before
        // list. Cutting the link here means that no late report can reach a vector that is gone.
        unlink_from_all();
    }

    void click (int row, Mods mods = Mods::leftButtonModifier)
    {
        // The global state and the event carry the same keys here, so the outcome does not depend
        // on which of them the list reads.
        Mods::currentModifiers = mods;
        list.listBoxItemClicked (row, press_on (holder, mods));
        Mods::currentModifiers = {};
    }

    std::vector<std::string> take()
    {
        auto taken = reports;
        reports.clear();
        return taken;
    }

    /** Before the list: its colours are looked up when it is made. */
    bool colours_added = (test::add_colours ("text_on = ff20ff20\ntext_off = ff606060\n"), true);
    TagListWidget list { nullptr };
    juce::Component holder;
    std::vector<std::string> reports;
};

TEST_F (TagListClicks, EveryClickFlipsTheChipAndReportsItsNewState)
{
    const std::vector<std::string> first { "PAD off", "BASS on", "LEAD off", "DEEP LOW off" };
    ASSERT_EQ (chips (list), first);

    click (0);
    EXPECT_EQ (take(), std::vector<std::string> { "0 on" });
    click (0);
    EXPECT_EQ (take(), std::vector<std::string> { "0 off" });
    EXPECT_EQ (chips (list), first);

    // A right click or a control click flips and reports the same way; the owner decides.
    click (1, Mods::rightButtonModifier);
    click (2, Mods (Mods::leftButtonModifier | Mods::ctrlModifier));
    click (3, Mods (Mods::leftButtonModifier | Mods::shiftModifier));
    // One take() reads the three clicks, so their order counts too. BASS was on and goes off; the
    // other two go on.
    EXPECT_EQ (take(), (std::vector<std::string> { "1 off", "2 on", "3 on" }));
    EXPECT_EQ (chips (list), (std::vector<std::string> { "PAD off", "BASS off", "LEAD on", "DEEP LOW on" }));
}

TEST_F (TagListClicks, AnIndexOutsideTheChipsReportsTrueAndChangesNothing)
{
    const auto before = chips (list);
    for (int index : { -1, 4, 99 })
    {
        // Emitting the signal directly goes round the row check that a click passes through. With
        // four chips, -1 is just below the range, 4 just past it and 99 far out.
        list._on_row_clicked.emit (index);
        EXPECT_EQ (take(), std::vector<std::string> { std::to_string (index) + " on" });
    }
    EXPECT_EQ (chips (list), before);

    // Clicks on rows the list box does not have never reach the chips.
    click (4);
    EXPECT_TRUE (take().empty());
}

TEST_F (TagListClicks, AnOwnerMayRefillTheListWhileItReports)
{
    // This slot replaces the chips while the signal for row 2 is still being sent. Afterwards only
    // row 0 exists, so the list must not use the old index on its labels once it has reported.
    list._on_toggled.connect (this, [this] (int, bool) {
        list.clear_all();
        list.append_label ("NEW", true);
    });
    click (2);
    EXPECT_EQ (take(), std::vector<std::string> { "2 on" });
    EXPECT_EQ (chips (list), std::vector<std::string> { "NEW on" });
    EXPECT_EQ (list.getNumRows(), 1);
}

TEST_F (TagListClicks, ClearThenAppendShowsTheNewChipsInOrder)
{
    list.clear_all();
    EXPECT_EQ (list.getNumRows(), 0);
    EXPECT_EQ (list.list_box.getComponentForRowNumber (0), nullptr);

    list.append_label ("WARM", true);
    list.append_label ("COLD", false);
    list.append_label ("WARM", false); // the same text twice: two chips
    EXPECT_EQ (chips (list), (std::vector<std::string> { "WARM on", "COLD off", "WARM off" }));
    EXPECT_EQ (list.items, juce::StringArray ({ "WARM", "COLD", "WARM" }));

    for (int row = 0; row < 3; ++row)
    {
        auto* item = dynamic_cast<TagListItem*> (list.list_box.getComponentForRowNumber (row));
        ASSERT_NE (item, nullptr) << row;
        EXPECT_EQ (item->row, row);
        EXPECT_EQ (item->get_tooltip(), "Click to toggle selection. Right-click to 'solo' selection.");
    }
    EXPECT_EQ (list.list_box.getComponentForRowNumber (3), nullptr);
    // Row 2 is the last chip. Past it the text is empty, and an index below 0 counts as not
    // selected.
    EXPECT_EQ (list.label_text (2), "WARM");
    EXPECT_EQ (list.label_text (3), "");
    EXPECT_FALSE (list.is_selected (-1));
}

TEST_F (TagListClicks, AllChipsSetAtOnceShowWhatClearAndAppendShowAndNewStatesKeepTheRows)
{
    using Chip = TagListWidget::LabelInfo;
    list.set_labels (juce::Array<Chip> { Chip { "WARM", true }, Chip { "COLD", false }, Chip { "WARM", false } });
    EXPECT_EQ (chips (list), (std::vector<std::string> { "WARM on", "COLD off", "WARM off" }));
    EXPECT_EQ (list.items, juce::StringArray ({ "WARM", "COLD", "WARM" }));
    EXPECT_EQ (list.getNumRows(), 3);
    // Kept for comparison below: the address of the row component tells whether a change of state
    // reuses the row or builds a new one.
    auto* first = list.list_box.getComponentForRowNumber (0);
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (list.list_box.getComponentForRowNumber (3), nullptr);

    // The same texts in other states: the chips show them on the rows they had.
    list.set_labels (juce::Array<Chip> { Chip { "WARM", false }, Chip { "COLD", true }, Chip { "WARM", false } });
    EXPECT_EQ (chips (list), (std::vector<std::string> { "WARM off", "COLD on", "WARM off" }));
    EXPECT_EQ (list.list_box.getComponentForRowNumber (0), first);

    list.set_labels ({});
    EXPECT_EQ (list.getNumRows(), 0);
    EXPECT_TRUE (list.labels.isEmpty());
}

TEST_F (TagListClicks, RefreshDeletesOutsideTheChipsReusesItemsAndMakesTheRest)
{
    // A component that is not a TagListItem and reports its own deletion. The flag is a reference,
    // so it must outlive the component.
    struct Foreign : juce::Component
    {
        explicit Foreign (bool& gone_flag) : gone (gone_flag) {}
        ~Foreign() override { gone = true; }
        bool& gone;
    };

    for (int row : { -1, 4 })
    {
        bool gone = false;
        // The call takes over the component passed in. For a row without a chip it has to delete
        // it and return null, or the component would leak.
        EXPECT_EQ (list.refreshComponentForRow (row, false, new Foreign (gone)), nullptr) << row;
        EXPECT_TRUE (gone) << row;
    }

    // With no component to reuse the list makes one, and the caller owns it, hence the unique_ptr.
    std::unique_ptr<juce::Component> made (list.refreshComponentForRow (3, false, nullptr));
    auto* item = dynamic_cast<TagListItem*> (made.get());
    ASSERT_NE (item, nullptr);
    EXPECT_EQ (item->row, 3);
    EXPECT_EQ (item->get_tooltip(), TagListItem::tooltip);
    // Handing the item back for another row returns the same object with its row changed from 3 to
    // 0, so made still owns it.
    EXPECT_EQ (list.refreshComponentForRow (0, false, made.get()), made.get());
    EXPECT_EQ (item->row, 0);
}

TEST_F (TagListClicks, ChipsAreDrawnInTheColourOfTheirState)
{
    const auto on = ColourRegistry::the_registry()._get_clr ("text_on");
    const auto off = ColourRegistry::the_registry()._get_clr ("text_off");
    // Counts exact matches only. Blended pixels at the edges of the text match neither colour, so
    // the checks below ask for some pixels of one colour and none of the other.
    const auto count = [] (const juce::Image& image, juce::Colour colour) {
        int n = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                n += image.getPixelAt (x, y) == colour ? 1 : 0;
        return n;
    };

    for (int row : { 0, 1 })
    {
        auto* item = dynamic_cast<TagListItem*> (list.list_box.getComponentForRowNumber (row));
        ASSERT_NE (item, nullptr);
        juce::Image image (juce::Image::ARGB, item->getWidth(), item->getHeight(), true);
        {
            juce::Graphics g (image);
            item->paint (g);
        }
        const bool selected = row == 1;
        EXPECT_GT (count (image, selected ? on : off), 0) << row;
        EXPECT_EQ (count (image, selected ? off : on), 0) << row;
    }
}

TEST (TagListItem, TextMarginIsThreePercentFromThreePixelsElseTwo)
{
    // At 99 wide three percent is 2.97, still below three pixels, so the margin is 2. At 100 it
    // reaches 3, and 200 gives 6.
    const std::pair<int, int> cases[] { { 0, 2 }, { 50, 2 }, { 99, 2 }, { 100, 3 }, { 200, 6 }, { 1000, 30 } };
    for (const auto& [w, margin] : cases)
        EXPECT_EQ (TagListItem::margin_for (w), margin) << w;
}

} // namespace tag_list_widget_test
} // namespace tlvn
