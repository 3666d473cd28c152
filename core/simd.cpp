/*
 * Compares the vector primitives with known results, once per process. Each comparison goes
 * through check_condition, which counts it and latches a failure in a static flag; run_checks then
 * reads that flag on every call, so each later caller is told about a failure found by the first.
 * Operands are built at run time, while expected values are plain constants. The Hann
 * approximation is the exception: it is measured against the scalar cosine and may deviate by a
 * set limit.
 */
#include "core/simd.h"

#include "core/the_log.h"

namespace tlvn
{

namespace simd_detail
{
namespace
{
// Operands pass through here so that the checks run the primitives on this processor instead of
// results the compiler worked out while building.
template <typename T>
T at_run_time (T value)
{
    // The compiler must perform a volatile read, so it cannot assume the value is still the
    // constant that was passed in.
    volatile T keep = value;
    return keep;
}

Vec4f lanes (float a, float b, float c, float d)
{
    return { at_run_time (a), at_run_time (b), at_run_time (c), at_run_time (d) };
}

void instance_error (const Logging* instance_log, const juce::String& text)
{
    if (instance_log != nullptr)
        instance_log->log_error (text);
    else
        TheLog::log_static_error (text);
}
} // namespace
} // namespace simd_detail

// The error flag is only ever set here, never reset, so one failure outlasts all later successes.
bool SIMD::check_condition (bool condition, juce::String name)
{
    ++_nbr_checks_performed;

    if (! condition)
    {
        TheLog::log_static_error ("error when running SIMD check: " + name);
        _has_errors = true;
    }

    return condition;
}

double SIMD::fast_hann_pm_max_deviation()
{
    const float half_pi = juce::MathConstants<float>::pi * 0.5f;
    double largest = 0.0;

    for (int i = 0; i < 200; i += 4)
    {
        float x[4];
        for (int lane = 0; lane < 4; ++lane)
            x[lane] = simd_detail::at_run_time (float (i + lane) * 0.01f - 1.0f);

        const auto approximation = fast_hann_pm (Vec4f (x[0], x[1], x[2], x[3]));

        for (int lane = 0; lane < 4; ++lane)
        {
            const float c = std::cos (half_pi * x[lane]);
            largest = std::max (largest, std::abs (double (approximation[lane]) - double (c * c)));
        }
    }

    return largest;
}

void SIMD::run_checks (const Logging* instance_log)
{
    // Stands outside the once-only block so that every caller's log gets the message; the checks
    // below still run, and the error flag is left alone.
    if (! juce::SystemStats::hasSSE())
        simd_detail::instance_error (instance_log, "CPU does not support SIMD version of the plugin. ");

    if (! _has_performed_checks)
    {
        {
            // These roots are exactly representable as floats, so comparing with == is valid.
            const auto roots = sqrt (simd_detail::lanes (0.0f, 1.0f, 4.0f, 2.25f));
            check_condition (roots[0] == 0.0f, "sqrt test 0");
            check_condition (roots[1] == 1.0f, "sqrt test 1");
            check_condition (roots[2] == 2.0f, "sqrt test 2");
            check_condition (roots[3] == 1.5f, "sqrt test 3");
        }

        check_condition (all_equal (simd_detail::lanes (1.0f, -6.0f, 7.5f, 0.0f) / simd_detail::lanes (4.0f, 3.0f, -2.5f, 8.0f),
                                    Vec4f (0.25f, -2.0f, -3.0f, 0.0f)),
                         "div test 1");

        {
            const int a = simd_detail::at_run_time (7);
            const Vec4i all (a);
            // Different values per lane also prove the lane order, which four equal lanes could
            // not.
            const Vec4i each (a, -a, 0, a * 1000000);
            check_condition (all[0] == 7 && all[1] == 7 && all[2] == 7 && all[3] == 7, "int init check 0");
            check_condition (each[0] == 7 && each[1] == -7, "int init check 1");
            check_condition (each[2] == 0 && each[3] == 7000000, "int init check 2");
            // The round trip is lossless because 7000000 is below 2^24, up to which a float holds
            // every int.
            check_condition (all_equal (to_nearest_int (to_float (each)), each), "int init check 3");
        }

        // Truncation would give 2, 2, 1, 11, so lanes 1 and 2 tell rounding from it.
        check_condition (all_equal (to_nearest_int (simd_detail::lanes (2.0f, 2.7f, 1.9f, 11.2f)), Vec4i (2, 3, 2, 11)),
                         "float to int conversion");

        {
            // The lanes cover equal, less, greater and equal negative operands, so each of the six
            // comparisons yields its own pattern of ones and zeros.
            const auto a = simd_detail::lanes (1.0f, 2.0f, 3.0f, -4.0f);
            const auto b = simd_detail::lanes (1.0f, 3.0f, 2.0f, -4.0f);
            const Vec4f yes (1.0f);
            const Vec4f no (0.0f);
            const auto picks = [] (Vec4f picked, float l0, float l1, float l2, float l3) {
                return all_equal (picked, Vec4f (l0, l1, l2, l3));
            };
            check_condition (picks (iff_eq (a, b, yes, no), 1, 0, 0, 1), "iff EQ test");
            check_condition (picks (iff_neq (a, b, yes, no), 0, 1, 1, 0), "iff NEQ test");
            check_condition (picks (iff_gt (a, b, yes, no), 0, 0, 1, 0), "iff GT test");
            check_condition (picks (iff_lt (a, b, yes, no), 0, 1, 0, 0), "iff LT test");
            check_condition (picks (iff_gteq (a, b, yes, no), 1, 0, 1, 1), "iff GTEQ test");
            check_condition (picks (iff_lteq (a, b, yes, no), 1, 1, 0, 1), "iff LTEQ test");
        }

        check_condition (all_equal (max (simd_detail::lanes (3.0f, 2.0f, 2.4f, 1.0f), simd_detail::lanes (1.0f, 2.0f, 2.5f, 3.0f)),
                                    Vec4f (3.0f, 2.0f, 2.5f, 3.0f)),
                         "max test");
        check_condition (all_equal (min (simd_detail::lanes (1.0f, 2.0f, 2.5f, 3.0f), simd_detail::lanes (3.0f, 2.0f, 2.4f, 1.0f)),
                                    Vec4f (1.0f, 2.0f, 2.4f, 1.0f)),
                         "min test");
        check_condition (all_equal (abs (simd_detail::lanes (-1.5f, 2.0f, -0.0f, -1.0e30f)),
                                    Vec4f (1.5f, 2.0f, 0.0f, 1.0e30f)),
                         "abs test");
        check_condition (all_equal (-simd_detail::lanes (-1.5f, 2.0f, 0.25f, -1.0e30f),
                                    Vec4f (1.5f, -2.0f, -0.25f, 1.0e30f)),
                         "minus test");
        // The negative lanes tell truncation from flooring, which would give -1 and -3 instead of
        // 0 and -2.
        check_condition (all_equal (to_float (truncate_to_int (simd_detail::lanes (1.7f, 1.3f, -0.3f, -2.3f))),
                                    Vec4f (1.0f, 1.0f, 0.0f, -2.0f)),
                         "trunc test");
        // Min followed by max clamps to [-3, 3]: -7 becomes -3 and 4 becomes 3, while -2 and 3
        // pass unchanged.
        check_condition (all_equal (max (min (simd_detail::lanes (-7.0f, -2.0f, 3.0f, 4.0f), Vec4f (3.0f)), Vec4f (-3.0f)),
                                    Vec4f (-3.0f, -2.0f, 3.0f, 3.0f)),
                         "limits 1 test ");
        check_condition (fast_hann_pm_max_deviation() <= fast_hann_pm_limit, "fast_hann_pm");

        if (! _has_errors)
            TheLog::log_static_msg ("Performed " + juce::String (_nbr_checks_performed)
                                    + " SIMD checks w/o any issue.");

        // Set after a failed run too: the checks are not repeated, and the error flag alone
        // carries the outcome to later calls.
        _has_performed_checks = true;
    }

    if (_has_errors)
        simd_detail::instance_error (instance_log, "Implementation error(s) in SIMD. ");
}

} // namespace tlvn
