#include "dsp/real_inverse_fft.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

namespace tlvn
{

struct RealInverseFFT::Shared
{
    explicit Shared (int order)
        : half (order - 1)
        , twiddles ((size_t) (1 << (order - 1)))
    {
        const int size = 1 << order;
        for (int k = 0; k < size / 2; ++k)
        {
            const double angle = juce::MathConstants<double>::twoPi * k / size;
            twiddles[(size_t)k] = { float (0.5 * std::cos (angle)), float (0.5 * std::sin (angle)) };
        }
    }

    /** The one of this order while any transform holds it, made by the first that asks. */
    static std::shared_ptr<const Shared> of_order (int order)
    {
        static std::mutex lock;
        static std::map<int, std::weak_ptr<const Shared>> made;

        const std::lock_guard<std::mutex> guard (lock);
        auto shared = made[order].lock();
        if (shared == nullptr)
        {
            shared = std::make_shared<const Shared> (order);
            made[order] = shared;
        }
        return shared;
    }

    juce::dsp::FFT half;
    std::vector<std::complex<float>> twiddles;
};

RealInverseFFT::RealInverseFFT (int order)
    : size (1 << std::max (order, 1))
    , half_size (size / 2)
    , shared (Shared::of_order (std::max (order, 1)))
    , half (shared->half)
    , twiddles (shared->twiddles)
    , packed ((size_t)half_size)
    , unpacked ((size_t)half_size)
{
}

void RealInverseFFT::AT_perform (float* data) noexcept
{
    // With X the spectrum of x, even samples e and odd samples o: E[k] = (X[k] + X[k + N]) / 2
    // and O[k] = (X[k] − X[k + N])·e^(2πik/n) / 2, where X[k + N] = conj(X[N − k]). The half-size
    // inverse of E + i·O gives e + i·o.
    const auto bin = [data] (int k) { return std::complex<float> (data[2 * k], data[2 * k + 1]); };
    const float dc = data[0];
    const float nyquist = data[2 * half_size];

    packed[0] = { 0.5f * (dc + nyquist), 0.5f * (dc - nyquist) };
    for (int k = 1; k < half_size; ++k)
    {
        const auto a = bin (k);
        const auto b = std::conj (bin (half_size - k));
        const auto even = 0.5f * (a + b);
        const auto d = a - b;
        const auto& w = twiddles[(size_t)k];
        const std::complex<float> odd { d.real() * w.real() - d.imag() * w.imag(),
                                        d.real() * w.imag() + d.imag() * w.real() };
        packed[(size_t)k] = { even.real() - odd.imag(), even.imag() + odd.real() };
    }

    half.perform (packed.data(), unpacked.data(), true);

    for (int m = 0; m < half_size; ++m)
    {
        data[2 * m] = unpacked[(size_t)m].real();
        data[2 * m + 1] = unpacked[(size_t)m].imag();
    }
}

} // namespace tlvn
