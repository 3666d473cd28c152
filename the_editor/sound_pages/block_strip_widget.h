#pragma once

#include "core/signal.h"
#include "ui_kit/std_layouts.h"
#include "widgets/buttons/strip_widget.h"

#include <memory>
#include <vector>

namespace tlvn
{

class BlockChain;
class PluginUi;

/** A row of components it owns, each one place wide: its W hint is the component count, or
    0.001 while it holds none, so an empty container takes next to no width. The fixed ends of a
    module strip. Message thread only. */
class WidContainer_H : public H_Layout
{
public:
    explicit WidContainer_H (PluginUi* plugin_ui);
    ~WidContainer_H() override;

    /** Shows and owns `c` at `pos` (the count appends). A position below 0 or past the count
        changes nothing and leaves `c` to the caller; false then. */
    bool insert_and_own (juce::Component* c, int pos);

    /** Re-adds the components in order with the W hint of their count and lays out; an owner that
        took a component out of `_components` calls it. */
    void rebuild();

    int size() const { return (int) _components.size(); }

    static constexpr float empty_weight = 0.001f;

    std::vector<std::shared_ptr<juce::Component>> _components;
};

/** The blocks of one chain side by side: blocks that must stay in front in `_left`, blocks that
    must stay last in `_right`, and the freely ordered ones between them in `_strip`, which the
    user drags to another place or out of the strip, followed by the plus button.

    A pure view: the page that owns it puts the panels in, keeps `index_map` in step and turns
    the two signals into strip edits. Positions on the signals are positions in the chain's strip
    tree, where every block of `_left` comes before the middle ones. Message thread only. */
class BlockStripWidget : public H_Layout
{
public:
    BlockStripWidget (PluginUi* plugin_ui, int n_slots, juce::String plus_tooltip, std::shared_ptr<BlockChain> chain);
    ~BlockStripWidget() override;

    /** Gives the middle part the places the two ends leave, as its W hint and its item count,
        re-adds its items and plus button and lays everything out. After every change of the ends. */
    void split_space();

    /** The blocks shown in `_left`: the entries -1 of `index_map`. */
    int left_count() const;

    /** The entries of `index_map` before `index` that equal `zone`: for an entry, its position
        in its part. */
    int count_before (int zone, int index) const;

    /** The strip-tree position of the middle part's item at `position`, skipping blocks shown
        without a panel; a position past the last item counts on from it. */
    int tree_index_of_middle (int position) const;

    /** The `index_map` entry of a block the strip shows without a panel, so that the map stays
        in step with the strip tree. */
    static constexpr int no_panel = 2;

    WidContainer_H _left;
    WidContainer_H _right;
    StripWidget_H _strip;
    std::shared_ptr<BlockChain> _chain;

    /** The colour names the page gives every panel's "block_name" and "block_acc". */
    juce::String block_name_clr { "block_name" };
    juce::String block_acc_clr { "block_acc" };

    /** Per block, in strip-tree order: -1 in `_left`, 0 in `_strip`, 1 in `_right`, or
        `no_panel`. */
    juce::Array<int> index_map;
    int n_slots = 0;

    /** (from, to) in strip-tree positions after the user dragged a middle block. */
    Signal<int, int> _on_item_changed_order { "BlockStripWidget::_on_item_changed_order" };
    /** The strip-tree position of a middle block the user dragged out of the strip. */
    Signal<int> _on_item_removed { "BlockStripWidget::_on_item_removed" };
    /** A press on the plus button. */
    Signal<> _on_plus_clicked { "BlockStripWidget::_on_plus_clicked" };

private:
    static SizeHints unit_hints();
};

} // namespace tlvn
