#pragma once

namespace tlvn
{

/** A voice of the synthesizer, as far as the modulation code reads it: its index among the
    synthesizer's voices, which addresses every per-voice array (offsets, countdowns). The
    synthesizer sets it when it adds the voice; -1 until then. */
class Voice
{
public:
    Voice() = default;
    virtual ~Voice() = default;

    Voice (const Voice&) = delete;
    Voice& operator= (const Voice&) = delete;

    int _index = -1;
};

} // namespace tlvn
