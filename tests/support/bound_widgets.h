#pragma once

#include "core/signal.h"
#include "ui_kit/layoutable.h"
#include "ui_kit/slider_cell.h"
#include "ui_kit/syncable.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <atomic>
#include <vector>

namespace tlvn::test
{

/** A toggle button widget as the kit's buttons are built: the framework's button, the element,
    and the binding part made from both. */
struct BoundToggle
    : juce::ToggleButton
    , Layoutable
    , SyncableButton
{
    explicit BoundToggle (const juce::String& sync_name = {})
        : Layoutable (nullptr, *this, SizeHints())
        , SyncableButton (this, this)
    {
        _sync_to = sync_name;
    }

    ~BoundToggle() override { unlink_from_all(); }
};

/** The least labelled slider: a bindable element whose label is a text, counting its writes.
    It binds like a slider, by keeping the parameter. */
struct TextCell
    : juce::Component
    , Layoutable
    , SliderCell
    , Syncable
{
    explicit TextCell (const juce::String& sync_name = {}, PluginUi* plugin_ui = nullptr)
        : Layoutable (plugin_ui, *this, SizeHints())
        , Syncable (this)
    {
        _sync_to = sync_name;
    }

    ~TextCell() override { unlink_from_all(); }

    void sync_to (std::shared_ptr<PluginParam> param, TlvnUndoManager*) override { _bound_param = std::move (param); }

    juce::String get_label_text() const override { return label; }

    void set_label_text (const juce::String& text) override
    {
        label = text;
        ++writes;
    }

    Layoutable& get_cell_element() override { return *this; }
    Selectable* get_selectable() override { return nullptr; }

    juce::String label;
    std::atomic<int> writes { 0 }; // a host thread may watch the writes made on the message thread
};

/** The gestures a host hears of one processor parameter: true for a begin, false for an end.
    Gestures come on the message thread; value changes from any thread are not recorded. */
struct HostGestures : juce::AudioProcessorParameter::Listener
{
    explicit HostGestures (juce::AudioProcessorParameter& p)
        : parameter (p)
    {
        parameter.addListener (this);
    }

    ~HostGestures() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int, bool starting) override { events.push_back (starting); }

    int count (bool starting) const { return int (std::count (events.begin(), events.end(), starting)); }

    juce::AudioProcessorParameter& parameter;
    std::vector<bool> events;
};

/** Owns connections for a test, as a page controller does. */
struct ConnectionOwner : Receiver
{
    ~ConnectionOwner() override { unlink_from_all(); }
};

} // namespace tlvn::test
