#pragma once

#include "blocks/block_chain_def.h"

#include <type_traits>

namespace tlvn
{

class AMBlock;
class AsymDriveBlock;
class CombFilterBlock;
class CrushBlock;
class DiffusorBlock;
class EQBlock;
class Ens60ChorusBlock;
class GainBlock;
class MagicEqBlock;
class MultiBandCompressorBlock;
class OrbModBlock;
class RMBlock;
class ResoBlock;
class SaturationBlock;

/** The block types that several chains offer. Each is registered the same way wherever it
    appears, so its instances and ids differ between chains only by the chain's id, name and the
    version prefix the chain passes: under the definition's current category, instances numbered
    1 and 2 (numbering not forced), sort order 0. The modulation types (ORBIT, AM, RM) take their
    instance count from the chain. The constants of each type (name, short name, type id,
    description, non-float names) are its class's own `get_block_type_info()`.

    The calling catalogue includes the block's header, which `BlockChainDef::add` needs. */
namespace SharedRegistration
{

/** Types registered with a count the chain gives. */
template <typename T>
inline constexpr bool takes_count = std::is_same_v<T, OrbModBlock> || std::is_same_v<T, AMBlock> || std::is_same_v<T, RMBlock>;

/** Types registered with two instances wherever they are offered. */
template <typename T>
inline constexpr bool two_instances =
    std::is_same_v<T, CombFilterBlock> || std::is_same_v<T, ResoBlock> || std::is_same_v<T, AsymDriveBlock>
    || std::is_same_v<T, CrushBlock> || std::is_same_v<T, SaturationBlock> || std::is_same_v<T, DiffusorBlock>
    || std::is_same_v<T, Ens60ChorusBlock> || std::is_same_v<T, GainBlock>
    || std::is_same_v<T, MultiBandCompressorBlock> || std::is_same_v<T, EQBlock> || std::is_same_v<T, MagicEqBlock>;

/** The shared registration of T with two instances: `add<GainBlock> (def, {})`. */
template <typename T>
void add (BlockChainDef& def, const juce::String& version_prefix)
{
    static_assert (two_instances<T>, "a shared type registered with two instances");
    def.add<T> (2, version_prefix, BlockNumbering::numbered, 0);
}

/** The shared registration of a modulation type with `count` instances:
    `add<OrbModBlock> (def, 3, {})`. */
template <typename T>
void add (BlockChainDef& def, int count, const juce::String& version_prefix)
{
    static_assert (takes_count<T>, "only the modulation types take a count");
    def.add<T> (count, version_prefix, BlockNumbering::numbered, 0);
}

} // namespace SharedRegistration

} // namespace tlvn
