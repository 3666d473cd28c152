/*
 * Checks how a drop layout opens its zone, closes it and hands the drop to its owner. A drag
 * arrives through the framework's drop-target calls and the owner's callbacks decide whether it is
 * taken. An open zone hides the children and, for files and host text, raises a flag on the
 * editor; an exit or a drop ends both. Host text is first turned into a file list and then goes
 * the same way. The host kind, mouse position and colour table are shared by the process, so the
 * fixture sets them before each test.
 */
#include "ui_kit/file_drop_layout.h"
#include "ui_kit/plugin_ui.h"

#include "support/desktop_window.h"
#include "support/log_capture.h"
#include "support/test_environment.h"
#include "support/test_plugin.h"
#include "support/virtual_display.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace tlvn
{
namespace file_drop_layout_test
{

using Host = juce::PluginHostType;

// The smallest thing a layout can hold: a component that is its own Layoutable, with default size
// hints and no kit behind it.
struct Element
    : juce::Component
    , Layoutable
{
    Element()
        : Layoutable (nullptr, *this, SizeHints())
    {
    }
};

// Gives the layouts an editor to report to. The tests look only at its file-drag flag, so a layout
// update needs no reaction.
struct TestEditor : PluginUi
{
    explicit TestEditor (test::TestProcessor& owner)
        : PluginUi (owner)
    {
    }

    void on_layout_has_been_updated() override {}
};

// These repeat values from the colour table that SetUp loads, where the zone is "green" and the
// text "shade9". Change both places together, or the pixel checks compare against the wrong
// colour.
const juce::Colour zone_clr (0xff00ff00);
const juce::Colour text_clr (0xffffffff);
const juce::Colour left_clr (0xffff0000);
const juce::Colour right_clr (0xff0000ff);
const juce::Colour idle_clr (0xff808080);

/** Equal up to antialiasing. */
bool near (juce::Colour a, juce::Colour b)
{
    // The channels are promoted to int before the subtraction, so a negative difference does not
    // wrap. A channel may differ by up to 59: 255 against 196 passes, 255 against 195 does not.
    // Alpha is not compared.
    return std::abs (a.getRed() - b.getRed()) < 60 && std::abs (a.getGreen() - b.getGreen()) < 60
        && std::abs (a.getBlue() - b.getBlue()) < 60;
}

// Elements `depth` levels deep.
juce::String nest (int depth)
{
    // A depth of 2 gives "<n><n></n></n>".
    return juce::String::repeatedString ("<n>", depth) + juce::String::repeatedString ("</n>", depth);
}

// Wraps the given markup in a root and one region. Whatever is passed in therefore starts at the
// third element level, which the depth cases further down count on.
juce::String cubase_text (const juce::String& filename_element)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<vst-xml version=\"1.0\"><region id=\"1\">" + filename_element
         + "<length>4</length></region></vst-xml>";
}

/** The colours the drop zones use, a Cubase host and a desktop mouse of the test's choosing, an
    editor for the file-drag flag, and a drop layout over a vertical layout with two children,
    the second hidden. */
class DropTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // One "name = aarrggbb" entry per line. The size passed below leaves out the terminating
        // zero, and the stream reads this array without copying it, so the array has to outlive
        // the stream.
        const char colours[] = "invisible = 00000000\ngreen = ff00ff00\nshade9 = ffffffff\nshade6 = ff808080\nleft = ffff0000\nright = ff0000ff\n";
        juce::MemoryInputStream in (colours, sizeof (colours) - 1, false);
        ColourRegistry::the_registry()._read_from_stream (in);

        // These overrides are static and replace the real host and the real mouse, so results do
        // not depend on where the tests run. TearDown has to reset them, or they would carry over
        // into other tests of the process.
        DropEnvironment::_tested_host = Host::SteinbergCubase10;
        DropEnvironment::_tested_mouse_position = juce::Point<float>();

        layout = std::make_unique<FileDropLayout<V_Layout>> (&editor, SizeHints());
        for (auto& child : children)
        {
            child = std::make_unique<Element>();
            layout->addAndMakeVisible (*child);
        }
        // One child starts hidden so that the tests can tell "show all children" from "restore
        // what was visible before".
        children[1]->setVisible (false);
        layout->setBounds (0, 0, 200, 60);
    }

    void TearDown() override
    {
        DropEnvironment::_tested_host.reset();
        DropEnvironment::_tested_mouse_position.reset();
    }

    /** Accepts lists whose first file ends in ".wav" and records drops. */
    template <typename Layout>
    void accept_wav (Layout& l)
    {
        // Only a list of exactly one file is taken, so an empty list is refused before its first
        // entry is looked at.
        l.is_interested_in_files = [] (const juce::StringArray& files) { return files.size() == 1 && files[0].endsWith (".wav"); };
        l.get_drag_text = [] (const juce::StringArray& files) { return "LOAD " + files[0]; };
    }

    bool children_visible (bool first, bool second) const
    {
        return children[0]->isVisible() == first && children[1]->isVisible() == second;
    }

    static juce::Image paint (juce::Component& c)
    {
        // The image starts out transparent and only the component's own paint is called, without
        // its children. A pixel with alpha 0 therefore means that the layout itself drew nothing
        // visible there.
        juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
        juce::Graphics g (image);
        c.paint (g);
        return image;
    }

    // The order of these members matters, since they are destroyed from the last to the first: the
    // layout goes before the children it refers to without owning them, and before the editor and
    // processor it was built on.
    test::TestProcessor processor;
    TestEditor editor { processor };
    std::unique_ptr<Element> children[2];
    std::unique_ptr<FileDropLayout<V_Layout>> layout;
    const juce::StringArray wav { "/samples/kick.wav" };
    const juce::StringArray txt { "/notes.txt" };
};

