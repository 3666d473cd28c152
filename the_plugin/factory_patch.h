#pragma once

#include <juce_core/juce_core.h>

namespace tlvn
{

class TheModel;

/** The patch every new instance starts from, "THE GRAVOK.gravok" in "FACTORY": a sound that plays
    without any sample. The oscillator chain holds a wave generator (a saw of two gently detuned
    unison voices, fully mixed in), the filter chain a virtual-analog lowpass at a warm cutoff
    with some key tracking, and the main envelope opens at once and lets a note ring out.
    Built by code from a fresh instance, so the file always matches the product that reads it:
    scripts/make_factory_patch.cpp writes it into a factory folder, and the bundle carries the
    same file inside (the_plugin/resources/factory_default_patch.gravok, held to what the
    generator writes by a test). */
struct FactoryPatch
{
    /** Turns the model of a fresh instance into the default sound, without undo steps. Message
        thread. */
    static void shape_default_patch (TheModel& model);

    /** Builds the default sound in a new instance and writes it as "FACTORY/THE GRAVOK.gravok"
        under `product_factory_dir` (the product's folder of the factory folder), replacing an
        older file only once the new one is complete. The new instance starts from the default
        patch of this process's own factory folder when one exists there, never from the
        embedded copy; the shaping then applies on top of it. False when the file could not be written (logged; an older file
        stays). Message thread. */
    static bool write_default_patch (const juce::File& product_factory_dir);

    /** While it lives, new instances start without the embedded copy of the patch (as when no
        factory file is installed and the copy cannot be read): the bare instance the patch is
        built on. Message thread; not nested. */
    class BareInstances
    {
    public:
        BareInstances();
        ~BareInstances();
        BareInstances (const BareInstances&) = delete;
        BareInstances& operator= (const BareInstances&) = delete;

    private:
        const char* (*_before) (const char*, int&);
    };

    /** The patch's place under a product factory folder. */
    static juce::File default_patch_in (const juce::File& product_factory_dir);

    static constexpr float cutoff_hz = 2400.0f;
    static constexpr float resonance = 0.15f;
    static constexpr float key_tracking = 0.5f;
    /** The filter section's gain as a power of two: +6 dB, so that one note sits well above the
        noise floor while 24 leave the output stage headroom. */
    static constexpr float filter_gain = 1.0f;
    static constexpr float detune = 0.08f;
    static constexpr float attack_s = 0.005f;
    static constexpr float decay_s = 0.8f;
    static constexpr float sustain = 0.7f;
    static constexpr float release_s = 0.5f;
};

} // namespace tlvn
