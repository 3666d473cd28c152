#include "the_editor/the_ui.h"

namespace tlvn
{

std::vector<std::unique_ptr<Uix>> make_page_pieces (TheUi& ui)
{
    juce::ignoreUnused (ui);
    std::vector<std::unique_ptr<Uix>> pieces;

    // One row a page piece, in this order: main tabs, save, undo, other, author, modulation,
    // oscillator, the block strips of "midi", "osc1", "fil" and "fx1", setup, presets, freeze.
    // A page that does not exist yet has no row; the modulation page's absence is logged when
    // the editor looks for it.

    return pieces;
}

} // namespace tlvn
