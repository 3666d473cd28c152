#pragma once

#include "core/binary_image.h"
#include "support/editor_fixture.h"
#include "support/log_capture.h"
#include "support/test_environment.h"
#include "the_editor/the_ui.h"
#include "ui_kit/caption_report.h"
#include "ui_kit/layoutable.h"
#include "ui_kit/std_layouts.h"
#include "ui_kit/tabbed_layout.h"
#include "ui_kit/ui_kit.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <map>
#include <set>
#include <vector>

namespace tlvn::test
{

/** The main tabs in the order a user meets them: button, page. */
struct Tab
{
    const char* button;
    const char* page;
};

constexpr Tab main_tab_list[] = { { "browse_btn", "browse_tab" }, { "midi_btn", "midi_tab" }, { "osc1_btn", "osc1_tab" },
                         { "fil_btn", "fil_tab" },       { "fx1_btn", "fx1_tab" },   { "mod_btn", "mod_tab" } };

/** Widgets that code looks up but that show only in a state the walk does not reach: each with
    the state that shows it. */
inline const std::set<juce::String>& shown_only_on_demand()
{
    static const std::set<juce::String> names {
        "crt_slider_label", // the caption of the selected parameter, shown while one is selected
        "osc1_i2_mode", // the grain mode, shown while the sample was made with grains
    };
    return names;
}

/** Components code registers that the shipped layout leaves unplaced on purpose: spares no page
    uses, and places the pages have not taken up. */
inline const std::set<juce::String>& unplaced()
{
    // One name a line, so that each page's work takes out its own.
    static const std::set<juce::String> names {
        "copy_to_r",
        "copy_to_l",
        "osc_mid_layout",
        "freeze_prev",
        "freeze_next",
    };
    return names;
}

/** What the log holds against the layout, one line a fault: script lines the reader could not
    parse, and look-ups of components that failed. */
inline juce::StringArray failures_logged (const LogCapture& log)
{
    juce::StringArray faults;
    for (const auto& line : log.texts())
        if (line.contains ("while parsing dynamic layout"))
            faults.add ("layout script: " + line);
    for (const auto& line : log.static_errors())
        if (line.contains ("UixSet failed") || (line.startsWith ("uikit ") && line.contains (" failed")))
            faults.add ("log: " + line);
    return faults;
}

/** Which characters the editor's embedded typeface draws, read from the font file itself: the
    framework draws the font's empty-box glyph for a character the font lacks, so only the file
    tells. */
class GlyphCover
{
public:
    GlyphCover()
    {
        int size = 0;
        const char* data = BinaryResources::get_named_resource ("lato_regular_ttf", size);
        if (data == nullptr || FT_Init_FreeType (&_library) != 0)
            return;
        if (FT_New_Memory_Face (_library, reinterpret_cast<const FT_Byte*> (data), size, 0, &_face) != 0)
            _face = nullptr;
    }

    ~GlyphCover()
    {
        if (_face != nullptr)
            FT_Done_Face (_face);
        if (_library != nullptr)
            FT_Done_FreeType (_library);
    }

    bool ready() const { return _face != nullptr; }

    /** The characters of `text` the typeface has no glyph for. */
    juce::String missing (const juce::String& text) const
    {
        juce::String lacking;
        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();
            if (c == '\n' || c == '\r' || c == '\t')
                continue;
            if (FT_Get_Char_Index (_face, (FT_ULong) c) == 0)
                lacking << "U+" << juce::String::toHexString ((int) c).toUpperCase();
        }
        return lacking;
    }

private:
    FT_Library _library = nullptr;
    FT_Face _face = nullptr;
};

/** A path of component names from the editor down to `c`, for readable failures. */
inline juce::String path_of (const juce::Component* c)
{
    juce::StringArray names;
    for (; c != nullptr; c = c->getParentComponent())
        names.insert (0, c->getName().isNotEmpty() ? c->getName() : juce::String ("<") + typeid (*c).name() + ">");
    return names.joinIntoString ("/");
}

