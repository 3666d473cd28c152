#pragma once

#include <juce_core/juce_core.h>

namespace tlvn
{

/** A widget that shows a text which others may set: the kit writes value read-outs through this
    into labels that live above it. Message thread only. */
class TextSettable
{
public:
    virtual ~TextSettable() = default;

    virtual void set_text (const juce::String& text) = 0;

protected:
    TextSettable() = default;
    TextSettable (const TextSettable&) = delete;
    TextSettable& operator= (const TextSettable&) = delete;
};

} // namespace tlvn
