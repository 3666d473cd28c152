#pragma once

#include "the_editor/dialogs/file_chooser_seam.h"

#include <juce_events/juce_events.h>

#include <memory>
#include <optional>
#include <vector>

namespace tlvn::test
{

/** Stands in for the framework's file chooser while it lives: every request is noted, and
    answered, as the real chooser does, by a posted call on the message thread, with the file
    set by `answer_with` or with a cancel. A test waits for `answered` rather than for the
    requests: an answer comes a while after its request. */
class FileChooserStandIn
{
public:
    FileChooserStandIn()
    {
        FileChooserSeam::_tested_launcher = [this] (const FileChooserSeam::Request& request, FileChooserSeam::Answer answer) {
            requests.push_back (request);
            juce::Array<juce::File> chosen;
            if (! _in_turn.empty())
            {
                chosen.add (_in_turn.front());
                _in_turn.erase (_in_turn.begin());
            }
            else if (_answer.has_value())
                chosen.add (*_answer);
            // The count outlives this stand-in: an answer may still be queued when it goes.
            juce::MessageManager::callAsync ([answer = std::move (answer), chosen, count = _answered] {
                if (answer)
                    answer (chosen);
                ++*count;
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

    /** The next requests are answered with these files, one each in turn, before the answer
        set by `answer_with`: for a dialog that opens one chooser after another. */
    void answer_in_turn (std::vector<juce::File> files) { _in_turn = std::move (files); }

    /** True when `count` requests came and the requester has handled the answer to each. */
    bool answered (size_t count) const { return requests.size() == count && *_answered == int (count); }

    std::vector<FileChooserSeam::Request> requests;

private:
    std::optional<juce::File> _answer;
    std::vector<juce::File> _in_turn;
    std::shared_ptr<int> _answered = std::make_shared<int> (0);
};

} // namespace tlvn::test
