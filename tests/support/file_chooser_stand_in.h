#pragma once

#include "the_editor/file_chooser_seam.h"

#include <juce_events/juce_events.h>

#include <optional>
#include <vector>

namespace tlvn::test
{

/** Stands in for the framework's file chooser while it lives: every request is noted, and
    answered, as the real chooser does, by a posted call on the message thread, with the file
    set by `answer_with` or with a cancel. */
class FileChooserStandIn
{
public:
    FileChooserStandIn()
    {
        FileChooserSeam::_tested_launcher = [this] (const FileChooserSeam::Request& request, FileChooserSeam::Answer answer) {
            requests.push_back (request);
            juce::Array<juce::File> chosen;
            if (_answer.has_value())
                chosen.add (*_answer);
            juce::MessageManager::callAsync ([answer = std::move (answer), chosen] {
                if (answer)
                    answer (chosen);
            });
        };
    }

    ~FileChooserStandIn() { FileChooserSeam::_tested_launcher = nullptr; }

    FileChooserStandIn (const FileChooserStandIn&) = delete;
    FileChooserStandIn& operator= (const FileChooserStandIn&) = delete;

    /** The next requests are answered with this file. */
    void answer_with (const juce::File& file) { _answer = file; }

    /** The next requests are answered with a cancel (the start). */
    void cancel() { _answer.reset(); }

    std::vector<FileChooserSeam::Request> requests;

private:
    std::optional<juce::File> _answer;
};

} // namespace tlvn::test
