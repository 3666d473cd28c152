#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace tlvn
{

class TheState;

/** Keeps an editor page's rebuild out of a host's state restore. A restore replaces every block
    and source of the patch one child at a time, on the host's thread when the host calls from
    one; a page that followed each change there (a panel parsed and built per block, a page per
    source) made the host wait for the editor. The page's slots ask `holds()` first: during a
    restore, and after it until the rebuild has run, they leave the change alone, and the page
    is rebuilt once from the state as it then stands, by a message posted from the restore and
    handled on the message thread after it. Message thread, or a thread with its rights. */
class RestoreDeferral : private juce::AsyncUpdater
{
public:
    /** `rebuild` makes the page show the state as it stands; `state` must outlive this. */
    RestoreDeferral (const TheState& state, std::function<void()> rebuild);
    ~RestoreDeferral() override;

    /** True while a host's restore runs or its rebuild is still to come: the caller then leaves
        the change to the rebuild, which the first such call posts. */
    bool holds();

    /** True while the rebuild is still to come. */
    bool is_pending() const { return _pending; }

private:
    void handleAsyncUpdate() override;

    const TheState& _state;
    std::function<void()> _rebuild;
    bool _pending = false;
};

} // namespace tlvn
