/*
 * Checks the layout element base against live juce components: how margins shrink a cell, how keys
 * reach members, how greying changes effect and opacity, what adoption does to visibility, and
 * what is left after destruction. Small elements count the callbacks they get and paint one flat
 * colour, so a test drives an element and then reads counters, component state or pixels. Tests
 * that need an editor's flags use the fixture, which builds an editor on a processor.
 */
#include "ui_kit/layoutable.h"
#include "ui_kit/plugin_ui.h"

#include "support/test_plugin.h"

#include <gtest/gtest.h>

#include <memory>

namespace tlvn
{
namespace layoutable_test
{

// Component comes before Layoutable in the base list because bases are built in that order: the
// component exists by the time its reference reaches Layoutable, and on destruction it outlives
// the Layoutable part.
struct Element
    : juce::Component
    , Layoutable
{
    explicit Element (PluginUi* ui = nullptr, const SizeHints& hints = SizeHints())
        : Layoutable (ui, *this, hints)
    {
    }

    void resized() override { ++resized_calls; }
    void alphaChanged() override { ++alpha_changes; }
    void paint (juce::Graphics& g) override { g.fillAll (fill); }

    int resized_calls = 0;
    int alpha_changes = 0;
    juce::Colour fill { 0xFFFF0000 };
};

/** An element that is not a component itself but works on one it is given. */
struct ElementOf : Layoutable
{
    // Holds no component itself, so the one passed in must outlive this object; that lets a test
    // look at the component after the element is gone.
    explicit ElementOf (juce::Component& component)
        : Layoutable (nullptr, component, SizeHints())
    {
    }
};

struct TestEditor : PluginUi
{
    explicit TestEditor (test::TestProcessor& owner)
        : PluginUi (owner)
    {
    }