TEST_F (DropTest, ARefusedFileListChangesNothing)
{
    // Entering without an installed callback counts as a refusal, so even a list that would be
    // taken later opens nothing.
    layout->fileDragEnter (wav, 5, 5);
    EXPECT_FALSE (layout->_drag_is_over) << "no test installed: not interested";

    accept_wav (*layout);
    layout->fileDragEnter (txt, 5, 5);
    layout->filesDropped (txt, 5, 5);
    EXPECT_FALSE (layout->_drag_is_over);
    EXPECT_TRUE (children_visible (true, false));
    EXPECT_FALSE (editor._file_drag_active);
    EXPECT_EQ (paint (*layout).getPixelAt (100, 30).getAlpha(), 0) << "the idle layout's invisible background";
}

TEST_F (DropTest, AnAcceptedFileListHidesTheChildrenAndShowsTheZoneUntilItLeaves)
{
    accept_wav (*layout);
    layout->fileDragEnter (wav, 5, 5);
    EXPECT_TRUE (layout->_drag_is_over);
    EXPECT_TRUE (children_visible (false, false));
    EXPECT_TRUE (editor._file_drag_active);
    EXPECT_EQ (layout->_drag_text, "LOAD /samples/kick.wav");
    // The corner pixel shows the zone's fill, where the idle layout painted nothing visible.
    EXPECT_EQ (paint (*layout).getPixelAt (1, 1), zone_clr);

    layout->fileDragExit (wav);
    EXPECT_FALSE (layout->_drag_is_over);
    EXPECT_TRUE (children_visible (true, true)) << "every child shows again, also the one hidden before";
    EXPECT_FALSE (editor._file_drag_active);
    EXPECT_EQ (layout->_drag_text, "");
}

TEST_F (DropTest, ADropGoesToTheOwnerBeforeTheZoneCloses)
{
    accept_wav (*layout);
    layout->fileDragEnter (wav, 5, 5);
    layout->filesDropped (wav, 5, 5);
    EXPECT_FALSE (layout->_drag_is_over) << "without a handler the drop is ignored, and it still ends the drag";
    EXPECT_FALSE (editor._file_drag_active);

    layout->fileDragEnter (wav, 5, 5);
    std::vector<std::string> dropped;
    // The handler notes whether the zone is open at the moment it is called. That fixes the order:
    // the owner hears of the drop first, and the drag state is cleared afterwards.
    layout->on_files_dropped = [&] (const juce::StringArray& files) {
        dropped.push_back (files[0].toStdString() + (layout->_drag_is_over ? " while open" : " after"));
    };
    layout->filesDropped (wav, 5, 5);
    EXPECT_EQ (dropped, std::vector<std::string> { "/samples/kick.wav while open" });
    EXPECT_FALSE (layout->_drag_is_over);
    EXPECT_FALSE (editor._file_drag_active);
    EXPECT_EQ (layout->_drag_text, "");
}

