/*
 * Finds embedded resources by name and turns them into images or drawables. Both loaders get their
 * bytes through one replaceable lookup function held in an atomic pointer. They test only the
 * returned pointer, because a result without bytes is turned into null on the way. Failures are
 * logged.
 */
#include "core/binary_image.h"

#include "core/the_log.h"

#include <atomic>

#if JUCE_TARGET_HAS_BINARY_DATA
#include <BinaryData.h>
#endif

namespace tlvn
{

namespace binary_image_detail
{
namespace
{
const char* product_resource (const char* name, int& size)
{
#if JUCE_TARGET_HAS_BINARY_DATA
    return BinaryData::getNamedResource (name, size);
#else
    // The product embeds nothing yet.
    juce::ignoreUnused (name);
    size = 0;
    return nullptr;
#endif
}

std::atomic<BinaryResources::Lookup> lookup { &product_resource };
} // namespace
} // namespace binary_image_detail

const char* BinaryResources::get_named_resource (const juce::String& name, int& size)
{
    // Cleared first, so a lookup that finds nothing and leaves the count alone still ends with 0.
    size = 0;
    const auto* data = binary_image_detail::lookup.load() (name.toRawUTF8(), size);

    if (data == nullptr || size <= 0)
    {
        // A pointer with a count of 0 or less counts as missing too: a negative count would become
        // huge in the callers' size_t conversion.
        size = 0;
        return nullptr;
    }

    return data;
}

void BinaryResources::set_lookup (Lookup new_lookup)
{
    binary_image_detail::lookup.store (new_lookup != nullptr ? new_lookup : &binary_image_detail::product_resource);
}

BinaryResources::Lookup BinaryResources::get_lookup()
{
    return binary_image_detail::lookup.load();
}

void BinaryImage::load (juce::String name)
{
    if (name == _resource_name)
        return;

    int size = 0;
    const auto* data = BinaryResources::get_named_resource (name, size);

    if (data == nullptr)
    {
        TheLog::log_static_error ("Can't access binary image '" + name + "'");
        return;
    }

    // A resource that does not decode still replaces the image: the name is what was asked for.
    _image = juce::ImageFileFormat::loadFrom (data, size_t (size));
    // Also set after a failed decode, so the next load of this name returns early. A name without
    // a resource is not stored and is looked up again.
    _resource_name = name;

    if (_image.isNull())
        TheLog::log_static_error ("Can't decode binary image '" + name + "'");
}

juce::Image BinaryImage::create (juce::String name)
{
    BinaryImage image;
    image.load (name);
    return image._image;
}

std::shared_ptr<juce::Drawable> BinarySvg::create (juce::String name)
{
    int size = 0;
    const auto* data = BinaryResources::get_named_resource (name, size);

    if (data == nullptr)
    {
        TheLog::log_static_error ("Can't access binary svg '" + name + "'");
        return {};
    }

    // False means no copy: the stream reads the resource's bytes in place, so they must outlive
    // it.
    juce::MemoryInputStream stream (data, size_t (size), false);
    std::shared_ptr<juce::Drawable> drawable (juce::Drawable::createFromImageDataStream (stream));
    if (drawable == nullptr)
        TheLog::log_static_error ("Can't parse binary svg '" + name + "'");
    return drawable;
}

} // namespace tlvn
