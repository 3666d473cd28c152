#include "blocks/am_block.h"
#include "blocks/asym_drive_block.h"
#include "blocks/comb_filter_block.h"
#include "blocks/crush_block.h"
#include "blocks/diffusor_block.h"
#include "blocks/ens60_chorus_block.h"
#include "blocks/eq_block.h"
#include "blocks/fm_block.h"
#include "blocks/gain_block.h"
#include "blocks/magic_eq_block.h"
#include "blocks/multi_band_compressor_block.h"
#include "blocks/orb_mod_block.h"
#include "blocks/reso_block.h"
#include "blocks/rm_block.h"
#include "blocks/saturation_block.h"
#include "blocks/shared_registrations.h"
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

    def._current_category = "MODULATION";
    def.add<FMBlock> (2, {});
    SharedRegistration::add<OrbModBlock> (def, 2, {});
    SharedRegistration::add<AMBlock> (def, 2, {});
    SharedRegistration::add<RMBlock> (def, 2, {});

    def._current_category = "FILTER";
    SharedRegistration::add<CombFilterBlock> (def, {});
    SharedRegistration::add<ResoBlock> (def, "z03_00");

    def._current_category = "DISTORT";
    SharedRegistration::add<AsymDriveBlock> (def, {});
    SharedRegistration::add<CrushBlock> (def, {});
    SharedRegistration::add<SaturationBlock> (def, "z03_01");

    def._current_category = "GENERATION";
    def.add<WaveGenBlock> (3, {});

    def._current_category = "EFFECT";
    SharedRegistration::add<DiffusorBlock> (def, {});
    SharedRegistration::add<Ens60ChorusBlock> (def, {});

    def._current_category = "UTILITY";
    SharedRegistration::add<GainBlock> (def, {});
    SharedRegistration::add<EQBlock> (def, "z02_01");
    SharedRegistration::add<MagicEqBlock> (def, "z04_03");
    SharedRegistration::add<MultiBandCompressorBlock> (def, "z02_01");
    // Always at the top of the strip; the voice reads its parameters by their ids.
    def.add<TransposeBlock> (1, {}, BlockNumbering::single);

    finish (_osc1_def);
}

} // namespace tlvn
