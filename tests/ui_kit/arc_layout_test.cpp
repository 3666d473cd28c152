#include "ui_kit/arc_layout.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace tlvn
{
namespace arc_layout_test
{

struct Child
    : juce::Component
    , Layoutable
{
    explicit Child (float weight)
        : Layoutable (nullptr, *this, SizeHints())
    {
        _hints.W = weight;
    }
};

/** An arc layout of the given size with children of the given weights, laid out. */
struct Arc
{
    Arc (int w, int h, std::vector<float> weights)
    {
        for (float weight : weights)
        {
            children.push_back (std::make_unique<Child> (weight));
            layout.addAndMakeVisible (*children.back());
        }
        layout.setBounds (0, 0, w, h);
    }

    std::vector<juce::Rectangle<int>> bounds()
    {
        layout.resized();
        std::vector<juce::Rectangle<int>> all;
        for (auto& c : children)
            all.push_back (c->getBounds());
        return all;
    }

    // The children outlive the layout.
    std::vector<std::unique_ptr<Child>> children;
    ArcLayout layout { nullptr, SizeHints() };
};

using Bounds = std::vector<juce::Rectangle<int>>;

TEST (ArcLayout, PlacesEachCellOnTheArcAtTheMiddleOfItsWeight)
{
    // Centre (50, 125), radius 100: one child sits at the top of the arc.
    EXPECT_EQ (Arc (100, 50, { 1.0f }).bounds(), (Bounds { { 5, 2, 90, 45 } }));

    // Two halves at -0.1 and +0.1 turns, mirrored; x truncates towards zero (-31.3 gives -31).
    EXPECT_EQ (Arc (100, 50, { 1.0f, 1.0f }).bounds(), (Bounds { { -31, 21, 45, 45 }, { 86, 21, 45, 45 } }));

    // Odd halves: the centre uses the integer half of the width and the height.
    EXPECT_EQ (Arc (101, 51, { 1.0f }).bounds(), (Bounds { { 5, 2, 90, 45 } }));
}

TEST (ArcLayout, KeysMoveTheArcAndEqualAnglesStackTheChildren)
{
    Arc arc (400, 50, { 1.0f, 2.0f, 1.0f });
    for (const auto& [key, value] : { std::pair<const char*, float> { "phi1", 0.25f }, { "phi2", 0.25f }, { "cx", 0.0f },
                                      { "cy", 1.0f }, { "rad", 2.0f }, { "scale", 1.0f } })
    {
        ASSERT_NE (arc.layout._named_floats.get (key), nullptr) << key;
        arc.layout._named_floats.set_value (key, value);
    }
    EXPECT_TRUE (arc.layout._named_strings.set_value ("back_clr", "shade3"));
    EXPECT_EQ (arc.layout._back_clr._name, "shade3");

    // A quarter turn: every cell centred on the point right of the centre, radius 2 × 50.
    const auto all = arc.bounds();
    EXPECT_EQ (all, (Bounds { { 250, 50, 100, 50 }, { 200, 50, 200, 50 }, { 250, 50, 100, 50 } }));
    for (const auto& b : all)
        EXPECT_EQ (b.getCentre(), juce::Point<int> (300, 75));
}

TEST (ArcLayout, WeightsThatAddUpToNothingLeaveTheChildrenAlone)
{
    Arc arc (100, 50, { 0.0f, 0.0f });
    arc.children[0]->setBounds (1, 2, 3, 4);
    EXPECT_EQ (arc.bounds()[0], juce::Rectangle<int> (1, 2, 3, 4));

    Arc trailing (100, 50, { 1.0f, 0.0f, 0.0f });
    for (const auto& b : trailing.bounds())
        EXPECT_TRUE (b.getWidth() >= 0 && b.getHeight() >= 0) << b.toString();

    Arc none (100, 50, {});
    none.layout.resized();
}

} // namespace arc_layout_test
} // namespace tlvn