/** How a drag ends, as the framework tells a drop target. */
enum class DragEnd
{
    file_exit,
    file_drop,
    text_exit,
    text_drop
};

TEST_F (DropTest, AZoneWhoseOwnerStopsTakingTheFileClosesAtTheEndOfTheDrag)
{
    File2DropLayout two (&editor, SizeHints());
    two.setBounds (0, 0, 200, 60);
    auto* single = layout.get();

    // Both layouts share one test that reads this variable by reference, so flipping it changes
    // their answer in the middle of a drag.
    bool taking = true;
    std::vector<std::string> dropped;
    const auto takes_wav = [&taking] (const juce::StringArray& files) { return taking && files.size() == 1 && files[0].endsWith (".wav"); };
    single->is_interested_in_files = takes_wav;
    two.is_interested_in_files = takes_wav;
    single->on_files_dropped = [&] (const juce::StringArray& files) { dropped.push_back (files[0].toStdString()); };
    two.on_files_dropped = [&] (const juce::StringArray& files, bool) { dropped.push_back (files[0].toStdString()); };

    const auto text = cubase_text ("<filename>/a/kick.wav</filename>");
    const std::pair<const char*, DragEnd> ends[] = {
        { "file exit", DragEnd::file_exit },
        { "file drop", DragEnd::file_drop },
        { "text exit", DragEnd::text_exit },
        { "text drop", DragEnd::text_drop },
    };
    // Runs all eight combinations, two layouts times four ways to end a drag. No handler may be
    // called in any of them, so the list of drops is never cleared between rounds.
    for (const bool second : { false, true })
        for (const auto& [what, end] : ends)
        {
            // The two layouts are different types, so they are reached through the interfaces they
            // share. These are also the calls the framework itself makes.
            juce::FileDragAndDropTarget& files_target = second ? static_cast<juce::FileDragAndDropTarget&> (two) : *single;
            juce::TextDragAndDropTarget& text_target = second ? static_cast<juce::TextDragAndDropTarget&> (two) : *single;
            const auto open = [&] { return second ? two._drag_is_over : single->_drag_is_over; };
            const auto label = std::string (second ? "two halves, " : "single, ") + what;
            const bool by_text = end == DragEnd::text_exit || end == DragEnd::text_drop;

            taking = true;
            if (by_text)
                text_target.textDragEnter (text, 5, 5);
            else
                files_target.fileDragEnter (wav, 5, 5);
            // Without an open zone at this point the checks after the end of the drag would pass
            // without having tested anything.
            ASSERT_TRUE (open()) << label;
            ASSERT_TRUE (editor._file_drag_active) << label;

            // The file stops being taken mid-drag; the framework still ends the drag it began.
            taking = false;
            switch (end)
            {
                case DragEnd::file_exit: files_target.fileDragExit (wav); break;
                case DragEnd::file_drop: files_target.filesDropped (wav, 5, 5); break;
                case DragEnd::text_exit: text_target.textDragExit (text); break;
                case DragEnd::text_drop: text_target.textDropped (text, 5, 5); break;
            }
            EXPECT_FALSE (open()) << label;
            EXPECT_FALSE (editor._file_drag_active) << label;
            EXPECT_TRUE (dropped.empty()) << label << ": a file no longer taken is not handed over";
            // Only the single layout was given children by the fixture; the one with two halves
            // has none to show again.
            if (! second)
                EXPECT_TRUE (children_visible (true, true)) << label;
        }
}

