/*
 * Keeps both ends of a connection in step. Each link is stored on both objects, so whichever side
 * unlinks first erases itself from the other and runs both sides' hooks, which is how a signal
 * drops the slots of a receiver. A receiver also kills its weak references, which cancels calls
 * still queued for it.
 */
#include "core/signal.h"

#include "core/message_thread_access.h"

#include <cstdio>
#include <cstdlib>

namespace tlvn
{

void check_emit_thread (const juce::String& debug_name)
{
    // A thread that holds the message-manager lock stands in for the message thread, which waits.
    if (MessageThreadAccess::this_thread_has_it())
        return;

    std::fprintf (stderr, "Signal \"%s\" emitted off the message thread; other threads use emit_async\n",
                  debug_name.toRawUTF8());
    std::abort();
}

void post_while_alive (Receiver* receiver, std::function<void()> fn)
{
    juce::WeakReference<Receiver> alive (receiver);
    juce::MessageManager::callAsync ([alive, fn = std::move (fn)] {
        if (alive.get() != nullptr)
            fn();
    });
}

Linkable::~Linkable()
{
    unlink_from_all();
}

void Linkable::link_with (Linkable* other)
{
    other->_links.add (this);
    _links.add (other);

    if (other->_on_link)
        other->_on_link (this);
    if (_on_link)
        _on_link (other);
}

int Linkable::count_links_with (const Linkable* other) const
{
    int n = 0;
    for (auto* l : _links)
        n += (l == other) ? 1 : 0;
    return n;
}

void Linkable::unlink_from_all()
{
    // The range is taken at the start: hooks run while the list is walked.
    const auto links = _links;

    for (auto* other : links)
    {
        // A receiver connected twice to one signal is in the copy twice: the first pass removes
        // both back-links, the second only runs the hooks again.
        other->_links.removeAllInstancesOf (this);

        if (other->_on_unlink)
            other->_on_unlink (this);
        if (_on_unlink)
            _on_unlink (other);
    }

    _links.clear();
    _links.minimiseStorageOverheads();
}

Receiver::~Receiver()
{
    unlink_from_all();
}

void Receiver::unlink_from_all()
{
    Linkable::unlink_from_all();
    // Posted calls test this anchor, so they are dropped even when the object itself lives on.
    masterReference.clear();
}

} // namespace tlvn
