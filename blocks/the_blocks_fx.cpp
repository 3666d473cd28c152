#include "blocks/diffusor_block.h"
#include "blocks/ens60_chorus_block.h"
#include "blocks/eq_block.h"
#include "blocks/fx_chorus_block.h"
#include "blocks/fx_clouds_block.h"
#include "blocks/fx_delay_block.h"
#include "blocks/fx_grains_block.h"
#include "blocks/fx_loophole_block.h"
#include "blocks/fx_phaser_block.h"
#include "blocks/fx_reverb_block.h"
#include "blocks/fx_shimmer_block.h"
#include "blocks/gain_block.h"
#include "blocks/magic_eq_block.h"
#include "blocks/multi_band_compressor_block.h"
#include "blocks/shared_registrations.h"
#include "blocks/the_blocks.h"

namespace tlvn
{

// The effect chain's block types, two instances each, in the order of its add menu; their ids
// are stored in presets and host projects, so neither order, counts nor prefixes change. Here
// MBC follows GAIN (the per-voice chains list it after SMART EQ).
void TheBlocks::define_fx_bc (int)
{
    auto& def = *_fx1_def;

    def._current_category = "REVERBS";
    def.add<FxShimmerBlock> (2, {});
    def.add<FxCloudsBlock> (2, {});
    def.add<FxReverbBlock> (2, {});

    def._current_category = "DELAYS";
    def.add<FxGrainsBlock> (2, {});
    def.add<FxDelayBlock> (2, {});
    def.add<FxLoophole> (2, "z02_00");

    def._current_category = "MOD FX";
    def.add<FxPhaserBlock> (2, {});
    def.add<FxChorusBlock> (2, {});
    SharedRegistration::add<DiffusorBlock> (def, {});
    SharedRegistration::add<Ens60ChorusBlock> (def, {});

    def._current_category = "OTHER";
    SharedRegistration::add<GainBlock> (def, {});
    SharedRegistration::add<MultiBandCompressorBlock> (def, "z02_01");
    SharedRegistration::add<EQBlock> (def, "z02_01");
    SharedRegistration::add<MagicEqBlock> (def, "z04_03");

    finish (_fx1_def);
}

} // namespace tlvn