// Repeats the case of a file refused mid-drag, this time through the native window's peer. The
// framework then chooses the target and delivers the calls, so its own rules about keeping a
// target are part of the test.
TEST_F (DropTest, ThroughTheWindowADragNoLongerTakenStillEndsAtTheZone)
{
    if (! test::has_display())
        GTEST_SKIP() << "no display";
    bool taking = true;
    int handed_over = 0;
    layout->is_interested_in_files = [&taking] (const juce::StringArray& files) { return taking && files[0].endsWith (".wav"); };
    layout->on_files_dropped = [&handed_over] (const juce::StringArray&) { ++handed_over; };
    test::DesktopWindow window;
    window.add (*layout, { 0, 0, 200, 60 });
    auto* peer = window.peer();
    ASSERT_NE (peer, nullptr);

    // The framework keeps a target it found for the rest of the drag, taken or not: it moves,
    // leaves and drops there.
    for (const bool by_drop : { false, true })
    {
        taking = true;
        juce::ComponentPeer::DragInfo drag;
        drag.files = wav;
        drag.position = { 20, 20 };
        // The first move over the layout makes the framework look for a target under the pointer,
        // and the answer tells that one was found.
        EXPECT_TRUE (peer->handleDragMove (drag));
        ASSERT_TRUE (layout->_drag_is_over) << by_drop;

        taking = false;
        drag.position = { 30, 20 };
        // The result is left unchecked, because what counts is how the zone ends and not what the
        // framework answers for a file no longer taken.
        peer->handleDragMove (drag);
        if (by_drop)
            peer->handleDragDrop (drag);
        else
            peer->handleDragExit (drag);
        // The framework delivers a drop through a posted message, so the zone may still be open
        // when the call returns. Messages have to run before the state is checked.
        EXPECT_TRUE (test::run_message_loop_until ([&] { return ! layout->_drag_is_over; }, 10000)) << by_drop;
        EXPECT_FALSE (editor._file_drag_active) << by_drop;
        EXPECT_TRUE (children_visible (true, true)) << by_drop;
    }
    EXPECT_EQ (handed_over, 0);
}

TEST_F (DropTest, ItemsMirrorTheirLookOnThePartnerAndLeaveTheFileFlagAlone)
{
    FileDropLayout<H_Layout> other (&editor, SizeHints());
    // The link is set in both directions, because the test enters on one layout and leaves on the
    // other and expects both to follow each time.
    layout->partner = &other;
    other.partner = layout.get();

    const auto accept = [] (const juce::DragAndDropTarget::SourceDetails& item) { return item.description == "preset"; };
    layout->is_interested_in_item = accept;
    other.is_interested_in_item = accept;
    // Only the partner gets a prompt callback. Its text appearing there after a drag entered the
    // first layout shows that each side asks its own callback for the prompt.
    other.get_item_drag_text = [] (const juce::DragAndDropTarget::SourceDetails&) { return juce::String ("HERE"); };

    const juce::DragAndDropTarget::SourceDetails preset (juce::var ("preset"), nullptr, {});
    const juce::DragAndDropTarget::SourceDetails block (juce::var ("block"), nullptr, {});

    layout->itemDragEnter (block);
    EXPECT_FALSE (layout->_drag_is_over || other._drag_is_over);

    layout->itemDragEnter (preset);
    EXPECT_TRUE (layout->_drag_is_over && other._drag_is_over);
    EXPECT_EQ (other._drag_text, "HERE");
    EXPECT_FALSE (editor._file_drag_active);
    EXPECT_TRUE (children_visible (false, false));

    // The exit arrives at the partner although the drag entered the first layout, and it still
    // closes both zones.
    other.itemDragExit (preset);
    EXPECT_FALSE (layout->_drag_is_over || other._drag_is_over);

    std::vector<std::string> dropped;
    layout->on_item_dropped = [&] (const juce::DragAndDropTarget::SourceDetails& item) { dropped.push_back (item.description.toString().toStdString()); };
    layout->itemDragEnter (preset);
    layout->itemDropped (block);
    EXPECT_TRUE (layout->_drag_is_over) << "a refused item's drop changes nothing";
    layout->itemDropped (preset);
    EXPECT_EQ (dropped, std::vector<std::string> { "preset" });
    EXPECT_FALSE (layout->_drag_is_over || other._drag_is_over) << "the drop closes the partner's zone as well";
    EXPECT_TRUE (children_visible (true, true));
    // The partner is a local that dies at the end of this test, while the layout lives on in the
    // fixture. Clearing the link keeps the layout from holding a dangling pointer.
    layout->partner = nullptr;
}

