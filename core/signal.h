#pragma once

#include "core/message_thread_access.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

// Debug builds (and builds with TLVN_THREAD_CHECKS) check that emit runs on the message thread.
#if JUCE_DEBUG || TLVN_THREAD_CHECKS
#define TLVN_CHECK_EMIT_THREAD 1
#else
#define TLVN_CHECK_EMIT_THREAD 0
#endif

namespace tlvn
{

/** Ends the process with a message when a signal is emitted on a thread other than the message
    thread while a message manager exists, unless that thread holds the message-manager lock. */
void check_emit_thread (const juce::String& debug_name);

/** One side of a two-way link: signals and receivers both derive from it. Whichever side is
    destroyed first removes the links on both sides, so connections never need a disconnect. */
class Linkable
{
public:
    Linkable() = default;
    Linkable (const Linkable&) = delete;
    Linkable& operator= (const Linkable&) = delete;

    virtual void unlink_from_all();
    virtual ~Linkable();

    /** Links this object and `other` both ways; an object linked twice is listed twice. */
    void link_with (Linkable* other);

    /** How often `other` is linked with this object. */
    int count_links_with (const Linkable* other) const;
    int num_links() const { return _links.size(); }

protected:
    std::function<void (Linkable*)> _on_link;
    std::function<void (Linkable*)> _on_unlink;

private:
    juce::Array<Linkable*> _links;
};

class Receiver;

/** The anchor that weak references to a receiver share. Unlike the framework's, clearing it
    also drops it, so a receiver that unlinked itself and connects again gets a fresh anchor,
    while every reference made before stays dead. */
class ReceiverAnchor
{
public:
    using Reference = juce::WeakReference<Receiver>;

    ReceiverAnchor() = default;
    ReceiverAnchor (const ReceiverAnchor&) = delete;
    ReceiverAnchor& operator= (const ReceiverAnchor&) = delete;
    ~ReceiverAnchor() { clear(); }

    /** Called by the framework's weak reference; makes the anchor when there is none. */
    Reference::SharedRef getSharedPointer (Receiver* object)
    {
        if (_shared == nullptr)
            _shared = *new Reference::SharedPointer (object);
        return _shared;
    }

    /** Every reference made so far reads null from now on. */
    void clear() noexcept
    {
        if (_shared != nullptr)
            _shared->clearPointer();
        _shared = nullptr;
    }

private:
    Reference::SharedRef _shared;
};

/** The base of every object that owns slots. A class derived from it calls unlink_from_all()
    first thing in its destructor, so that no slot reaches a half-destroyed object. */
class Receiver : public Linkable
{
public:
    Receiver() = default;
    ~Receiver() override;

    /** Also marks the receiver dead for what is already queued: connect_async deliveries and
        other posted calls that hold a weak reference to it are dropped. A later connect_async
        works again. */
    void unlink_from_all() override;

private:
    friend class juce::WeakReference<Receiver>;
    ReceiverAnchor masterReference;
};

/** Calls `fn` on the message thread once the current message has been handled, unless
    `receiver` is gone (or has unlinked from all) by then. A click's work runs inside the press,
    through a plain `connect`; this is for the work that must wait until the press has been
    handled, such as a menu that the release of the same click would close again. */
void post_while_alive (Receiver* receiver, std::function<void()> fn);

/** A signal with slots of the given argument list, called in connection order on emit.

    Threads: `emit` runs on the message thread only (it allocates, and the slot list and the
    emitting state are unguarded); debug builds check it. Any other thread calls `emit_async`,
    which queues the emit for the message thread. The audio thread calls neither: both allocate,
    and `emit_async` posts a message, so audio-thread changes reach the message thread through
    atomics that a message-thread timer reads. */
template <typename... Args>
class Signal : public Linkable
{
public:
    using Function = std::function<void (Args...)>;

    Signal()
        : Signal (juce::String ("w/o debug name"))
    {
    }

    explicit Signal (const juce::String& debug_name)
        : _debug_name (debug_name)
    {
        _on_unlink = [this] (Linkable* receiver) { remove_slots_of (receiver); };

        // The anchor exists before any other thread can ask for it, so emit_async from another
        // thread only reads it.
        masterReference.getSharedPointer (this);
    }

    ~Signal() override
    {
        if (_on_died)
            _on_died();

        masterReference.clear();
        _slots.clear();
        unlink_from_all();
    }

    void connect (Receiver* receiver, const Function& fn)
    {
        jassert (receiver != nullptr && fn);
        _slots.push_back ({ _next_id++, receiver, std::make_shared<const Function> (fn) });
        receiver->link_with (this);
    }

    template <typename T>
    void connect (T* receiver, void (T::*method) (Args...))
    {
        connect (receiver, Function ([receiver, method] (Args... args) { (receiver->*method) (args...); }));
    }

    /** The slot always runs on the message thread: at once when the signal is emitted there
        (or on a thread that holds the message-manager lock), else later, and not at all if the
        receiver is gone by then. */
    void connect_async (Receiver* receiver, const Function& fn)
    {
        juce::WeakReference<Receiver> weak (receiver);

        connect (receiver, Function ([weak, fn] (Args... args) {
                     if (MessageThreadAccess::this_thread_has_it())
                     {
                         if (weak.get() != nullptr)
                             fn (args...);
                         return;
                     }

                     juce::MessageManager::callAsync ([weak, fn, args...]() mutable {
                         if (weak.get() != nullptr)
                             fn (args...);
                     });
                 }));
    }

