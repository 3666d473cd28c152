#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace tlvn
{

class BlockWidget;
class ResoBlock;
class TheUixBase;

/** Enters the panel code of the filter blocks: the lowpass, multimode and comb filters' value
    displays, the multimode filter's Track and Offset, and the resonator's source row, drop zone
    and menu. A type that has hooks already keeps them. Message thread; the product editor calls
    it whenever one is built. */
void add_filter_panel_hooks();

/** The resonator panel's "src_label" shows the left bank's name in capitals. */
void update_src_label (TheUixBase& page, const ResoBlock& block);

/** The resonator's source menu: "DEFAULT", "CHOOSE WAV ..." and, when the factory's training
    samples folder holds audio files, one item per file by name. Each pick trains (or resets)
    the block as one undo step. */
juce::PopupMenu create_reso_source_menu (TheUixBase& page, std::shared_ptr<ResoBlock> block);

/** Asks for a training file without waiting, starting in the remembered training folder (the
    user's documents when it is gone); a chosen file's folder is remembered, then the block
    trains from the file. Nothing happens once the page is gone. */
void choose_training_file (TheUixBase& page, std::shared_ptr<ResoBlock> block);

} // namespace tlvn