    void on_layout_has_been_updated() override {}
};

class LayoutableTest : public ::testing::Test
{
protected:
    // The processor is declared first, so it is built before the editor that refers to it and
    // destroyed after it. Each test gets a new pair.
    test::TestProcessor processor;
    TestEditor editor { processor };
};

// Members without a pair keep their defaults, a key given twice keeps the later value, and an
// unknown key marks the running test as failed while the loop goes on.
SizeHints hints (std::initializer_list<std::pair<char, float>> values)
{
    SizeHints h;
    for (const auto& [key, value] : values)
    {
        switch (key)
        {
            case 'L': h.L = value; break;
            case 'R': h.R = value; break;
            case 'S': h.S = value; break;
            case 'V': h.V = value; break;
            case 'A': h.A = value; break;
            case 'T': h.T = value; break;
            case 'B': h.B = value; break;
            default: ADD_FAILURE() << key;
        }
    }
    return h;
}

TEST (Layoutable, SetBoundsLeavesWhatTheMarginsLeave)
{
    struct Case
    {
        const char* what;
        SizeHints hints;
        juce::Rectangle<int> cell;
        juce::Rectangle<int> expected;
    };

    // Margins are fractions of the cell, cut to whole pixels. In the second row the left edge
    // loses (0.1 + 0.05) x 100 = 15 and the right 0.05 x 100 = 5, leaving 80. With 0.6 on a
    // 10-pixel cell both sides ask for 6, so the size would be -2 and is held at 0, while the
    // origin still moves to 6. In the fifth row 5 + 5 go off the top and 5 + 10 off the bottom,
    // leaving 25 of 50.
    const Case cases[] = {
        { "no margins", SizeHints(), { 7, 9, 100, 50 }, { 7, 9, 100, 50 } },
        { "left and spacing", hints ({ { 'L', 0.1f }, { 'S', 0.05f } }), { 0, 0, 100, 50 }, { 15, 0, 80, 50 } },
        { "offset cell", hints ({ { 'L', 0.1f }, { 'S', 0.05f } }), { 30, 40, 100, 50 }, { 45, 40, 80, 50 } },
        { "all sides too large", hints ({ { 'A', 0.6f } }), { 0, 0, 10, 10 }, { 6, 6, 0, 0 } },
        { "top, bottom and vertical spacing", hints ({ { 'T', 0.1f }, { 'V', 0.1f }, { 'B', 0.2f } }),
          { 0, 0, 100, 50 }, { 0, 10, 100, 25 } },
        // (L + (S + A)) x w truncates to 5 in single precision, where ((L + S) + A) x w gives 6.
        { "grouping", hints ({ { 'L', 0.01f }, { 'S', 0.01f }, { 'A', 0.04f } }), { 0, 0, 100, 100 },
          { 5, 4, 91, 92 } },
        { "right margin", hints ({ { 'R', 0.25f } }), { 0, 0, 80, 20 }, { 0, 0, 60, 20 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Element child (nullptr, c.hints);
        Layoutable::set_bounds (child, c.cell);
        EXPECT_EQ (child.getBounds(), c.expected);
    }

    // A component that is no element gets the whole cell, whatever its neighbours' margins.
    juce::Component plain;
    Layoutable::set_bounds (plain, { 3, 4, 50, 60 });
    EXPECT_EQ (plain.getBounds(), juce::Rectangle<int> (3, 4, 50, 60));
}

TEST (Layoutable, KeysReachTheirMembersWithTheirDefaults)
{
    Element element;
    EXPECT_EQ (element.getName(), "layoutable");
    EXPECT_EQ (element._to_string(), "PN4tlvn10LayoutableE $");
    element._name = "knob";
    EXPECT_EQ (element._to_string(), "PN4tlvn10LayoutableE $knob");

    const std::pair<const char*, float> floats[] = {
        { "W", 1.0f }, { "H", 1.0f }, { "L", 0.0f }, { "R", 0.0f }, { "S", 0.0f }, { "V", 0.0f },
        { "A", 0.0f }, { "T", 0.0f }, { "B", 0.0f }, { "X", 0.0f }, { "Y", 0.0f }, { "header_h", 0.0f },
        { "header_alpha", 0.5f }, { "with_header", 0.0f }, { "frame_thick", 1.0f }, { "round_corners", 1.0f },
        { "sharp_left", 0.0f }, { "sharp_right", 0.0f }, { "gray_out_alpha", 0.6f },
    };
    // The size check makes the table complete: a key registered without a row here fails the test.
    EXPECT_EQ (element._named_floats.size(), (int) std::size (floats));
    for (const auto& [key, value] : floats)
    {
        ASSERT_NE (element._named_floats.get (key), nullptr) << key;
        EXPECT_EQ (*element._named_floats.get (key), value) << key;
    }

    const std::pair<const char*, const char*> strings[] = {
        { "tooltip", "" }, { "frame_type", "" }, { "frame_clr", "shade4" }, { "frame_clr2", "shade4" },
        { "frame_back_clr", "invisible" }, { "desc", "" }, { "help", "" },
    };
    EXPECT_EQ (element._named_strings.size(), (int) std::size (strings));
    for (const auto& [key, value] : strings)
    {
        ASSERT_NE (element._named_strings.get (key), nullptr) << key;
        EXPECT_EQ (*element._named_strings.get (key), value) << key;
    }

    // Writing a key writes the member in place; an unknown or differently cased key writes nothing.
    EXPECT_TRUE (element._named_floats.set_value ("X", 0.25f));
    EXPECT_EQ (element._hints.pos_hint_x, 0.25f);
    // The result says whether the value changed, so writing the same colour name a second time
    // returns false although the key is known.
    EXPECT_TRUE (element._named_strings.set_value ("frame_clr", "acc_2"));
    EXPECT_FALSE (element._named_strings.set_value ("frame_clr", "acc_2"));
    EXPECT_EQ (element._frame_clr._name, "acc_2");
    EXPECT_FALSE (element._named_strings.set_value ("Frame_clr", "shade0"));
    EXPECT_FALSE (element._named_floats.set_value ("w", 3.0f));
    EXPECT_EQ (element._hints.W, 1.0f);
    // This colour has a member and a default but no key, so it can't be reached by name.
    EXPECT_FALSE (element._named_strings.contains ("disabled_frame_clr"));
    EXPECT_EQ (element._disabled_frame_clr._name, "block_disabled_frame_clr");
}

TEST_F (LayoutableTest, GreyingSetsTheEffectAndTheOpacityOfTheMode)
{
    Element parent (&editor);
    Element child (&editor);
    parent.add_child (child, true);

    child.set_grayed_out (true);
    EXPECT_EQ (child.getComponentEffect(), child._desaturate_effect.get());
    // juce keeps opacity in 8 bits, so the default 0.6 reads back as 0.6 x 255 = 153 steps, not as
    // 0.6f.
    EXPECT_EQ (child.getAlpha(), 153.0f / 255.0f);
    const int changes = child.alpha_changes;

    child.set_grayed_out (true);
    // Greying a grey element again must not pass through full opacity, since that would show up
    // here as further alpha changes.
    EXPECT_EQ (child.alpha_changes, changes);

    // The editor's flag decides, not the argument.
    editor._high_contrast = true;
    // With the flag set the greyed child goes to 229 steps, about 0.9, instead of its own 153. The
    // parent isn't greyed, so the update leaves it fully opaque.
    parent.update_high_contrast_mode (false);
    EXPECT_EQ (child.getAlpha(), 229.0f / 255.0f);
    EXPECT_EQ (parent.getAlpha(), 1.0f);

    editor._high_contrast = false;
    parent.update_high_contrast_mode (true);
    EXPECT_EQ (child.getAlpha(), 153.0f / 255.0f);

    // The field is written directly, so the element is switched off and on again to take it up.
    // 0.3 x 255 = 76.5 rounds up to 77.
    child._gray_out_alpha = 0.3f;
    child.set_grayed_out (false);
    EXPECT_EQ (child.getComponentEffect(), nullptr);
    EXPECT_EQ (child.getAlpha(), 1.0f);
    child.set_grayed_out (true);
    EXPECT_EQ (child.getAlpha(), 77.0f / 255.0f);
}

TEST (DesaturateEffect, GreysPremultipliedPixelsWithIntegerArithmetic)
{
    juce::Image argb (juce::Image::ARGB, 5, 1, true);
    {
        juce::Image::BitmapData data (argb, juce::Image::BitmapData::writeOnly);
        // Premultiplied means that no colour byte exceeds its alpha. The second pixel is the edge
        // case: its alpha of 0 would make the divisor 3 x alpha zero, and it has to come out
        // unchanged.
        const juce::uint8 pixels[5][4] = {
            // a, r, g, b (premultiplied)
            { 255, 255, 0, 0 }, { 0, 0, 0, 0 }, { 128, 128, 0, 0 }, { 200, 100, 50, 25 }, { 1, 1, 1, 0 },
        };
        // Writes the bytes as they stand; Image::setPixelAt takes an ordinary colour and would
        // premultiply it by itself.
        for (int x = 0; x < 5; ++x)
            reinterpret_cast<juce::PixelARGB*> (data.getPixelPointer (x, 0))
                ->setARGB (pixels[x][0], pixels[x][1], pixels[x][2], pixels[x][3]);
    }

    DesaturateEffect::desaturate (argb);

    // 255 x 128 / 384 = 85, (85 x 128 + 127) >> 8 = 42; 255 x 175 / 600 = 74, (74 x 200 + 127) >> 8 = 58;
    // 255 x 2 / 3 = 170, (170 + 127) >> 8 = 1.
    const juce::uint8 expected[5][2] = { { 255, 85 }, { 0, 0 }, { 128, 42 }, { 200, 58 }, { 1, 1 } };
    const juce::Image::BitmapData data (argb, juce::Image::BitmapData::readOnly);
    for (int x = 0; x < 5; ++x)
    {
        SCOPED_TRACE (x);
        const auto* p = reinterpret_cast<const juce::PixelARGB*> (data.getPixelPointer (x, 0));
        EXPECT_EQ (p->getAlpha(), expected[x][0]);
        EXPECT_EQ (p->getRed(), expected[x][1]);
        EXPECT_EQ (p->getGreen(), expected[x][1]);
        EXPECT_EQ (p->getBlue(), expected[x][1]);
    }

    juce::Image rgb (juce::Image::RGB, 1, 1, true);
    // An image without alpha takes the plain mean: (30 + 60 + 91) / 3 = 60.33, cut to 60, which is
    // 0x3C; juce reports such a pixel as opaque.
    rgb.setPixelAt (0, 0, juce::Colour (30, 60, 91));
    DesaturateEffect::desaturate (rgb);
    EXPECT_EQ (rgb.getPixelAt (0, 0).getARGB(), 0xFF3C3C3Cu);
}

TEST_F (LayoutableTest, AGreyedElementPaintsGreyAtItsOpacity)
{
    Element parent (&editor);
    parent.fill = juce::Colours::black;
    parent.setBounds (0, 0, 20, 20);
    Element child (&editor);
    parent.add_child (child, true);
    child.setBounds (5, 5, 10, 10);
    Element grandchild (&editor);
    grandchild.fill = juce::Colour (0xFF0000FF);
    // In the parent's coordinates the child covers 5 to 14 and the grandchild 5 to 9. So (12, 12)
    // shows the child alone, (6, 6) the grandchild over it, and (1, 1) the parent.
    child.add_child (grandchild, true);
    grandchild.setBounds (0, 0, 5, 5);

    const auto snapshot = [&] { return parent.createComponentSnapshot (parent.getLocalBounds()); };

    auto image = snapshot();
    EXPECT_EQ (image.getPixelAt (12, 12).getARGB(), 0xFFFF0000u);
    EXPECT_EQ (image.getPixelAt (6, 6).getARGB(), 0xFF0000FFu);

    // Only the child is greyed. juce hands an effect the component already drawn together with its
    // children, so the blue grandchild greys as well without a call of its own.
    child.set_grayed_out (true);
    image = snapshot();

    // Red and blue both grey to 85, drawn at 153/255 over black: about 51; the parent is untouched.
    for (const auto& at : { juce::Point<int> (12, 12), juce::Point<int> (6, 6) })
    {
        const auto pixel = image.getPixelAt (at.x, at.y);
        EXPECT_EQ (pixel.getRed(), pixel.getGreen());
        EXPECT_EQ (pixel.getGreen(), pixel.getBlue());
        EXPECT_NEAR (pixel.getRed(), 51, 1);
    }
    EXPECT_EQ (image.getPixelAt (1, 1).getARGB(), 0xFF000000u);

    child.set_grayed_out (false);
    EXPECT_EQ (snapshot().getPixelAt (12, 12).getARGB(), 0xFFFF0000u);
}

TEST (Layoutable, AddChildShowsANewcomerAndKeepsTheVisibilityOfAMovedOne)
{
    Element first;
    first._name = "first";
    Element second;
    second._name = "second";
    Element a, b;

    // Hidden, never adopted: shown by its first adoption, in front of its siblings.
    first.add_child (a, true);
    first.add_child (b, true);
    EXPECT_TRUE (a.isVisible());
    EXPECT_EQ (first.getIndexOfChildComponent (&b), 1);
    EXPECT_EQ (a._parent_name, "first");
    EXPECT_TRUE (a._adopted);

    // Hidden after its adoption: stays hidden in its new parent; a visible one stays visible.
    a.setVisible (false);
    second.add_child (a, true);
    second.add_child (b, true);
    EXPECT_EQ (a.getParentComponent(), &second);
    EXPECT_FALSE (a.isVisible());
    EXPECT_TRUE (b.isVisible());
    EXPECT_EQ (first.getNumChildComponents(), 0);
    EXPECT_EQ (a._parent_name, "second");

    // Without adding: out of the old parent, the new parent's name recorded, visibility untouched.
    first.add_child (b, false);
    EXPECT_EQ (b.getParentComponent(), nullptr);
    EXPECT_EQ (b._parent_name, "first");
    EXPECT_TRUE (b.isVisible());

    // An element hidden before its first adoption without adding stays hidden when added later.
    Element c;
    first.add_child (c, false);
    EXPECT_TRUE (c._adopted);
    // The earlier call had marked c as adopted, so this one treats it as a moved element and keeps
    // its visibility, and a juce component starts out hidden.
    first.add_child (c, true);
    EXPECT_FALSE (c.isVisible());
}

TEST (Layoutable, UpdateLayoutReachesElementsThroughElementsOnly)
{
    Element top, nested, deep;
    juce::Component plain;
    Element hidden_behind_plain;

    top.add_child (nested, true);
    nested.add_child (deep, true);
    top.addAndMakeVisible (plain);
    // This one is visible despite its name; it is out of reach because its parent is a plain
    // component, where the walk from element to element ends.
    plain.addAndMakeVisible (hidden_behind_plain);

    top.update_layout();
    EXPECT_EQ (top.resized_calls, 1);
    EXPECT_EQ (nested.resized_calls, 1);
    EXPECT_EQ (deep.resized_calls, 1);
    EXPECT_EQ (hidden_behind_plain.resized_calls, 0);
}

TEST (Layoutable, AccessibilityTextsFallBackToTheTooltip)
{
    Element element;
    element._desc = "Cutoff";
    // Setting the tooltip also refreshes the accessibility texts, which picks up the description
    // written just before. Help is still empty, so the tooltip stands in for it.
    element.set_tooltip ("Filter cutoff");
    EXPECT_EQ (element.getTitle(), "Cutoff");
    EXPECT_EQ (element.getDescription(), "Cutoff");
    EXPECT_EQ (element.getHelpText(), "Filter cutoff");
    EXPECT_EQ (element.get_tooltip(), "Filter cutoff");

    element._help = "Sets where the filter starts to cut.";
    element._desc = "Frequency";
    element.update_accessibility();
    EXPECT_EQ (element.getTitle(), "Cutoff"); // a title once set stays
    EXPECT_EQ (element.getDescription(), "Frequency");
    EXPECT_EQ (element.getHelpText(), "Sets where the filter starts to cut.");
}

struct TrashLook
    : juce::LookAndFeel_V4
    , TrashCursorSwitch
{
    void set_show_trash_cursor (bool show) override { shows = show; }
    bool shows = false;
};

TEST (Layoutable, TheTrashCursorIsAskedOfTheKitsLookAndFeelOnly)
{
    TrashLook look;
    juce::Component strip;
    Element item;
    // The item has no look of its own: juce searches up the parents, so the one set on the strip
    // is what the item finds.
    strip.addChildComponent (item);

    item.show_trash_mouse_cursor (true); // the default look-and-feel: nothing to switch
    strip.setLookAndFeel (&look);
    item.show_trash_mouse_cursor (true);
    EXPECT_TRUE (look.shows);
    item.show_trash_mouse_cursor (false);
    EXPECT_FALSE (look.shows);
    strip.setLookAndFeel (nullptr);
}

TEST (Layoutable, DestructionAnnouncesItselfAndLeavesTheComponentClean)
{
    juce::Component component;
    Receiver watcher;
    int goodbyes = 0;
    int presses = 0;

    {
        ElementOf element (component);
        element._on_dtor.connect (&watcher, [&] { ++goodbyes; });
        element._observer._on_visibility_changed.connect (&watcher, [&] (bool) { ++presses; });
        element.set_grayed_out (true);
        EXPECT_NE (component.getComponentEffect(), nullptr);
    }

    EXPECT_EQ (goodbyes, 1);
    // The element owned the effect, so a pointer left in the component would dangle.
    EXPECT_EQ (component.getComponentEffect(), nullptr);
    EXPECT_EQ (watcher.num_links(), 0);

    // The observer took its registrations back: nothing reaches the dead element.
    component.setVisible (true);
    // The component started hidden, so the call above was a real change that a registered listener
    // would have heard.
    EXPECT_EQ (presses, 0);
    watcher.unlink_from_all();
}

TEST_F (LayoutableTest, TheEditorIsAnElementWithTheFlagsElementsRead)
{
    EXPECT_EQ (editor._name, "plugin_ui");
    EXPECT_EQ (editor._plugin_ui, &editor);
    EXPECT_EQ (&editor.get_component(), static_cast<juce::Component*> (&editor));
    EXPECT_EQ (&editor._processor, static_cast<PluginProcessor*> (&processor));
    EXPECT_FALSE (editor._high_contrast);
    EXPECT_FALSE (editor._file_drag_active);
    EXPECT_EQ (editor.get_instance_nbr(), processor.get_instance_nbr());
    EXPECT_EQ (Layoutable::as_element (&editor), static_cast<Layoutable*> (&editor));
}

} // namespace layoutable_test
} // namespace tlvn
