#include "widgets/preset_widgets/preset_list_widget.h"

#include "core/the_vst.h"
#include "presets/preset_collection.h"
#include "support/colour_table.h"
#include "ui_kit/named_colour.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tlvn
{
namespace preset_list_widget_test
{

using Mods = juce::ModifierKeys;

/** Colours of their own for every name the list draws with, set before a list is built (its
    stars take their colours then). */
void use_test_colours()
{
    test::add_colours ("fav_icon = ff10e020\n"
                       "fav_icon_off = ff808080\n"
                       "hcm_fav_icon = ffff00ff\n"
                       "text_on = ffe0e0e0\n"
                       "text_selected = ff2080ff\n"
                       "tutorial_clr = ffffc000\n"
                       "lb_hoover_clr = ff00ffff\n");
}

juce::Colour named (const char* name)
{
    return ColourRegistry::the_registry()._get_clr (name);
}

PresetInfo preset (const juce::String& pack, const juce::String& subfolder, const juce::String& name,
                   const juce::File& file, const juce::String& author, const juce::String& path = {})
{
    PresetInfo::Info info;
    info.pack = pack;
    info.subfolder = subfolder;
    info.name = name;
    info.file = file;
    info.author = author;
    info.universal_path = path;
    return PresetInfo (info);
}

/** A synthetic press on a row, at `x` in the row, with the event's own buttons. */
juce::MouseEvent press_on (juce::Component& row, float x, Mods mods)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { x, 5.0f }, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &row, &row, now, { x, 5.0f }, now, 1, false);
}

/** The list's three reports, each as its kind, the preset's name and the row. */
struct Reports : Receiver
{
    explicit Reports (PresetListWidget& list)
    {
        record (list._on_preset_clicked, "preset");
        record (list._on_fav_clicked, "fav");
        record (list._on_context_requested, "context");
    }
    ~Reports() override { unlink_from_all(); }

    void record (Signal<PresetInfo, int>& signal, const std::string& kind)
    {
        signal.connect (this, [this, kind] (PresetInfo info, int row) {
            events.push_back (kind + " " + info.name().toStdString() + " " + std::to_string (row));
        });
    }

    std::vector<std::string> take()
    {
        auto taken = events;
        events.clear();
        return taken;
    }

    std::vector<std::string> events;
};

/** The pixel at the middle of the star of `row`, painted by the row's own item. */
juce::Colour star_centre (PresetListWidget& list, int row)
{
    auto* item = dynamic_cast<PresetListItem*> (list.list_box.getComponentForRowNumber (row));
    if (item == nullptr)
        return juce::Colours::transparentBlack;
    juce::Image image (juce::Image::ARGB, item->getWidth(), item->getHeight(), true);
    {
        juce::Graphics g (image);
        item->paint (g);
    }
    const auto star = PresetRowGeometry::of (item->getWidth(), item->getHeight(), list._fav_w).star;
    return image.getPixelAt (star.getCentreX(), star.getCentreY());
}

