#include "the_editor/dialogs/file_chooser_seam.h"

#include <memory>

namespace tlvn
{

FileChooserSeam::Launcher FileChooserSeam::_tested_launcher;

void FileChooserSeam::launch_async (const Request& request, Answer answer)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (_tested_launcher)
    {
        _tested_launcher (request, std::move (answer));
        return;
    }

    auto chooser = std::make_shared<juce::FileChooser> (request.title, request.start, request.patterns);
    auto* raw = chooser.get();

    // The chooser's callback holds the chooser. It must not go inside its own call: the posted
    // release lets it finish first.
    raw->launchAsync (request.flags, [chooser, answer = std::move (answer)] (const juce::FileChooser& done) mutable {
        const auto chosen = done.getResults();
        juce::MessageManager::callAsync ([keep = std::move (chooser)] {});
        if (answer)
            answer (chosen);
    });
}

} // namespace tlvn