/** Layouts whose children may lie over each other by design: pages stacked in a tabbed area,
    layers, and children placed by position. */
inline bool stacks_children (const juce::Component& parent)
{
    return dynamic_cast<const juce::TabbedComponent*> (&parent) != nullptr
           || dynamic_cast<const juce::TabbedButtonBar*> (&parent) != nullptr
           || dynamic_cast<const Layered_Layout*> (&parent) != nullptr
           || dynamic_cast<const FixedPosLayout*> (&parent) != nullptr;
}

/** The product editor opened on a real instance and walked as a user walks it. Every required
    lookup of every kit and every caption drawn are recorded while it lives. */
class ProductEditorWalk : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! has_display())
            GTEST_SKIP() << "no display";

        UiKit::_tested_lookup_observer = [this] (const UiKit& kit, const juce::String& name, bool found) {
            const auto key = kit.get_name() + ":" + name;
            if (! found)
                missing.insert (key);
            if (kit.get_name() == "plugin_ui")
                asked.insert (name);
        };
        _tested_caption_observer = [this] (const ShownCaption& caption) { captions.push_back (caption); };
    }

    void TearDown() override
    {
        fixture.close();
        UiKit::_tested_lookup_observer = nullptr;
        _tested_caption_observer = nullptr;
    }

    juce::Component* find (const juce::String& name) const
    {
        auto* kit = fixture.kit();
        return kit != nullptr ? kit->_try_get_as_component (name) : nullptr;
    }

    TabbedLayout* main_tabs() const { return dynamic_cast<TabbedLayout*> (find ("main_tabs")); }

    /** Presses and releases the mouse on `target` through the window's peer, as a user's click
        (with the right button when `button` says so). */
    void click (juce::Component& target, juce::ModifierKeys button = juce::ModifierKeys::leftButtonModifier)
    {
        auto* editor = fixture.editor.get();
        auto* peer = editor->getPeer();
        ASSERT_NE (peer, nullptr);
        const auto at = editor->getLocalPoint (&target, target.getLocalBounds().getCentre()).toFloat();
        using Mods = juce::ModifierKeys;
        const auto send = [&] (Mods mods) {
            _time += 300;
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods,
                                    juce::MouseInputSource::defaultPressure,
                                    juce::MouseInputSource::defaultOrientation, _time);
        };
        Mods::currentModifiers = {};
        send ({});
        Mods::currentModifiers = button;
        send (button);
        Mods::currentModifiers = {};
        send ({});
    }

    /** One mouse event at `at` (editor coordinates) through the window's peer, with `mods` held,
        a little after the one before; the framework's idea of the held buttons follows. */
    void mouse_at (juce::Point<float> at, juce::ModifierKeys mods)
    {
        auto* peer = fixture.editor != nullptr ? fixture.editor->getPeer() : nullptr;
        ASSERT_NE (peer, nullptr);
        _time += 40;
        juce::ModifierKeys::currentModifiers = mods;
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                _time);
    }

    /** Rests the pointer on `target` through the window's peer until the tooltip line shows
        `tip`; false when it never does. The framework may move its idea of the pointer back to
        the display's own pointer (a fake move after a repaint), so the move is repeated. */
    bool hover_until_tooltip (juce::Component& target, const juce::String& tip)
    {
        auto* editor = fixture.editor.get();
        auto* line = dynamic_cast<juce::Label*> (find ("tooltips"));
        if (editor == nullptr || editor->getPeer() == nullptr || line == nullptr)
            return false;
        const auto at = editor->getLocalPoint (&target, target.getLocalBounds().getCentre()).toFloat();
        juce::ModifierKeys::currentModifiers = {};
        return run_message_loop_until ([&] {
            _time += 50;
            editor->getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, {},
                                                 juce::MouseInputSource::defaultPressure,
                                                 juce::MouseInputSource::defaultOrientation, _time);
            return line->getText() == tip;
        });
    }

    /** Presses the main tab button `button` through the window and waits until the tabbed area
        shows `page`; false when the button is missing or the page never shows. */
    bool show_page (const juce::String& button, const juce::String& page)
    {
        auto* tabs = main_tabs();
        auto* target = find (button);
        if (tabs == nullptr || target == nullptr)
            return false;
        click (*target);
        return run_message_loop_until ([&] { return tabs->getCurrentTabName() == page; });
    }

    /** Paints the whole editor once, as the screen would, so every caption on it is reported;
        the picture, for the screens. */
    juce::Image paint_all()
    {
        captions.clear();
        auto* editor = fixture.editor.get();
        return editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    }

    /** Everything wrong with what the editor shows now, one line a fault: required lookups that
        failed, looked-up widgets on the screen that do not show or leave their parent, visible
        siblings over each other, captions that do not fit or are too small, glyphs the typeface
        lacks. */
    juce::StringArray faults_on_screen (const juce::String& where)
    {
        juce::StringArray faults;
        for (const auto& name : missing)
            faults.add (where + ": lookup failed: " + name);

        for (const auto& name : asked)
        {
            auto* c = find (name);
            if (c == nullptr || c == fixture.editor.get() || shown_only_on_demand().count (name) > 0
                || unplaced().count (name) > 0 || on_a_hidden_page (*c))
                continue;
            if (! c->isShowing())
                faults.add (where + ": not showing: " + path_of (c));
            else if (c->getWidth() < 1 || c->getHeight() < 1)
                faults.add (where + ": empty bounds: " + path_of (c));
            else if (auto* parent = c->getParentComponent();
                     parent != nullptr && ! parent->getLocalBounds().contains (c->getBounds()))
                faults.add (where + ": outside its parent: " + path_of (c) + " " + c->getBounds().toString()
                            + " in " + parent->getLocalBounds().toString());
        }

        check_siblings (*fixture.editor, where, faults);
        paint_all();
        for (const auto& caption : captions)
        {
            if (caption.owner == nullptr || ! caption.owner->isShowing() || caption.text.trim().isEmpty())
                continue;
            const auto who = path_of (caption.owner) + " \"" + caption.text + "\"";
            if (! caption.fits)
                faults.add (where + ": caption does not fit: " + who + " in " + caption.area.toString() + " at "
                            + juce::String (caption.font.getHeight(), 1) + " px");
            if (const auto kept = min_type_px_at_every_size.find (caption.owner->getName());
                kept != min_type_px_at_every_size.end() && caption.font.getHeightInPoints() < kept->second)
                faults.add (where + ": type below " + juce::String (kept->second) + " px: " + who + " ("
                            + juce::String (caption.font.getHeightInPoints(), 1) + " px)");
            if (caption.font.getHeight() < min_text_px)
                faults.add (where + ": text below " + juce::String (min_text_px) + " px: " + who + " ("
                            + juce::String (caption.font.getHeight(), 1) + " px)");
            if (const auto lacking = glyphs.missing (caption.text); lacking.isNotEmpty())
                faults.add (where + ": no glyph for " + lacking + ": " + who);
        }
        check_gaps (where, faults);
        return faults;
    }

    /** Two captions side by side on one line keep a gap of a quarter of their text height: a
        caption and its value, or UNDO and REDO, never read as one word. */
    void check_gaps (const juce::String& where, juce::StringArray& faults)
    {
        struct Placed
        {
            const ShownCaption* caption;
            juce::Rectangle<float> ink;
        };
        std::vector<Placed> shown;
        auto* editor = fixture.editor.get();
        for (const auto& caption : captions)
            if (caption.owner != nullptr && caption.owner->isShowing() && caption.text.trim().isNotEmpty() && caption.fits)
                shown.push_back ({ &caption, editor->getLocalArea (caption.owner, caption.ink()) });

        for (size_t i = 0; i < shown.size(); ++i)
            for (size_t j = i + 1; j < shown.size(); ++j)
            {
                const auto& a = shown[i].ink;
                const auto& b = shown[j].ink;
                const auto shared_height = juce::jmin (a.getBottom(), b.getBottom()) - juce::jmax (a.getY(), b.getY());
                const auto height = juce::jmin (a.getHeight(), b.getHeight());
                if (shared_height < 0.5f * height)
                    continue;
                const auto gap = juce::jmax (a.getX(), b.getX()) - juce::jmin (a.getRight(), b.getRight());
                if (gap < 0.25f * height)
                    faults.add (where + ": captions touch: \"" + shown[i].caption->text + "\" and \""
                                + shown[j].caption->text + "\" (" + juce::String (gap, 1) + " px apart) in "
                                + path_of (shown[i].caption->owner->getParentComponent()));
            }
    }

    /** Whether `c` lies on a page of a tabbed area that is not the page shown: the framework takes
        such pages out of the window, so they cannot show. */
    bool on_a_hidden_page (const juce::Component& c) const
    {
        auto* kit = fixture.kit();
        if (kit == nullptr)
            return false;
        for (juce::HashMap<juce::String, juce::Component*>::Iterator i (kit->_components); i.next();)
            if (auto* tabbed = dynamic_cast<juce::TabbedComponent*> (i.getValue()))
                for (int k = 0; k < tabbed->getNumTabs(); ++k)
                    if (auto* page = tabbed->getTabContentComponent (k);
                        page != nullptr && k != tabbed->getCurrentTabIndex() && (page == &c || page->isParentOf (&c)))
                        return true;
        return false;
    }

    /** Visible children of one parent never overlap, except in layouts that stack them. */
    void check_siblings (const juce::Component& parent, const juce::String& where, juce::StringArray& faults)
    {
        if (! parent.isShowing())
            return;
        juce::Array<juce::Component*> shown;
        for (auto* child : parent.getChildren())
            if (child->isVisible() && ! child->getBounds().isEmpty() && Layoutable::as_element (child) != nullptr)
                shown.add (child);

        if (! stacks_children (parent))
            for (int i = 0; i < shown.size(); ++i)
                for (int j = i + 1; j < shown.size(); ++j)
                    if (const auto overlap = shown[i]->getBounds().getIntersection (shown[j]->getBounds());
                        overlap.getWidth() > 1 && overlap.getHeight() > 1)
                        faults.add (where + ": overlap: " + path_of (shown[i]) + " " + shown[i]->getBounds().toString()
                                    + " and " + path_of (shown[j]) + " " + shown[j]->getBounds().toString());
        for (auto* child : shown)
            check_siblings (*child, where, faults);
    }

    /** Writes the picture of the editor as it is now, when the run asks for screens. */
    void write_screen (const juce::String& name)
    {
        if (screens_wanted())
            write_picture (name, paint_all());
    }

    static bool screens_wanted() { return juce::SystemStats::getEnvironmentVariable ("TLVN_SCREENS_DIR", {}).isNotEmpty(); }

    /** Writes `image` as one of the screens, when the run asks for screens. */
    static void write_picture (const juce::String& name, const juce::Image& image)
    {
        const auto folder = juce::SystemStats::getEnvironmentVariable ("TLVN_SCREENS_DIR", {});
        if (folder.isEmpty())
            return;
        juce::File dir (folder);
        dir.createDirectory();
        auto file = dir.getChildFile (name + ".png");
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (image, out);
    }

    float min_text_px = 9.0f;

    /** Widgets whose type keeps a size of its own at every size, the smallest included: the
        message line says what failed and why, in mixed case, and a user at "SCALE UI SMALL" must
        read it too. Measured as the typeface's size (its em, what "9 px type" means), which is
        what the eye reads, not the line height that `min_text_px` holds the upper-case captions
        to: Lato's line is 1.2 em, so a 9 px line is 7.5 px type. */
    std::map<juce::String, float> min_type_px_at_every_size { { "user_message", 9.0f } };

    EditorFixture fixture;
    std::set<juce::String> asked;
    std::set<juce::String> missing;
    std::vector<ShownCaption> captions;
    GlyphCover glyphs;
    juce::int64 _time = juce::Time::currentTimeMillis();
};

} // namespace tlvn::test