TEST (PresetListGeometry, StarAndTextFollowTheRowAndTheStarColumnWidth)
{
    struct Case
    {
        int w, h;
        float fav_w;
        int column, side;
        juce::Rectangle<int> star, text;
    };
    const Case cases[] {
        { 250, 30, 0.1f, 25, 24, { 0, 3, 24, 24 }, { 31, 0, 225, 30 } },
        // Twice the column: the star moves right by half the growth, the text by all of it.
        { 250, 30, 0.2f, 50, 24, { 13, 3, 24, 24 }, { 56, 0, 200, 30 } },
        // A star wider than its column starts left of the row (division toward zero); a text
        // margin under 3 pixels becomes 2.
        { 100, 30, 0.1f, 10, 24, { -7, 3, 24, 24 }, { 12, 0, 90, 30 } },
        { 100, 10, 0.5f, 50, 8, { 21, 1, 8, 8 }, { 52, 0, 50, 10 } },
        { 200, 20, 0.0f, 0, 16, { -8, 2, 16, 16 }, { 6, 0, 200, 20 } },
        { 0, 0, 0.1f, 0, 0, { 0, 0, 0, 0 }, { 2, 0, 0, 0 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.w << " x " << c.h << ", fav_w " << c.fav_w);
        const auto g = PresetRowGeometry::of (c.w, c.h, c.fav_w);
        EXPECT_EQ (g.column, c.column);
        EXPECT_EQ (g.side, c.side);
        EXPECT_EQ (g.star, c.star);
        EXPECT_EQ (g.text, c.text);
        EXPECT_EQ (g.star_edge(), c.star.getRight());
    }
}

TEST (PresetListTooltip, PackFolderNameExtensionAndAuthor)
{
    const auto folder = TheVST::get_user_presets_dir();
    const std::pair<PresetInfo, const char*> cases[] {
        { preset ("USER", "KEYS", "WARM PAD", folder.getChildFile ("Keys/Warm pad.gravok"), "A"),
          "USER - KEYS:   WARM PAD.gravok (by A)" },
        { preset ("FACTORY", PresetInfo::no_subdirs, "NAME", folder.getChildFile ("Name.gravok"), ""),
          "FACTORY:   NAME.gravok" },
        // The extension as the file has it.
        { preset ("DEEP", PresetInfo::no_subdirs, "BASS", folder.getChildFile ("Bass.GRAVOK"), "B C"),
          "DEEP:   BASS.GRAVOK (by B C)" },
        // A row without a record: every field empty, the separators stay.
        { PresetInfo(), " - :   " },
    };
    for (const auto& [info, expected] : cases)
        EXPECT_EQ (PresetListItem::tooltip_for (info), expected);
}

/** Three presets in a list 250 wide with rows 30 high (eight rows and one). */
class PresetListClicks : public ::testing::Test
{
protected:
    PresetListClicks()
    {
        list.set_presets ({ preset ("USER", "KEYS", "WARM PAD", {}, "A"), preset ("USER", "KEYS", "COLD PAD", {}, ""),
                            preset ("FACTORY", PresetInfo::no_subdirs, "BASS", {}, "") });
        list.setBounds (0, 0, 250, 270);
    }

    ~PresetListClicks() override { Mods::currentModifiers = {}; }

    void click (int row, float x, Mods mods)
    {
        Mods::currentModifiers = mods;
        list.listBoxItemClicked (row, press_on (holder, x, mods));
        Mods::currentModifiers = {};
    }

    /** Before the list: its colours are looked up when it is made. */
    bool colours_added = (use_test_colours(), true);
    PresetListWidget list { nullptr, nullptr };
    juce::Component holder;
    Reports reports { list };
};

TEST_F (PresetListClicks, RowsGetItemsThatAreReusedForOtherRows)
{
    auto* first = dynamic_cast<PresetListItem*> (list.list_box.getComponentForRowNumber (0));
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first->getWidth(), 250);
    EXPECT_EQ (first->getHeight(), 30);
    EXPECT_EQ (first->get_tooltip(), "USER - KEYS:   WARM PAD (by A)");

    // New contents: the item on screen shows the new preset of its row.
    list.set_presets ({ preset ("FACTORY", PresetInfo::no_subdirs, "LEAD", {}, "Z"),
                        preset ("USER", "KEYS", "COLD PAD", {}, "") });
    EXPECT_EQ (list.list_box.getComponentForRowNumber (0), first);
    EXPECT_EQ (first->row, 0);
    EXPECT_EQ (first->get_tooltip(), "FACTORY:   LEAD (by Z)");
    EXPECT_EQ (list.list_box.getComponentForRowNumber (2), nullptr);
}

TEST_F (PresetListClicks, PaintingTheListDrawsEveryRowsName)
{
    juce::Image frame (juce::Image::ARGB, 250, 270, true);
    {
        juce::Graphics g (frame);
        list.paintEntireComponent (g, true);
    }
    // Each of the three rows holds lit pixels right of its star, the rows below none.
    for (int row = 0; row < 5; ++row)
    {
        int lit = 0;
        for (int y = row * 30; y < row * 30 + 30; ++y)
            for (int x = 31; x < 120; ++x)
                lit += frame.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
        if (row < 3)
            EXPECT_GT (lit, 20) << row;
        else
            EXPECT_EQ (lit, 0) << row;
    }
}

TEST_F (PresetListClicks, RefreshDeletesOutsideTheRowsReusesItsOwnAndMakesTheRest)
{
    struct Foreign : juce::Component
    {
        explicit Foreign (bool& gone_flag) : gone (gone_flag) {}
        ~Foreign() override { gone = true; }
        bool& gone;
    };

    for (int row : { -1, 3, 1000 })
    {
        bool gone = false;
        EXPECT_EQ (list.refreshComponentForRow (row, false, new Foreign (gone)), nullptr) << row;
        EXPECT_TRUE (gone) << row;
        EXPECT_EQ (list.refreshComponentForRow (row, false, nullptr), nullptr) << row;
    }

    std::unique_ptr<juce::Component> made (list.refreshComponentForRow (1, false, nullptr));
    auto* item = dynamic_cast<PresetListItem*> (made.get());
    ASSERT_NE (item, nullptr);
    EXPECT_EQ (item->row, 1);
    EXPECT_EQ (item->get_tooltip(), "USER - KEYS:   COLD PAD");

    EXPECT_EQ (list.refreshComponentForRow (2, true, made.get()), made.get());
    EXPECT_EQ (item->row, 2);
    EXPECT_EQ (item->get_tooltip(), "FACTORY:   BASS");

    // Not one of ours: dropped, and an item of the list takes its place.
    bool gone = false;
    std::unique_ptr<juce::Component> replaced (list.refreshComponentForRow (0, false, new Foreign (gone)));
    EXPECT_TRUE (gone);
    ASSERT_NE (dynamic_cast<PresetListItem*> (replaced.get()), nullptr);

    // Out of range again: the item goes.
    EXPECT_EQ (list.refreshComponentForRow (5, false, made.release()), nullptr);
}

