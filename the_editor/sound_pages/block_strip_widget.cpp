/*
 * Splits one row into two fixed ends and a freely ordered middle, and translates middle positions
 * into positions in the chain's strip tree. A drag in the middle part arrives as a middle
 * position, goes through `tree_index_of_middle` and leaves on this widget's own signals. That
 * translation reads `index_map`, so the map has to match the tree before a gesture is handled.
 * `split_space` reads the sizes of both ends, so it has to run again once a panel enters or leaves
 * one.
 */
#include "the_editor/sound_pages/block_strip_widget.h"

#include "blocks/block_chain.h"
#include "blocks/block_strip_state.h"

namespace tlvn
{

SizeHints BlockStripWidget::unit_hints()
{
    SizeHints hints;
    hints.W = 1.0f;
    hints.H = 1.0f;
    return hints;
}

WidContainer_H::WidContainer_H (PluginUi* plugin_ui)
    : H_Layout (plugin_ui, SizeHints())
{
    _hints.W = empty_weight;
}

WidContainer_H::~WidContainer_H()
{
    // The components go while this is still a whole component.
    removeAllChildren();
    _components.clear();
}

bool WidContainer_H::insert_and_own (juce::Component* c, int pos)
{
    if (c == nullptr || pos < 0 || pos > size())
        return false;

    c->setVisible (true);
    _components.insert (_components.begin() + pos, std::shared_ptr<juce::Component> (c));
    rebuild();
    return true;
}

void WidContainer_H::rebuild()
{
    // Detaching deletes nothing, since `_components` holds the ownership; adding the components
    // again makes the child order follow the vector.
    removeAllChildren();
    _hints.W = _components.empty() ? empty_weight : (float) _components.size();
    for (auto& component : _components)
    {
        add_child (*component, true);
        component->setVisible (true);
    }
    resized();
}

BlockStripWidget::BlockStripWidget (PluginUi* plugin_ui, int slots, juce::String plus_tooltip,
                                    std::shared_ptr<BlockChain> chain)
    : H_Layout (plugin_ui, unit_hints())
    , _left (plugin_ui)
    , _right (plugin_ui)
    , _strip (plugin_ui)
    , _chain (std::move (chain))
    , n_slots (slots)
{
    _strip.set_max_items (n_slots);
    _strip.get_plus_button().set_tooltip (plus_tooltip);
    _strip._remove_on_drag_out = true;

    const auto strip_id = _chain != nullptr && _chain->_bss != nullptr ? _chain->_bss->_strip_type.toString() : juce::String();
    _left._name = "left  " + strip_id;
    _right._name = "right " + strip_id;
    _strip._name = "mid" + strip_id;

    // Both positions are translated before the page reacts and changes the map. With one left
    // block and three middle ones, a drag from 0 to 2 leaves as 1 to 3.
    _strip._on_item_changed_order.connect (this, [this] (int from, int to) {
        _on_item_changed_order.emit (tree_index_of_middle (from), tree_index_of_middle (to));
    });
    _strip._on_item_dropped_outside.connect (this, [this] (int at) { _on_item_removed.emit (tree_index_of_middle (at)); });
    _strip.get_plus_button().on_click.connect (this, [this] (bool, const juce::MouseEvent&) { _on_plus_clicked.emit(); });

    add_child (_left, true);
    add_child (_strip, true);
    add_child (_right, true);

    // The middle strip's own settings, reached through this element's name in the script.
    _named_floats.add ("plus_size", &_strip._plus_size);
    _named_floats.add ("plus_L", &_strip.get_plus_button()._hints.L);
    _named_floats.add ("plus_R", &_strip.get_plus_button()._hints.R);
    _named_floats.add ("plus_T", &_strip.get_plus_button()._hints.T);
    _named_floats.add ("allow_drag", &_strip._allow_drag);
    _named_strings.add ("plus_clr", &_strip.get_plus_button()._off_clr._name);
    _named_strings.add ("block_name_clr", &block_name_clr);
    _named_strings.add ("block_acc_clr", &block_acc_clr);

    split_space();
}

BlockStripWidget::~BlockStripWidget()
{
    unlink_from_all();
    removeAllChildren();
}

int BlockStripWidget::left_count() const
{
    int k = 0;
    for (const auto where : index_map)
        k += where < 0 ? 1 : 0;
    return k;
}

int BlockStripWidget::count_before (int zone, int index) const
{
    int n = 0;
    for (int i = 0; i < juce::jmin (index, index_map.size()); ++i)
        n += index_map.getUnchecked (i) == zone ? 1 : 0;
    return n;
}

int BlockStripWidget::tree_index_of_middle (int position) const
{
    // Without blocks lacking a panel this is the position plus the left blocks.
    int seen = 0;
    // Starting at the last left block covers an empty middle: two left blocks and position 0 give
    // 2. With the map {-1, 0, 2, 0, 1}, position 1 skips the entry without a panel and gives 3,
    // while position 2 is past the last item and gives 3 + 1 + 0 = 4.
    int last = left_count() - 1;
    for (int i = 0; i < index_map.size(); ++i)
    {
        if (index_map.getUnchecked (i) != 0)
            continue;
        if (seen == position)
            return i;
        ++seen;
        last = i;
    }
    return last + 1 + (position - seen);
}

void BlockStripWidget::split_space()
{
    // An end's weight is its component count, so giving the middle the remaining count keeps the
    // places equally wide: 8 slots with one block at each end leave a weight of 6.
    const int m = n_slots - _left.size() - _right.size();
    _strip._hints.W = (float) juce::jmax (0, m);
    _strip.set_max_items (m);

    for (int i = 0; i < _strip.num_items(); ++i)
        if (auto* item = _strip.get_item (i))
        {
            _strip.add_child (*item, true);
            item->setVisible (true);
        }
    _strip.add_child (_strip.get_plus_button(), true);

    _strip.resized();
    resized();
}

} // namespace tlvn
