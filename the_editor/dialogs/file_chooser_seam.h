#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tlvn
{

/** Where the editor's pages ask the user for a file: the framework's chooser, opened without
    waiting (a modal loop inside a plug-in editor would re-enter the host's event loop). Tests
    put a stand-in in its place that answers with a given file or a cancel, so no page test ever
    shows a dialog. Message thread only. */
class FileChooserSeam
{
public:
    FileChooserSeam() = delete;

    /** What the page asks: the dialog's title, the folder it starts in, the file patterns
        ("*" for any) and the framework's browser flags. */
    struct Request
    {
        juce::String title;
        juce::File start;
        juce::String patterns { "*" };
        int flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
    };

    /** The chosen files; none when the user cancelled. */
    using Answer = std::function<void (const juce::Array<juce::File>& chosen)>;

    using Launcher = std::function<void (const Request& request, Answer answer)>;

    /** Opens the chooser and returns at once; `answer` runs once, later, on the message thread.
        The chooser keeps itself alive until it has answered; the caller guards what the answer
        touches (the page may be gone by then). */
    static void launch_async (const Request& request, Answer answer);

    /** While set, every request goes here in place of the framework's chooser. */
    static Launcher _tested_launcher;
};

} // namespace tlvn
