#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace tlvn
{

class PluginProcessor;
class PluginUi;

/** Turns a modulation source's tree into its edit page: the page class of the tree's type, made
    with what that page needs, its parameter widgets bound (envelope and LFO pages) before it is
    returned. A type without a page gives a label showing the type's name (empty for an invalid
    tree); nothing is logged. The caller owns the page. Message thread only. */
class ModSrcPageProvider2
{
public:
    ModSrcPageProvider2() = delete;

    static std::unique_ptr<juce::Component> create_mod_src_page (PluginUi* editor, PluginProcessor* processor,
                                                                 juce::ValueTree source_tree);
};

} // namespace tlvn
