#pragma once

namespace tlvn
{

class TheUixBase;
class VoiceBlock;

/** Enters the panel code of the effect blocks that wire more than the generic binding: shimmer,
    delay, looper, ensemble chorus and multi-band compressor. A type that has hooks already keeps
    them. Message thread; the product editor calls it whenever one is built. */
void add_effect_panel_hooks();

/** The ensemble chorus's three lamps: only the one of the block's present mode is lit (none for
    a mode outside the three). */
void update_ensemble_lamps (TheUixBase& page, const VoiceBlock& block);

} // namespace tlvn
