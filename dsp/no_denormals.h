#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#if defined(__SSE2__) || defined(_M_X64)
    #include <xmmintrin.h>
#endif

namespace tlvn
{

/** juce::ScopedNoDenormals with a look first: subnormal inputs and results count as zero for
    the scope's lifetime, and the previous mode returns at its end. Where an outer scope already
    holds that mode, as the audio loop's does for everything it calls, the status register is
    neither written nor restored: each write of it costs the processor a wait. */
class ScopedDenormalsOff
{
public:
#if defined(__SSE2__) || defined(_M_X64)
    ScopedDenormalsOff() noexcept
        : _saved (_mm_getcsr())
    {
        if ((_saved & mask) != mask)
        {
            _mm_setcsr (_saved | mask);
            _wrote = true;
        }
    }

    ~ScopedDenormalsOff()
    {
        if (_wrote)
            _mm_setcsr (_saved);
    }

private:
    /** Flush to zero and denormals are zero, the bits juce's scope sets. */
    static constexpr unsigned int mask = 0x8040;
    unsigned int _saved;
    bool _wrote = false;
#else
private:
    const juce::ScopedNoDenormals _scope;
#endif

public:
    ScopedDenormalsOff (const ScopedDenormalsOff&) = delete;
    ScopedDenormalsOff& operator= (const ScopedDenormalsOff&) = delete;
};

} // namespace tlvn
