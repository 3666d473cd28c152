#pragma once

#include "core/signal.h"

#include <juce_data_structures/juce_data_structures.h>

namespace tlvn
{

/** Re-emits the listener callbacks of one value tree as signals, so watchers connect slots that
    disconnect themselves instead of deriving from juce::ValueTree::Listener. */
class ValueTreeSignals : public juce::ValueTree::Listener
{
public:
    explicit ValueTreeSignals (juce::ValueTree tree);
    ~ValueTreeSignals() override;

    ValueTreeSignals (const ValueTreeSignals&) = delete;
    ValueTreeSignals& operator= (const ValueTreeSignals&) = delete;

    void valueTreePropertyChanged (juce::ValueTree& node, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index) override;
    void valueTreeChildOrderChanged (juce::ValueTree& parent, int old_index, int new_index) override;
    void valueTreeParentChanged (juce::ValueTree& tree) override;
    void valueTreeRedirected (juce::ValueTree& tree) override;

    const juce::ValueTree& get_tree() const { return _tree; }

private:
    juce::ValueTree _tree;

public:
    /** A property changed on the watched tree or any node below it. */
    Signal<juce::ValueTree&, const juce::Identifier&> _on_any_property_changed;
    /** A property changed on a node of the watched tree's type: what watchers connect to. */
    Signal<juce::ValueTree&, const juce::Identifier&> _on_property_changed;
    Signal<juce::ValueTree&, juce::ValueTree&> _on_child_added;
    Signal<juce::ValueTree&, juce::ValueTree&, int> _on_child_removed;
    Signal<juce::ValueTree&, int, int> _on_child_order_changed;
    Signal<juce::ValueTree&> _on_parent_changed;
    Signal<juce::ValueTree&> _on_redirected;
};

} // namespace tlvn
