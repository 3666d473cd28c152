/*
 * Pins down how a tabbed layout treats the pages put into it: which page is current, what a switch
 * announces and how often, which pages are its children, and that it does not own them. The
 * fixture connects one listener to four of the layout's signals, and each handler adds a line to a
 * shared record. A test adds pages with add(), acts on the layout and compares take(), which also
 * empties the record, so the next comparison sees only what came later.
 */
#include "ui_kit/tabbed_layout.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tlvn
{
namespace tabbed_layout_test
{

// juce::Component is listed first, so it is already constructed when a reference to it goes to the
// Layoutable constructor. The component name set in the constructor is the name the layout knows
// the page by.
struct Page
    : juce::Component
    , Layoutable
{
    explicit Page (const juce::String& name)
        : Layoutable (nullptr, *this, SizeHints())
    {
        setName (name);
    }
};

struct Listener : Receiver
{
    ~Listener() override { unlink_from_all(); }
};

/** A tabbed layout whose announcements are written down as "tab <index> <name>" and
    "name <text>" (the shared page name's change signal), in the order they come. */
class TabbedLayoutTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        layout = std::make_unique<TabbedLayout> (nullptr);
        layout->_name = "main_tabs";
        layout->setBounds (0, 0, 300, 200);
        layout->_on_tab_change.connect (&listener, [this] (int index, juce::String name) {
            record.push_back ("tab " + std::to_string (index) + " " + name.toStdString());
        });
        layout->_tab_name._on_change.connect (&listener, [this] (juce::String name) { record.push_back ("name " + name.toStdString()); });
        layout->_on_page_inserted.connect (&listener, [this] { record.push_back ("inserted"); });
        layout->_on_page_removed.connect (&listener, [this] { record.push_back ("removed"); });
    }

    // The returned reference stays valid when the vector grows, because only the unique_ptr moves,
    // not the page it points to.
    Page& add (const juce::String& name)
    {
        pages.push_back (std::make_unique<Page> (name));
        layout->add_child (*pages.back(), true);
        return *pages.back();
    }

    std::vector<std::string> take()
    {
        auto taken = record;
        record.clear();
        return taken;
    }

    // Declared before the layout, so the pages outlive it as their owner must make them.
    std::vector<std::unique_ptr<Page>> pages;
    Listener listener;
    std::vector<std::string> record;
    // Declared last and so destroyed first: the handlers capture the fixture, and the record and
    // the listener are still there for anything announced while the layout goes down.
    std::unique_ptr<TabbedLayout> layout;
};

using Record = std::vector<std::string>;

TEST_F (TabbedLayoutTest, TheFirstPageBecomesCurrentAndIsAnnouncedOnce)
{
    auto& first = add ("osc");
    EXPECT_EQ (take(), (Record { "tab 0 osc", "name osc" }));
    EXPECT_EQ (layout->_tab_name.get(), "osc");
    EXPECT_EQ (layout->getCurrentTabIndex(), 0);
    EXPECT_TRUE (first.isVisible());
    EXPECT_EQ (first.getParentComponent(), layout.get());
    EXPECT_EQ (first._tab_container, static_cast<Layoutable*> (layout.get()));
    EXPECT_EQ (first._parent_name, "main_tabs");
    EXPECT_TRUE (first._adopted);

    auto& second = add ("fx");
    EXPECT_EQ (take(), Record()) << "a later page changes nothing";
    // A JUCE component starts out hidden, so this page is a child of the layout but stays
    // invisible until a switch shows it.
    EXPECT_FALSE (second.isVisible()) << "a new page keeps its visibility";
    EXPECT_EQ (second.getParentComponent(), layout.get());
    EXPECT_EQ (layout->getNumTabs(), 2);
    EXPECT_EQ (layout->getTabContentComponent (1), &second);
}

