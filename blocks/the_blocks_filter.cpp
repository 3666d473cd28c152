#include "blocks/am_block.h"
#include "blocks/analog_filter_block.h"
#include "blocks/asym_drive_block.h"
#include "blocks/comb_filter_block.h"
#include "blocks/crush_block.h"
#include "blocks/diffusor_block.h"
#include "blocks/ens60_chorus_block.h"
#include "blocks/eq_block.h"
#include "blocks/gain_block.h"
#include "blocks/magic_eq_block.h"
#include "blocks/mm_filter_block.h"
#include "blocks/multi_band_compressor_block.h"
#include "blocks/orb_mod_block.h"
#include "blocks/reso_block.h"
#include "blocks/rm_block.h"
#include "blocks/saturation_block.h"
#include "blocks/shared_registrations.h"
#include "blocks/the_blocks.h"

namespace tlvn
{

// The filter chain's block types, in the order of its add menu; their ids are stored in
// presets and host projects, so neither order, counts nor prefixes change.
void TheBlocks::define_filter_bc()
{
    auto& def = *_fil_def;

    def._current_category = "FILTER";
    def.add<AnalogFilterBlock> (2, {});
    def.add<MmFilterBlock> (2, {});
    SharedRegistration::add<CombFilterBlock> (def, {});
    SharedRegistration::add<ResoBlock> (def, "z03_00");

    // One instance more than every other type of the chain.
    def._current_category = "MODULATION";
    SharedRegistration::add<OrbModBlock> (def, 3, {});
    SharedRegistration::add<AMBlock> (def, 3, {});
    SharedRegistration::add<RMBlock> (def, 3, {});

    def._current_category = "DISTORT";
    SharedRegistration::add<AsymDriveBlock> (def, {});
    SharedRegistration::add<CrushBlock> (def, {});
    SharedRegistration::add<SaturationBlock> (def, "z03_01");

    def._current_category = "EFFECT";
    SharedRegistration::add<DiffusorBlock> (def, {});
    SharedRegistration::add<Ens60ChorusBlock> (def, {});

    def._current_category = "OTHER";
    SharedRegistration::add<GainBlock> (def, {});
    SharedRegistration::add<EQBlock> (def, "z02_01");
    SharedRegistration::add<MagicEqBlock> (def, "z04_03");
    SharedRegistration::add<MultiBandCompressorBlock> (def, "z02_01");

    finish (_fil_def);
}

} // namespace tlvn
