#include "ui_kit/external_drag.h"

#if JUCE_LINUX || JUCE_BSD
 #include "ui_kit/x11_file_drag.h"
#endif

namespace tlvn
{

namespace external_drag_detail
{
ExternalFileDrag::Starter& starter()
{
    static ExternalFileDrag::Starter current;
    return current;
}
} // namespace external_drag_detail

bool ExternalFileDrag::start (const juce::StringArray& files, bool can_move, juce::Component* source)
{
    if (auto& replaced = external_drag_detail::starter())
        return replaced (files, can_move, source);
#if JUCE_LINUX || JUCE_BSD
    // The framework's X11 drag decodes its pointer image with a reader that reads before its
    // buffer; this one draws its pointer from the cursor font. Receivers copy the files.
    juce::ignoreUnused (can_move);
    return X11FileDrag::start (files, source);
#else
    return juce::DragAndDropContainer::performExternalDragDropOfFiles (files, can_move, source);
#endif
}

ExternalFileDrag::Starter ExternalFileDrag::set_starter (Starter starter)
{
    auto previous = std::move (external_drag_detail::starter());
    external_drag_detail::starter() = std::move (starter);
    return previous;
}

} // namespace tlvn