TEST_F (TabbedLayoutTest, SwitchingByNameAnnouncesTwiceAndChangesTheNameOnce)
{
    auto& osc = add ("osc");
    auto& fx = add ("fx");
    take();

    layout->switch_to_page ("fx");
    // A switch by index gives the first two lines; going by name adds the last one, after the
    // shared name has changed.
    EXPECT_EQ (take(), (Record { "tab 1 fx", "name fx", "tab 1 fx" }));
    EXPECT_EQ (layout->_tab_name.get(), "fx");
    EXPECT_TRUE (fx.isVisible());
    EXPECT_FALSE (osc.isVisible());
    EXPECT_EQ (osc.getParentComponent(), nullptr) << "the page shown no longer is a child";

    layout->switch_to_page ("fx");
    layout->switch_to_page ("FX");
    layout->switch_to_page ("nowhere");
    EXPECT_EQ (take(), Record()) << "the current page, or a name no page has, changes nothing";

    layout->setCurrentTabIndex (0);
    EXPECT_EQ (take(), (Record { "tab 0 osc", "name osc" })) << "a switch by index is announced once";

    EXPECT_EQ (osc.getParentComponent(), layout.get());
    // Calling the handler directly for the tab that is already current gives the tab line alone,
    // since the shared name already holds "osc".
    layout->currentTabChanged (0, "osc");
    EXPECT_EQ (take(), Record { "tab 0 osc" }) << "the name is shared only on a change";
}

TEST_F (TabbedLayoutTest, DuplicatePageNamesSwitchToTheFirst)
{
    add ("a");
    add ("b");
    add ("a");
    // The first "a" is already current, so without this step the switch below would change
    // nothing. Index 0, not 2, then shows which of the two was chosen.
    layout->switch_to_page ("b");
    take();

    layout->switch_to_page ("a");
    EXPECT_EQ (layout->getCurrentTabIndex(), 0);
    EXPECT_EQ (take(), (Record { "tab 0 a", "name a", "tab 0 a" }));
}

TEST_F (TabbedLayoutTest, TheTabBarStaysHiddenAndThePageCoversTheLayout)
{
    auto& page = add ("osc");
    add ("fx");
    layout->setBounds (0, 0, 320, 240);

    EXPECT_EQ (layout->getTabBarDepth(), 0);
    EXPECT_EQ (page.getBounds(), juce::Rectangle<int> (0, 0, 320, 240));
    EXPECT_TRUE (layout->getTabbedButtonBar().getBounds().isEmpty());

    for (int i = 0; i < layout->getNumTabs(); ++i)
    {
        EXPECT_NE (dynamic_cast<InvisibleTabBarButton*> (layout->getTabbedButtonBar().getTabButton (i)), nullptr);
        EXPECT_EQ (layout->getTabBackgroundColour (i), juce::Colours::transparentBlack);
    }

    // Its buttons draw nothing, even at a size.
    auto* button = dynamic_cast<InvisibleTabBarButton*> (layout->getTabbedButtonBar().getTabButton (0));
    ASSERT_NE (button, nullptr);
    // The bar has no area, so the button gets a size by hand. The image below starts fully
    // transparent, so a pixel with any alpha could only come from paintButton().
    button->setBounds (0, 0, 40, 20);
    juce::Image image (juce::Image::ARGB, 40, 20, true);
    juce::Graphics g (image);
    button->paintButton (g, true, true);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0);
}

TEST_F (TabbedLayoutTest, PagesAreNotOwnedAndInsertAndRemoveAreLeftToTheirCallers)
{
    auto& osc = add ("osc");
    auto& fx = add ("fx");
    layout->switch_to_page ("fx");
    layout->switch_to_page ("osc");
    layout->setBounds (0, 0, 10, 10);

    for (const auto& line : take())
        EXPECT_TRUE (line != "inserted" && line != "removed") << line;

    layout.reset();
    EXPECT_EQ (osc.getParentComponent(), nullptr);
    EXPECT_EQ (fx.getParentComponent(), nullptr);
    EXPECT_EQ (osc.getName(), "osc") << "the pages live on";
}

TEST_F (TabbedLayoutTest, AnUnnamedChildIsNoPage)
{
    add ("osc");
    auto& unnamed = add ("");
    EXPECT_EQ (layout->getNumTabs(), 1);
    EXPECT_EQ (unnamed.getParentComponent(), layout.get());
    layout->setCurrentTabIndex (0);
    // The unnamed child is parented but has no tab, so the empty name finds nothing and tab 0
    // stays current.
    layout->switch_to_page ("");
    EXPECT_EQ (layout->getCurrentTabIndex(), 0);
}

} // namespace tabbed_layout_test
} // namespace tlvn
