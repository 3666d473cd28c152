#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace tlvn
{

class BlockChain;
class BlockStripState;
class BlockStripUix;
class ModulationRegistry;
class PluginUi;
class Receiver;
class TlvnUndoManager;
class UiKit;

/** What every source page keeps of the source it edits: the source's tree, the undo manager its
    edits go to, its object id and number ("MOD_SRC_INDEX"), the modulation registry, and the
    controller of the page's mapper strip (null without one). A page's destructor drops the
    controller before its kit, whose widgets the controller addresses. */
struct SourcePageBase
{
    /** The period of a page's timer, which ticks its strip's controller, and the strip's width in
        blocks. */
    static constexpr int timer_ms = 50;
    static constexpr int strip_slots = 3;

    SourcePageBase (juce::ValueTree tree, TlvnUndoManager* um, std::shared_ptr<ModulationRegistry> mod_reg);

    /** Ticks the mapper strip's controller, when there is one. */
    void tick_mapper_strip();

    juce::ValueTree _tree;
    TlvnUndoManager* _um;
    juce::String _object_id;
    std::shared_ptr<ModulationRegistry> _mod_reg;
    std::shared_ptr<BlockStripUix> _block_strip_uix;
    int _index;
};

/** A source's chain of mapper blocks with the strip state that edits it; both empty for a source
    the model keeps none for. */
struct MapperStrip
{
    std::shared_ptr<BlockChain> chain;
    std::shared_ptr<BlockStripState> state;
};

/** The mapper strip of expression source n (1 to 3) of the product editor's model. For any other
    source, and without the product editor, none, with one log line naming `source`. */
MapperStrip expression_mapper_strip (PluginUi* ui, int n, const juce::String& source);

/** The mapper strip of a source kind the product keeps no chains for (MIDI and math sources, as a
    foreign state may hold them): none, with one log line naming `source`. */
MapperStrip missing_mapper_strip (const juce::String& source);

/** The controller of the kit's strip widget "blockchain" for the strip state, initialised as the
    editor initialises its page pieces; null without the product editor or a strip state, and the
    widget then stays an empty strip. Its owner ticks it. */
std::shared_ptr<BlockStripUix> start_mapper_strip (PluginUi* ui, std::shared_ptr<BlockStripState> state, UiKit& kit);

/** The name of a stored input (mode and controller in the numbering of `ModSrcMidiBase::Mode`) as
    a source page shows it: a mode or controller out of range shows as the nearest valid one, so
    the page always names an entry of the input menu. */
juce::String shown_input_name (int mode, int cc);

/** Runs `action` after a press with any button on any of the kit's widgets of those names: posted
    to the message loop, since a menu opened inside the press would close again at its release,
    and dropped when `page` is gone by then. */
void on_press (UiKit& kit, const juce::StringArray& names, Receiver& page, std::function<void()> action);

} // namespace tlvn
