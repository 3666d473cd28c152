#include "ui_kit/external_drag.h"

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
    return juce::DragAndDropContainer::performExternalDragDropOfFiles (files, can_move, source);
}

ExternalFileDrag::Starter ExternalFileDrag::set_starter (Starter starter)
{
    auto previous = std::move (external_drag_detail::starter());
    external_drag_detail::starter() = std::move (starter);
    return previous;
}

} // namespace tlvn
