#include "blocks/asym_drive_block.h"
#include "blocks/comb_filter_block.h"
#include "blocks/crush_block.h"
#include "blocks/diffusor_block.h"
#include "blocks/ens60_chorus_block.h"
#include "blocks/eq_block.h"
#include "blocks/gain_block.h"
#include "blocks/magic_eq_block.h"
#include "blocks/multi_band_compressor_block.h"
#include "blocks/reso_block.h"
#include "blocks/saturation_block.h"
#include "blocks/the_blocks.h"
#include "blocks/transpose_block.h"
#include "blocks/wave_gen_block.h"

namespace tlvn
{

// The oscillator chain's block types, in the order of its add menu; their ids are stored in
// presets and host projects, so neither order, counts nor prefixes change. Every voice
// pre-creates each instance.
void TheBlocks::define_osc_bc (int)
{
    auto& def = *_osc1_def;

    def._current_category = "FILTER";
    def.add<CombFilterBlock> (2, {});
    def.add<ResoBlock> (2, "z03_00");

    def._current_category = "DISTORT";
    def.add<AsymDriveBlock> (2, {});
    def.add<CrushBlock> (2, {});
    def.add<SaturationBlock> (2, "z03_01");

    def._current_category = "GENERATION";
    def.add<WaveGenBlock> (3, {});

    def._current_category = "EFFECT";
    def.add<DiffusorBlock> (2, {});
    def.add<Ens60ChorusBlock> (2, {});

    def._current_category = "UTILITY";
    def.add<GainBlock> (2, {});
    def.add<EQBlock> (2, "z02_01");
    def.add<MagicEqBlock> (2, "z04_03");
    def.add<MultiBandCompressorBlock> (2, "z02_01");
    // Always at the top of the strip; the voice reads its parameters by their ids.
    def.add<TransposeBlock> (1, {}, BlockNumbering::single);

    finish (_osc1_def);
}

} // namespace tlvn
