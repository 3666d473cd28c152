// Text a host drags onto a drop zone, as the drop layouts read it for a file name: whatever the
// text holds, reading ends, the Steinberg hosts give exactly one name, no longer than the text,
// every other host gives none, and the two layouts read the same name.

#include "fuzz/own_data_home.h"
#include "ui_kit/file_drop_layout.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static tlvn::fuzz::OwnDataHome home ("drag_text_fuzz");

    // The framework hands the text over as a string of valid characters; bytes that are no UTF-8
    // never arrive as such.
    const auto* bytes = reinterpret_cast<const char*> (data);
    if (size > 0 && ! juce::CharPointer_UTF8::isValidString (bytes, int (size)))
        return 0;
    const auto text = size == 0 ? juce::String() : juce::String::fromUTF8 (bytes, int (size));

    using Host = juce::PluginHostType;
    tlvn::DropEnvironment::_tested_host = Host::SteinbergCubase10;

    const auto single = tlvn::FileDropLayout<tlvn::V_Layout>::extract_filenames (text);
    const auto twin = tlvn::File2DropLayout::extract_filenames (text);
    if (single.size() != 1 || single != twin)
        __builtin_trap();

    // Escapes only ever shorten the text they stand for.
    if (single[0].length() > text.length())
        __builtin_trap();

    const auto quoted = tlvn::HostDragText::for_log (text);
    if (quoted.length() > tlvn::HostDragText::max_logged_chars + 40)
        __builtin_trap();

    tlvn::DropEnvironment::_tested_host = Host::UnknownHost;
    if (! tlvn::FileDropLayout<tlvn::H_Layout>::extract_filenames (text).isEmpty()
        || ! tlvn::File2DropLayout::extract_filenames (text).isEmpty())
        __builtin_trap();

    return 0;
}