    template <typename T>
    void connect_async (T* receiver, void (T::*method) (Args...))
    {
        connect_async (receiver, Function ([receiver, method] (Args... args) { (receiver->*method) (args...); }));
    }

    /** Calls the slots in connection order. Returns true when a slot destroyed this signal:
        the caller must then not touch the signal or its owner. An emit of this signal from
        inside one of its own slots is dropped (and returns false). */
    bool emit (Args... args)
    {
#if TLVN_CHECK_EMIT_THREAD
        check_emit_thread (_debug_name);
#endif
        if (_emitting)
            return false;

        _emitting = true;
        bool died = false;
        _on_died = [&died] { died = true; };

        // Leaves the signal ready for the next emit however this one ends, unless a slot
        // destroyed it: then nothing of it may be touched.
        struct EndOfEmit
        {
            Signal& signal;
            const bool& died;
            ~EndOfEmit()
            {
                if (! died)
                {
                    signal._on_died = nullptr;
                    signal._emitting = false;
                }
            }
        } end_of_emit { *this, died };

        std::vector<int> ids;
        ids.reserve (_slots.size());
        for (const auto& slot : _slots)
            ids.push_back (std::get<0> (slot));

        for (int id : ids)
        {
            std::shared_ptr<const Function> fn;

            for (const auto& slot : _slots)
            {
                if (std::get<0> (slot) == id)
                {
                    // Holding the function here keeps it alive while a slot changes the list.
                    fn = std::get<2> (slot);
                    break;
                }
            }

            if (fn == nullptr)
                continue;

            (*fn) (args...);

            if (died)
                return true;
        }

        return false;
    }

    /** Emits on the message thread: at once when called there (or on a thread that holds the
        message-manager lock), else later, and not at all if the signal is gone by then. */
    void emit_async (Args... args)
    {
        if (MessageThreadAccess::this_thread_has_it())
        {
            emit (args...);
            return;
        }

        juce::WeakReference<Signal> weak (this);
        juce::MessageManager::callAsync ([weak, args...]() mutable {
            if (auto* signal = weak.get())
                signal->emit (args...);
        });
    }

    int num_slots() const { return int (_slots.size()); }
    bool is_emitting() const { return _emitting; }
    const juce::String& get_debug_name() const { return _debug_name; }
    void set_debug_name (const juce::String& debug_name) { _debug_name = debug_name; }

    /** The ids of the slots, in connection order. */
    std::vector<int> get_slot_ids() const
    {
        std::vector<int> ids;
        for (const auto& slot : _slots)
            ids.push_back (std::get<0> (slot));
        return ids;
    }

private:
    void remove_slots_of (Linkable* receiver)
    {
        for (auto i = _slots.size(); i-- > 0;)
            if (std::get<1> (_slots[i]) == receiver)
                _slots.erase (_slots.begin() + std::ptrdiff_t (i));
    }

    juce::String _debug_name;
    std::vector<std::tuple<int, Linkable*, std::shared_ptr<const Function>>> _slots;
    bool _emitting = false;
    int _next_id = 0;
    std::function<void()> _on_died;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Signal)
};

enum class BailoutState
{
    go_on = 0,
    bailed_out = 1,
};

/** Runs several emissions in a row and skips the rest once one of them destroyed its signal
    or the watched component. */
struct BailoutChecker
{
    explicit BailoutChecker (juce::Component* component)
        : _component (component)
    {
    }

    template <typename S, typename... A>
    BailoutState emit (S& signal, A&&... args)
    {
        if (_state == BailoutState::bailed_out)
            return _state;

        std::optional<juce::Component::BailOutChecker> watch;
        if (_component != nullptr)
            watch.emplace (_component);

        const bool died = signal.emit (std::forward<A> (args)...);

        if (died || (watch.has_value() && watch->shouldBailOut()))
            _state = BailoutState::bailed_out;

        return _state;
    }

    /** The guarded form of setting a shared property: stores the value and announces it through
        this checker, so that a slot that destroys the property's signals or the watched
        component ends the sequence. */
    template <typename P, typename T>
    BailoutState set (P& property, const T& value)
    {
        if (_state == BailoutState::bailed_out)
            return _state;

        std::optional<juce::Component::BailOutChecker> watch;
        if (_component != nullptr)
            watch.emplace (_component);

        property.set_through (*this, value);

        if (watch.has_value() && watch->shouldBailOut())
            _state = BailoutState::bailed_out;

        return _state;
    }

    juce::Component* _component = nullptr;
    BailoutState _state = BailoutState::go_on;
};

/** Calls a function when it goes out of scope. */
class ScopedCallback
{
public:
    explicit ScopedCallback (std::function<void()> callback)
        : _callback (std::move (callback))
    {
    }

    ~ScopedCallback()
    {
        if (_callback)
            _callback();
    }

    ScopedCallback (const ScopedCallback&) = delete;
    ScopedCallback& operator= (const ScopedCallback&) = delete;

private:
    std::function<void()> _callback;
};

} // namespace tlvn
