#pragma once

#include "ui_kit/layoutable.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tlvn
{

/** Stacks its children from top to bottom, each getting a share of the height proportional to its
    H weight. Every share is taken from the room still left, so rounding never accumulates: the
    last child absorbs it. Every child but the last gets at least one pixel, and placing stops as
    soon as the weight still to hand out is exactly 0: trailing children of weight 0 keep their
    bounds. Children must be elements. Message thread only. */
class V_Layout
    : public juce::Component
    , public Layoutable
{
public:
    V_Layout (PluginUi* plugin_ui, const SizeHints& hints);

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The background, under the frame; "back_clr" in the layout script. */
    NamedColour _back_clr { "invisible" };
};

/** Places its children from left to right, each getting a share of the width proportional to its W
    weight, taken from the room still left; the last child gets the rest. Unlike the vertical
    layout there is no one-pixel minimum and every child is placed: a child of weight 0 gets width
    0. Children must be elements. Message thread only. */
class H_Layout
    : public juce::Component
    , public Layoutable
{
public:
    H_Layout (PluginUi* plugin_ui, const SizeHints& hints);

    void paint (juce::Graphics& g) override;
    void resized() override;

    NamedColour _back_clr { "invisible" };
};

/** Gives every child the whole area, each cut only by its own margins; later children lie in
    front. Message thread only. */
class Layered_Layout
    : public juce::Component
    , public Layoutable
{
public:
    Layered_Layout (PluginUi* plugin_ui, const SizeHints& hints);

    void paint (juce::Graphics& g) override;
    void resized() override;

    NamedColour _back_clr { "invisible" };
};

/** Places each child at X, Y with size W, H, all fractions of the layout's size; X = -1 centres
    the child horizontally. Message thread only. */
class FixedPosLayout
    : public juce::Component
    , public Layoutable
{
public:
    FixedPosLayout (PluginUi* plugin_ui, const SizeHints& hints);

    void paint (juce::Graphics& g) override;
    void resized() override;

    NamedColour _back_clr { "invisible" };
};

} // namespace tlvn