TEST_F (PresetListClicks, LeftOfTheStarsRightEdgeIsAFavouriteClickFromItOnTheName)
{
    struct Case
    {
        float fav_w;
        int row;
        float x;
        Mods mods;
        std::vector<std::string> expected;
    };
    const Mods left = Mods::leftButtonModifier;
    const Case cases[] {
        // Star edge at 24 with a tenth of the width.
        { 0.1f, 0, 23.0f, left, { "fav WARM PAD 0" } },
        { 0.1f, 0, 24.0f, left, { "preset WARM PAD 0" } },
        { 0.1f, 2, 23.4f, left, { "fav BASS 2" } }, // rounded to 23
        { 0.1f, 2, 23.6f, left, { "preset BASS 2" } }, // rounded to 24
        { 0.1f, 1, 0.0f, left, { "fav COLD PAD 1" } },
        { 0.1f, 1, 240.0f, left, { "preset COLD PAD 1" } },
        // A popup press anywhere asks for the menu.
        { 0.1f, 1, 5.0f, Mods::rightButtonModifier, { "context COLD PAD 1" } },
        { 0.1f, 0, 100.0f, Mods (Mods::leftButtonModifier | Mods::ctrlModifier), { "context WARM PAD 0" } },
        // Twice the column: the edge moves to 37.
        { 0.2f, 0, 24.0f, left, { "fav WARM PAD 0" } },
        { 0.2f, 0, 36.0f, left, { "fav WARM PAD 0" } },
        { 0.2f, 0, 37.0f, left, { "preset WARM PAD 0" } },
        // Rows that do not exist.
        { 0.1f, 3, 5.0f, left, {} },
        { 0.1f, -1, 50.0f, Mods::rightButtonModifier, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "fav_w " << c.fav_w << ", row " << c.row << ", x " << c.x);
        ASSERT_TRUE (list._named_floats.set_value ("fav_w", c.fav_w) || list._fav_w == c.fav_w);
        click (c.row, c.x, c.mods);
        EXPECT_EQ (reports.take(), c.expected);
    }
}

TEST_F (PresetListClicks, ARowWithoutItsItemOnScreenReportsNoPlainClick)
{
    juce::Array<PresetInfo> many;
    for (int i = 0; i < 100; ++i)
        many.add (preset ("USER", PresetInfo::no_subdirs, "P" + juce::String (i), {}, ""));
    list.set_presets (many);

    ASSERT_EQ (list.list_box.getComponentForRowNumber (60), nullptr);
    click (60, 100.0f, Mods::leftButtonModifier);
    EXPECT_TRUE (reports.take().empty());

    // The menu needs no item.
    click (60, 100.0f, Mods::rightButtonModifier);
    EXPECT_EQ (reports.take(), std::vector<std::string> { "context P60 60" });
}

/** Presets whose universal paths the favourites may list. */
class PresetListStars : public ::testing::Test
{
protected:
    void SetUp() override
    {
        use_test_colours();
        collection_file.getParentDirectory().createDirectory();
        set_entries ({ "USER:A.gravok", "PACKS:Deep:B.gravok" });
    }

    void TearDown() override
    {
        ColourRegistry::the_registry().set_high_contrast_mode (false);
        collection_file.deleteFile();
    }

    void set_entries (const juce::StringArray& entries)
    {
        collection_file.replaceWithText (PresetCollection::to_text (entries));
        favourites->reload();
    }

    std::unique_ptr<PresetListWidget> make_list()
    {
        auto list = std::make_unique<PresetListWidget> (nullptr, favourites);
        list->set_presets ({ preset ("USER", PresetInfo::no_subdirs, "A", {}, "", "USER:A.gravok"),
                             preset ("USER", PresetInfo::no_subdirs, "C", {}, "", "USER:C.gravok"),
                             // Entries are compared as they are written.
                             preset ("USER", PresetInfo::no_subdirs, "A", {}, "", "user:a.gravok"),
                             preset ("PACKS", PresetInfo::no_subdirs, "B", {}, "", "PACKS:Deep:B.gravok") });
        list->setBounds (0, 0, 250, 270);
        return list;
    }

    juce::File collection_file = TheVST::get_plugin_user_dir().getChildFile ("Collections/FAVED.txt");
    std::shared_ptr<PresetCollection> favourites = std::make_shared<PresetCollection> ("FAVED", collection_file);
};