TEST_F (DropTest, HostTextReadsTheFileNameTheSteinbergHostsPutIntoIt)
{
    // The file really exists and can be read. An empty result for the entity that points to it
    // therefore means that the entity was not followed, not that there was nothing to find.
    const auto secret = juce::File::createTempFile (".txt");
    secret.replaceWithText ("SECRET");
    const auto secret_url = "file://" + secret.getFullPathName();

    struct Case
    {
        const char* what;
        juce::String text;
        juce::String name;
    };
    // Each case pairs a text with the name expected from it, empty where none is read. The depth
    // cases count the root and the region as two levels: with the cap of 64, 62 nested elements
    // end exactly on it and are read, while 63 go one too deep and void the whole text, including
    // the valid name before them.
    const std::vector<Case> cases {
        { "the document", cubase_text ("<filename>/a/kick.wav</filename>"), "/a/kick.wav" },
        { "names in capitals", "<VST-XML><REGION><FILENAME>/a/kick.wav</FILENAME></REGION></VST-XML>", "/a/kick.wav" },
        { "blanks kept", cubase_text ("<filename>  /a/kick.wav\n</filename>"), "  /a/kick.wav\n" },
        { "escapes and mixed content", cubase_text ("<filename>/a&amp;b/<i>x</i>&#x41;.wav</filename>"), "/a&b/xA.wav" },
        { "only the first region is looked at", "<vst-xml><region/><region><filename>/b.wav</filename></region></vst-xml>", "" },
        { "a filename one level too deep", cubase_text ("<clip><filename>/a/kick.wav</filename></clip>"), "" },
        { "another document", "<project><region><filename>/a.wav</filename></region></project>", "" },
        { "no XML", "/a/kick.wav", "" },
        { "no text", "", "" },
        { "unclosed", "<vst-xml><region><filename>/a.wav", "" },
        { "a declared entity", "<!DOCTYPE vst-xml [<!ENTITY f \"/a.wav\">]><vst-xml><region><filename>&f;</filename></region></vst-xml>", "" },
        { "an outside entity", "<!DOCTYPE v [<!ENTITY f SYSTEM \"" + secret_url + "\">]><vst-xml><region><filename>&f;</filename></region></vst-xml>", "" },
        { "a text over the size cap", cubase_text ("<filename>/" + juce::String::repeatedString ("a", HostDragText::max_bytes) + ".wav</filename>"), "" },
        { "more elements than the cap", cubase_text ("<filename>/a.wav</filename>" + juce::String::repeatedString ("<e/>", HostDragText::max_elements)), "" },
        { "nested as deep as the cap", cubase_text ("<filename>/a.wav</filename>" + nest (HostDragText::max_depth - 2)), "/a.wav" },
        { "nested deeper than the cap", cubase_text ("<filename>/a.wav</filename>" + nest (HostDragText::max_depth - 1)), "" },
        { "nested 100,000 deep", cubase_text ("<filename>/a.wav</filename>" + nest (100000)), "" },
    };

    for (const auto& c : cases)
    {
        // For these hosts a text without a usable name gives a list holding one empty string, not
        // an empty list. Owners that look at the number of files see 1 here.
        EXPECT_EQ (FileDropLayout<V_Layout>::extract_filenames (c.text), juce::StringArray (c.name)) << c.what;
        EXPECT_EQ (File2DropLayout::extract_filenames (c.text), juce::StringArray (c.name)) << c.what;
    }

    DropEnvironment::_tested_host = Host::SteinbergNuendo4;
    EXPECT_EQ (FileDropLayout<H_Layout>::extract_filenames (cubase_text ("<filename>/n.wav</filename>")), juce::StringArray ("/n.wav"));
    secret.deleteFile();

    // A text out of the XML bounds is refused with a log line saying why.
    test::LogCapture log;
    // The 64 nested elements start at level 3, so the 63rd is the first beyond the cap. The text
    // before them takes 77 bytes and the 62 accepted opening tags 3 bytes each, and 77 + 186 gives
    // the byte 263 named in the log line.
    EXPECT_TRUE (HostDragText::file_name (cubase_text (nest (HostDragText::max_depth)), false).isEmpty());
    EXPECT_EQ (log.static_errors(),
               juce::StringArray ("Drag text: ignored, its elements are out of bounds (elements nested deeper than 64 at byte 263)"));
}

