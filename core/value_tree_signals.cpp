/*
 * Listens to one value tree and forwards each callback, arguments unchanged, to its matching
 * signal; property changes go out on one signal or two.
 */
#include "core/value_tree_signals.h"

namespace tlvn
{

ValueTreeSignals::ValueTreeSignals (juce::ValueTree tree)
    : _tree (std::move (tree))
{
    // JUCE ties a listener to the ValueTree object it was added to, so registration lasts with
    // this member, not the caller's copy.
    if (_tree.isValid())
        _tree.addListener (this);
}

ValueTreeSignals::~ValueTreeSignals()
{
    // First, so that no callback arrives while the signals are destroyed.
    _tree.removeListener (this);
}

void ValueTreeSignals::valueTreePropertyChanged (juce::ValueTree& node, const juce::Identifier& property)
{
    _on_any_property_changed.emit (node, property);

    // Compares types, not identity: a descendant sharing the root's type also passes, while one of
    // another type reaches only the signal above.
    if (node.getType() == _tree.getType())
        _on_property_changed.emit (node, property);
}

void ValueTreeSignals::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    _on_child_added.emit (parent, child);
}

void ValueTreeSignals::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index)
{
    _on_child_removed.emit (parent, child, index);
}

void ValueTreeSignals::valueTreeChildOrderChanged (juce::ValueTree& parent, int old_index, int new_index)
{
    _on_child_order_changed.emit (parent, old_index, new_index);
}

void ValueTreeSignals::valueTreeParentChanged (juce::ValueTree& tree)
{
    _on_parent_changed.emit (tree);
}

void ValueTreeSignals::valueTreeRedirected (juce::ValueTree& tree)
{
    _on_redirected.emit (tree);
}

} // namespace tlvn