TEST_F (PresetListStars, TheStarIsOnExactlyForListedPathsAndFollowsTheEntries)
{
    auto list = make_list();
    const auto on = named ("fav_icon");

    const bool expected[] { true, false, false, true };
    for (int row = 0; row < 4; ++row)
    {
        EXPECT_EQ (list->is_favourite (row), expected[row]) << row;
        // The off star is an outline: nothing at its middle.
        EXPECT_EQ (star_centre (*list, row), expected[row] ? on : juce::Colours::transparentBlack) << row;
    }
    for (int row : { -1, 4 })
        EXPECT_FALSE (list->is_favourite (row)) << row;

    // The page toggled membership: the entries in memory change, the stars follow.
    set_entries ({ "USER:C.gravok" });
    EXPECT_FALSE (list->is_favourite (0));
    EXPECT_TRUE (list->is_favourite (1));
    EXPECT_EQ (star_centre (*list, 1), on);
    EXPECT_EQ (star_centre (*list, 0), juce::Colours::transparentBlack);

    // The file alone changing does nothing until the collection reads it.
    collection_file.replaceWithText ("USER:A.gravok");
    EXPECT_FALSE (list->is_favourite (0));

    // Without a collection no star is on.
    PresetListWidget bare (nullptr, nullptr);
    bare.set_presets ({ preset ("USER", PresetInfo::no_subdirs, "A", {}, "", "USER:A.gravok") });
    EXPECT_FALSE (bare.is_favourite (0));
}

TEST_F (PresetListStars, StarsTakeTheHighContrastColourOfTheMomentTheListIsMade)
{
    ColourRegistry::the_registry().set_high_contrast_mode (true);
    auto contrast = make_list();
    ColourRegistry::the_registry().set_high_contrast_mode (false);
    auto normal = make_list();

    EXPECT_EQ (star_centre (*contrast, 0), named ("hcm_fav_icon"));
    EXPECT_EQ (star_centre (*normal, 0), named ("fav_icon"));
}

TEST (PresetListColours, OnlyTheSelectedRowOfAnExistingTutorialUsesTheTutorialColour)
{
    use_test_colours();
    const auto tutorials = TheVST::get_plugin_factory_dir().getChildFile ("TUTORIALS");
    const auto tutorial = tutorials.getChildFile ("Basics/First steps.gravok");
    tutorial.getParentDirectory().createDirectory();
    ASSERT_TRUE (tutorial.replaceWithText ("x"));
    const auto missing = tutorials.getChildFile ("Gone.gravok");
    const auto user = TheVST::get_user_presets_dir().getChildFile ("Mine.gravok");
    user.getParentDirectory().createDirectory();
    ASSERT_TRUE (user.replaceWithText ("x"));

    PresetListWidget list (nullptr, nullptr);
    list.set_presets ({ preset ("FACTORY", "BASICS", "FIRST STEPS", tutorial, ""),
                        preset ("FACTORY", PresetInfo::no_subdirs, "GONE", missing, ""),
                        preset ("USER", PresetInfo::no_subdirs, "MINE", user, "") });

    struct Case
    {
        int selected, row;
        bool hovered;
        const char* colour;
    };
    const Case cases[] {
        { 0, 0, false, "tutorial_clr" },  { 0, 0, true, "tutorial_clr" },    { -1, 0, false, "text_on" },
        { 2, 0, true, "lb_hoover_clr" },  { 1, 1, false, "text_selected" }, // a tutorial that is gone
        { 2, 2, false, "text_selected" }, { 0, 2, false, "text_on" },       { 0, 2, true, "lb_hoover_clr" },
        { 5, 5, false, "text_selected" }, // the selected row without a preset
    };
    for (const auto& c : cases)
    {
        list.selected_row = c.selected;
        EXPECT_EQ (list.text_colour (c.row, c.hovered), named (c.colour))
            << "selected " << c.selected << ", row " << c.row << ", hovered " << c.hovered;
    }

    // Painting reads no file: the tutorial found when the rows were set keeps its colour after
    // its file goes, until the rows are set again.
    list.selected_row = 0;
    ASSERT_TRUE (tutorial.deleteFile());
    EXPECT_EQ (list.text_colour (0, false), named ("tutorial_clr"));
    list.set_presets (list.presets);
    EXPECT_EQ (list.text_colour (0, false), named ("text_selected"));

    // A layout key renames the selection colour.
    ASSERT_TRUE (list._named_strings.set_value ("sel_clr", "fav_icon"));
    list.selected_row = 2;
    EXPECT_EQ (list.text_colour (2, false), named ("fav_icon"));
    EXPECT_EQ (list.text_colour (0, false), named ("text_on"));
}

} // namespace preset_list_widget_test
} // namespace tlvn
