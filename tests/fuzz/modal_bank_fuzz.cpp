// Modal banks as the resonator block stores them: any stored form gives a bank the audio thread
// can play, which rings finite and stores itself back unchanged.

#include "dsp/modal_bank.h"
#include "stored_vars.h"

#include <cmath>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    tlvn::fuzz::for_each_stored_var (data, size, [] (const juce::var& v)
    {
        std::unique_ptr<tlvn::ModalBank> bank (tlvn::ModalBank::create_from_var (v));
        const int n = bank->num_modes();
        if (n < 2 || n > tlvn::ModalBank::max_modes || bank->gains.size() != n)
            __builtin_trap();
        for (int i = 0; i < n; ++i)
            if (! std::isfinite (bank->ratios[i]) || ! std::isfinite (bank->gains[i]))
                __builtin_trap();
        if (tlvn::ModalBank::get_name_from_var (v) != bank->name)
            __builtin_trap();

        std::unique_ptr<tlvn::ModalBank> again (tlvn::ModalBank::create_from_var (bank->get_as_var()));
        if (again->ratios != bank->ratios || again->gains != bank->gains || again->name != bank->name)
            __builtin_trap();

        bank->set_sample_rate (48000.0);
        bank->set_params (220.0f, 0.5f, 3.0f, 0.0f);
        float x[64] {};
        x[0] = 1.0f;
        bank->process (x, 64);
        for (float s : x)
            if (! (std::abs (s) <= 1.0f))
                __builtin_trap();
    });
    return 0;
}