// With a host outside the Steinberg family the text is not parsed at all, even if it is well
// formed: the result is an empty list, unlike the single empty name that an unreadable text gives
// with Cubase.
TEST_F (DropTest, OtherHostsGiveNoNameAndTheSingleLayoutSaysSo)
{
    test::LogCapture log;
    Logging::log_static_msg ("before");
    DropEnvironment::_tested_host = Host::AbletonLive10;
    const juce::String text = "<vst-xml><region><filename>/a/kick.wav</filename></region></vst-xml>";

    EXPECT_TRUE (FileDropLayout<V_Layout>::extract_filenames (text).isEmpty());
    EXPECT_TRUE (File2DropLayout::extract_filenames (text).isEmpty());
    EXPECT_TRUE (FileDropLayout<V_Layout>::extract_filenames (juce::String::repeatedString ("x", 5000)).isEmpty());

    const auto lines = log.texts();
    // Three calls were made but only two log lines follow "before": the layout with two halves
    // stays silent about a host it does not know.
    ASSERT_EQ (lines.size(), 3) << lines.joinIntoString ("\n");
    EXPECT_EQ (lines[1], "Unknown DnD: " + text + " Ableton Live 10");
    EXPECT_TRUE (lines[2].startsWith ("Unknown DnD: xxx")) << "a long text is quoted cut";
    EXPECT_LT (lines[2].length(), 1100);

    // The owner's test hears the empty list, and nothing opens.
    std::vector<int> sizes;
    // Records how many files it is asked about and takes everything, so the test can tell an empty
    // list from a list with an empty name.
    layout->is_interested_in_files = [&] (const juce::StringArray& files) { sizes.push_back (files.size()); return true; };
    layout->textDragEnter (text, 1, 1);
    EXPECT_FALSE (sizes.empty());
    for (int n : sizes)
        EXPECT_EQ (n, 0);
    EXPECT_TRUE (layout->_drag_is_over) << "the owner decides; this one takes even nothing";
}

