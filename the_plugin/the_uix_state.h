#pragma once

#include "core/signal.h"

#include <juce_core/juce_core.h>

namespace tlvn
{

/** One remembered editor value with a change signal. It outlives every editor window of the
    instance, but is not part of the instance state: neither host projects nor presets keep it.
    Message thread. */
template <typename T>
class UixState
{
public:
    UixState() = default;

    explicit UixState (T value)
        : _value (std::move (value))
    {
    }

    /** Stores a value that differs from the current one and emits it; an equal value (files:
        the platform's file equality, texts: identical) changes nothing. */
    void set (T value)
    {
        if (value == _value)
            return;
        _value = std::move (value);
        _on_change.emit (T (_value));
    }

    T _value {};
    Signal<T> _on_change { "UixState::_on_change" };
};

/** What the editor remembers across its windows: the folder patches are saved to and loaded from,
    the folder of the last training sample and the main tab shown last. */
class TheUixState
{
public:
    UixState<juce::File> _patch_folder;
    UixState<juce::File> _training_sample_folder;
    UixState<juce::String> _main_tab_button { juce::String ("osc1_btn") };
};

} // namespace tlvn
