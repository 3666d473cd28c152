#pragma once

#include "blocks/block_base.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace tlvn
{

class BlockChain;
class BlockWidget;
class LayoutReader;
class PluginUi;
class VoiceBlock;

/** The block side of one module strip: the plus menu of the block types the strip's chain
    offers, and the panel of each block the strip shows. Holds the strip's reference chain; the
    page keeps it as long as it shows the strip. Message thread only. */
class BlockWidgetFactory
{
public:
    /** What a pick in the plus menu hands over: the chosen instance's identity and the instance. */
    using OnChoice = std::function<void (BlockBase, std::shared_ptr<VoiceBlock>)>;

    /** A category starts a new column once the current one holds this many lines (a header or
        separator counts two, an entry one). */
    static constexpr int lines_per_column = 13;

    /** The section a block without a layout of its own is shown with: this and its number of
        float parameters. */
    static constexpr const char* generic_layout_prefix = "GenericBlockWidget_";

    explicit BlockWidgetFactory (std::shared_ptr<BlockChain> chain);

    /** One entry per block type, at the place of its first instance, under its category's
        header (a category beginning with "-" gets a separator instead): enabled and bound to
        the type's first free instance, or greyed out when every instance is in use. The menu's
        item ids count up from `first_item_id`. */
    juce::PopupMenu create_plus_menu (OnChoice on_choice, int first_item_id = 1) const;

    /** The panel of the strip's block child, built, bound and running; null when the chain
        holds no block for the child. */
    std::unique_ptr<BlockWidget> create_new_component (PluginUi* ui, const juce::ValueTree& child) const;

    /** The section a block's panel is read from: the block's own layout when it has one and the
        script defines it, else the generic one for its number of float parameters. */
    static juce::String layout_id_for (VoiceBlock& block, const LayoutReader& reader);

    /** The short name, with the instance number from 2 on, in capitals. */
    static juce::String display_name (const BlockBase& block);

    /** What the name label shows: the display name without " 2" and " 3", so the first three
        instances read alike and only more than three are told apart. */
    static juce::String label_text (const BlockBase& block);

    /** Whether the script has a section of that name. */
    static bool has_section (const LayoutReader& reader, const juce::String& name);

    const std::shared_ptr<BlockChain> _chain;
};

} // namespace tlvn
