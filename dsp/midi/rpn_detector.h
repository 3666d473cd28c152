#pragma once

#include <array>
#include <cstdint>

namespace tlvn
{

/** Follows registered and non-registered parameter messages per MIDI channel and says which
    data-entry controller completes one, so the caller can keep it away from a consumer that
    would read it as an ordinary controller.

    Controllers 99/98 (NRPN) and 101/100 (RPN) select the parameter number and forget the value;
    controller 6 sets the value's high byte and forgets its low byte, and completes once a
    parameter is selected; controller 38 sets the low byte and completes once a parameter and
    a high byte are set. The parameter stays selected after a complete message, so further data
    entry on that channel completes again. Audio thread; allocates nothing. */
class RpnDetector
{
public:
    /** Feeds one controller message (channel 1..16, controller and value 0..127); true when it
        completes a parameter message. Channels outside 1..16 are ignored. */
    bool completes_parameter_message (int channel, int controller, int value) noexcept
    {
        if (channel < 1 || channel > 16)
            return false;

        auto& s = _channels[size_t (channel - 1)];
        const auto byte = std::uint8_t (value & 0x7f);

        switch (controller)
        {
            case 99: s.param_msb = byte; s.forget_value(); s.is_nrpn = true; return false;
            case 98: s.param_lsb = byte; s.forget_value(); s.is_nrpn = true; return false;
            case 101: s.param_msb = byte; s.forget_value(); s.is_nrpn = false; return false;
            case 100: s.param_lsb = byte; s.forget_value(); s.is_nrpn = false; return false;
            case 6:
                s.value_msb = byte;
                s.value_lsb = unset;
                return s.has_parameter();
            case 38:
                s.value_lsb = byte;
                return s.has_parameter() && s.value_msb != unset;
            default: return false;
        }
    }

    /** Every channel back to nothing selected. */
    void reset() noexcept { _channels = {}; }

    /** Whether the channel's selection is an NRPN; for tests and diagnostics. */
    bool is_nrpn (int channel) const noexcept { return channel >= 1 && channel <= 16 && _channels[size_t (channel - 1)].is_nrpn; }

private:
    static constexpr std::uint8_t unset = 0xff;

    struct Channel
    {
        std::uint8_t param_msb = unset, param_lsb = unset, value_msb = unset, value_lsb = unset;
        bool is_nrpn = false;

        void forget_value() noexcept { value_msb = value_lsb = unset; }
        bool has_parameter() const noexcept { return param_msb != unset && param_lsb != unset; }
    };

    std::array<Channel, 16> _channels {};
};

} // namespace tlvn