TEST_F (DropTest, TheTwoTargetLayoutLogsWhatItRead)
{
    test::LogCapture log;
    Logging::log_static_msg ("before");

    // At 3005 characters the name is long enough to be cut in the log, yet the extracted name has
    // to come back whole.
    const auto long_name = "/" + juce::String::repeatedString ("b", 3000) + ".wav";
    EXPECT_EQ (File2DropLayout::extract_filenames (cubase_text ("<filename>" + long_name + "</filename>")), juce::StringArray (long_name));
    EXPECT_EQ (File2DropLayout::extract_filenames ("<other/>"), juce::StringArray (""));

    // The document is written back as the framework writes XML, over several lines.
    const auto added = log.new_lines().joinIntoString ("\n");
    const auto read = added.fromFirstOccurrenceOf ("xml->toString()=", false, false);
    EXPECT_TRUE (read.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")) << added;
    EXPECT_TRUE (added.contains ("fn->getAllSubText()=/bbbb")) << added;
    EXPECT_TRUE (added.fromLastOccurrenceOf ("xml->toString()=", false, false).contains ("<other/>")) << added;
    // Allows two quotes at the cap, the document and the name, plus 400 characters for the labels
    // and the short second document.
    EXPECT_LT (added.length(), 2 * (HostDragText::max_logged_chars + 200)) << "the long document and name are quoted cut";
}

TEST_F (DropTest, HostTextTakesTheFileListsWay)
{
    accept_wav (*layout);
    std::vector<std::string> dropped;
    layout->on_files_dropped = [&] (const juce::StringArray& files) { dropped.push_back (files.joinIntoString ("|").toStdString()); };

    const auto text = cubase_text ("<filename>/a/kick.wav</filename>");
    // Only asks, so the zone stays closed until the enter call below. The answer comes from the
    // owner's file callback, which is given the name read from the text.
    EXPECT_TRUE (layout->isInterestedInTextDrag (text));
    EXPECT_FALSE (layout->isInterestedInTextDrag (cubase_text ("<filename>/a/notes.txt</filename>")));

    layout->textDragEnter (text, 1, 1);
    EXPECT_TRUE (layout->_drag_is_over);
    EXPECT_TRUE (editor._file_drag_active);
    // The prompt is built from the extracted name and not from the raw XML.
    EXPECT_EQ (layout->_drag_text, "LOAD /a/kick.wav");

    layout->textDropped (text, 1, 1);
    EXPECT_EQ (dropped, std::vector<std::string> { "/a/kick.wav" });
    EXPECT_FALSE (layout->_drag_is_over);
    EXPECT_FALSE (editor._file_drag_active);
}

TEST_F (DropTest, ThePromptIsFittedIntoItsBox)
{
    // 15 times 0.1 would be 1.5, which is raised to the minimum of 2.
    EXPECT_EQ (DropZone::font_height (15, 0.1f), 2.0f) << "never below two pixels";
    EXPECT_EQ (DropZone::font_height (100, 0.1f), 10.0f);
    // The box is centred and narrows as the last argument grows: at 1 it keeps 0.6 of the width,
    // at 0.5 it keeps 0.8. Here 200 becomes 120, which leaves 40 on each side.
    EXPECT_EQ (DropZone::text_box (0, 200, 60, 1.0f), juce::Rectangle<int> (40, 0, 120, 60));
    EXPECT_EQ (DropZone::text_box (0, 201, 60, 0.5f), juce::Rectangle<int> (20, 0, 160, 60)) << "int (201 × 0.8), (201 - 160) / 2";
    // The first argument shifts the box, as for a right half starting at 150: 151 × 0.8 is cut to
    // 120, the margin (151 - 120) / 2 to 15, and 150 + 15 gives 165.
    EXPECT_EQ (DropZone::text_box (150, 151, 60, 0.5f), juce::Rectangle<int> (165, 0, 120, 60));
    EXPECT_EQ (DropZone::max_lines (2.9f), 2);
    // Converting NaN to an integer is undefined in C++, so it has to be caught before the cast;
    // here it gives no lines at all.
    EXPECT_EQ (DropZone::max_lines (std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ (DropZone::text_box (0, 200, 60, 1.0e30f).getWidth(), 0) << "any number the script sets stays a box";

    // Drawn: with "sides" 1 the text stays inside the middle 120 pixels.
    accept_wav (*layout);
    // These settings go in by the names a layout script uses, so the test also covers how they
    // reach the drawing.
    layout->_named_floats.set_value ("sides", 1.0f);
    layout->_named_floats.set_value ("text_h", 0.5f);
    // A prompt of 120 characters is too long for one line, so it presses against both edges of the
    // box.
    layout->_named_strings.set_value ("text", juce::String::repeatedString ("WM ", 40));
    // The callback installed by accept_wav would supply its own prompt, so it is removed to let
    // the "text" setting show.
    layout->get_drag_text = nullptr;
    layout->fileDragEnter (wav, 5, 5);

    const auto image = paint (*layout);
    int text_pixels = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y) != zone_clr)
            {
                ++text_pixels;
                // The box covers the columns 40 to 159, and one more on either side is allowed.
                EXPECT_TRUE (x >= 39 && x <= 160) << "text at x " << x; // a pixel's antialiasing
            }
    // Guards the loop above, which would also pass if no text had been drawn.
    EXPECT_GT (text_pixels, 50);

    // The owner may paint the zone itself, over the fill and with the text colour chosen.
    layout->paint_drop_zone = [&] (juce::Graphics& g, FileDropLayout<V_Layout>* l) {
        // No colour is set here, so the square shows which one the layout had selected before it
        // called the owner.
        g.fillRect (0, 0, 10, 10);
        EXPECT_EQ (l, layout.get());
    };
    const auto owned = paint (*layout);
    EXPECT_EQ (owned.getPixelAt (5, 5), text_clr) << "the text colour is chosen for the owner";
    EXPECT_EQ (owned.getPixelAt (100, 30), zone_clr) << "and nothing else is drawn";
}

TEST_F (DropTest, TheTwoTargetLayoutSplitsAtTheMiddleColumnByTheDesktopMouse)
{
    File2DropLayout two (&editor, SizeHints());
    // The odd width leaves a middle column: 150 columns on the left (0 to 149), column 150 in the
    // middle and 150 on the right (151 to 300). The layout sits at the origin without a parent, so
    // desktop and local coordinates are the same.
    two.setBounds (0, 0, 301, 150);
    accept_wav (two);
    two.get_drag_text = nullptr; // no prompt over the circles
    two._text_clr_1._name = "left";
    two._text_clr_2._name = "right";
    EXPECT_TRUE (two.isTimerRunning());
    EXPECT_EQ (two.getTimerInterval(), 200);

    std::vector<std::string> dropped;
    two.on_files_dropped = [&] (const juce::StringArray&, bool second_half) { dropped.push_back (second_half ? "right" : "left"); };

    for (float mx : { 0.0f, 150.0f, 150.4f, 150.6f, 151.0f, 300.0f, 301.0f, -5.0f })
    {
        DropEnvironment::_tested_mouse_position = juce::Point<float> (mx, 10.0f);
        two.fileDragEnter (wav, 0, 0);
        two.filesDropped (wav, 0, 0); // the event's position is not used
    }
    // The position is rounded to a whole column first: 150.4 becomes 150 and counts as left, 150.6
    // becomes 151 and counts as right. Positions outside the layout, 301 and -5, fall back to the
    // left.
    EXPECT_EQ (dropped, (std::vector<std::string> { "left", "left", "left", "right", "right", "right", "left", "left" }));
    EXPECT_FALSE (two._drag_is_over);

    // With the halves switched off a drop at column 200, otherwise on the right, is reported as
    // the first half. The drop also reaches the owner without a preceding enter call.
    two._two_halves = false;
    DropEnvironment::_tested_mouse_position = juce::Point<float> (200.0f, 10.0f);
    two.filesDropped (wav, 0, 0);
    EXPECT_EQ (dropped.back(), "left");
    two._two_halves = true;

    // The half under the mouse gets its colour and a circle: d = 148 in ((151 - 148) / 2, 1).
    two.fileDragEnter (wav, 0, 0);
    // Both points are the leftmost of their circles, at mid-height: the circle starts at y 1 with
    // radius 74, which gives row 75. The right half begins at column 150, so its circle starts at
    // 151.
    const auto circle_left = juce::Point<int> (1, 75);
    const auto circle_right = juce::Point<int> (151, 75);

    DropEnvironment::_tested_mouse_position = juce::Point<float> (20.0f, 10.0f);
    auto image = paint (two);
    EXPECT_TRUE (near (image.getPixelAt (circle_left.x, circle_left.y), left_clr));
    EXPECT_TRUE (near (image.getPixelAt (circle_right.x, circle_right.y), zone_clr));

    DropEnvironment::_tested_mouse_position = juce::Point<float> (250.0f, 10.0f);
    image = paint (two);
    EXPECT_TRUE (near (image.getPixelAt (circle_left.x, circle_left.y), zone_clr));
    EXPECT_TRUE (near (image.getPixelAt (circle_right.x, circle_right.y), right_clr));

    DropEnvironment::_tested_mouse_position = juce::Point<float> (150.0f, 10.0f);
    // The highlight and the drop treat the middle column differently: nothing lights up at 150,
    // although a drop there is reported as left.
    image = paint (two);
    EXPECT_TRUE (near (image.getPixelAt (circle_left.x, circle_left.y), zone_clr)) << "the middle column highlights neither half";
    EXPECT_TRUE (near (image.getPixelAt (circle_right.x, circle_right.y), zone_clr));

    // Ends the drag opened for the painting checks. The editor outlives this local layout, so its
    // flag has to be lowered before the layout goes.
    two.fileDragExit (wav);
    EXPECT_FALSE (editor._file_drag_active);
}

} // namespace file_drop_layout_test
} // namespace tlvn
