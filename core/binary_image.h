#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace tlvn
{

/** The resources embedded in the plug-in, found by name: the embedded file's name with the dot
    before its extension replaced by an underscore ("prev_png", "flip_svg"). */
struct BinaryResources
{
    /** The shape of the lookup the resource compiler generates: the bytes (alive as long as the
        process) and their count, or null and 0 for an unknown name. */
    using Lookup = const char* (*)(const char* name, int& size);

    /** The bytes of the named resource, or null with `size` 0 when there is none. */
    static const char* get_named_resource (const juce::String& name, int& size);

    /** Replaces the lookup; null restores the product's own. Tests point it at resources of their
        own. Message thread, before anything looks a resource up. */
    static void set_lookup (Lookup lookup);

    /** The lookup in use, for one that hides or replaces some names and hands the rest on. */
    static Lookup get_lookup();
};

/** An image decoded from an embedded PNG (or any format the framework reads), which keeps the
    name it came from so that loading the same name again costs nothing. */
class BinaryImage
{
public:
    /** Decodes the named resource unless this already holds that name. A name that is not
        among the resources is logged and leaves the image and name held before; a resource that
        does not decode is logged too and leaves a null image under the new name. */
    void load (juce::String name);

    /** The image of the named resource, decoded on every call; null when it is missing. */
    static juce::Image create (juce::String name);

    const juce::Image& get_image() const { return _image; }
    const juce::String& get_resource_name() const { return _resource_name; }

private:
    juce::Image _image;
    juce::String _resource_name;
};

/** Drawables made from embedded SVG icons. */
struct BinarySvg
{
    /** The drawable of the named resource; empty when it is missing or does not parse (either
        logged once). */
    static std::shared_ptr<juce::Drawable> create (juce::String name);
};

} // namespace tlvn
