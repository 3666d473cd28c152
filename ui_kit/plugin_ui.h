#pragma once

#include "core/the_log.h"
#include "the_plugin/plugin_processor.h"
#include "ui_kit/layout_reader.h"
#include "ui_kit/layoutable.h"
#include "ui_kit/look_and_feel.h"
#include "ui_kit/named_colour.h"
#include "ui_kit/selectable.h"
#include "ui_kit/slider_cell.h"
#include "ui_kit/ui_kit.h"
#include "ui_kit/uix.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <optional>

namespace tlvn
{

class PluginParam;

/** The base of the plug-in's editor window. The product editor derives from it and supplies the
    pages; the base reads the colour table and the layout script, holds the selection groups and
    the editor's own kit "plugin_ui" (whose "ogl_master" layout covers the whole window), sizes
    the window (first size, stored size as a scale, limits fitted to the display), shares the
    kit's look with every other open editor, ticks every 50 ms, shows messages, and finds and
    reveals the slider of a parameter. Every element of the kit holds a pointer to it and reads
    the editor's flags through it. Its log lines carry the processor's instance number.

    Message thread only: the host may create and delete it on any thread that is, or stands in
    for, the message thread. What outlives an editor lives in the processor (its last height)
    and in the settings file (the scale). */
class PluginUi
    : public juce::AudioProcessorEditor
    , public Layoutable
    , public Logging
    , public juce::Timer
{
public:
    /** The two files are for an editor that watches a colour file or a layout file; the product
        passes none, and none is read. */
    PluginUi (PluginProcessor& owner, juce::AudioProcessorValueTreeState& apvts, juce::File colour_file,
              juce::File layout_file);

    /** The same with the model's host-parameter state and no files. */
    explicit PluginUi (PluginProcessor& owner);

    ~PluginUi() override;

    /** A key the editor did not use otherwise; true when taken. */
    virtual bool key_pressed (const juce::KeyPress&) { return false; }

    /** A click on a labelled slider. */
    virtual void slider_clicked (SliderCell*, const juce::MouseEvent&) {}

    /** After the layout was built again: bind the widgets again and refresh the pages. */
    virtual void on_layout_has_been_updated() = 0;

    /** On every editor tick. */
    virtual void on_timer_callback() {}

    void timerCallback() override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override { return key_pressed (key); }
    void resized() override;

    /** Chooses the size (the last height of this instance, or the stored scale of a normal
        height) and applies it with the aspect ratio of the kit; a size set here is not stored. */
    void set_plugin_dimensions();

    /** Fits the resize limits to the display the editor is on and returns its usable area. */
    juce::Rectangle<int> set_ui_size_constrainer();

    /** Stores the current height as a scale of the normal height (800) in the settings. */
    void store_crt_ui_dimensions();

    /** Whether the size lies within the resize limits: only such a size is remembered, as the
        instance's last height and as the stored scale. A host that collapses the window to 1 x 1
        has not chosen a size to come back to. */
    bool is_within_limits (int width, int height);

    /** The size of the given height and the kit's aspect ratio, fitted into the resize limits. */
    juce::Rectangle<int> fitted_to_limits (int height);

    /** A user's resize is written to the settings once it has rested this long (or when the
        editor closes), not at every step of a corner drag. */
    static constexpr juce::uint32 size_settle_ms = 400;

    /** The re-layout sequence: the product's rebinding, the size, the layout, a repaint. */
    void refresh_layout();

    /** Has the layout reader call `refresh_layout` when it wants the editor laid out again. */
    void start_uikit_updater();

    void set_user_info_msg (const juce::String& text);
    void set_user_err_msg (const juce::String& text);

    /** The slider bound to the parameter, in the editor's kit first, then in the reader's kits in
        their order; null when none is or `param` is null. */
    SliderCell* find_slider (const std::shared_ptr<PluginParam>& param);
    SliderCell* find_slider (const juce::String& param_id);

    /** Makes the component show by switching the tabbed layouts above it, innermost first; false
        (and logged) when no tabbed layout can. */
    bool bring_up_tab (juce::Component* component);

    /** Makes the slider of the parameter its selection group's selection, and first shows it
        (switching tabs) unless `bring_up` is false: an action that has just shown the page it
        ends on selects without it, so that page stays. */
    void select_slider (const juce::String& param_id, bool bring_up = true);

    /** The scale factor the settings hold: the stored number when it is one and finite, else 1. */
    static double read_ui_scale (const SettingsFile& settings);

    /** A display as the sizing sees it: its whole area and the part windows may use. */
    struct DisplayArea
    {
        juce::Rectangle<int> total;
        juce::Rectangle<int> user;
    };

    /** The display that overlaps `bounds` most; the later one on a tie; nothing when the list is
        empty. */
    static std::optional<DisplayArea> display_for (const juce::Array<DisplayArea>& displays,
                                                   juce::Rectangle<int> bounds);

    /** The desktop's displays, or the tested ones when set. */
    static juce::Array<DisplayArea> list_displays();
    static std::optional<juce::Array<DisplayArea>> _tested_displays;

    /** The usable area assumed when the desktop lists no display. */
    static constexpr int fallback_width = 1280;
    static constexpr int fallback_height = 800;

    /** Declared before every other member, so it goes after all of them: once the editor's
        widgets, images and layouts are freed, the heap gives its free pages back to the system.
        Without it the allocator keeps most of what a closed editor used as resident memory of
        the host's process. */
    struct GiveBackFreedMemory
    {
        GiveBackFreedMemory() = default;
        GiveBackFreedMemory (const GiveBackFreedMemory&) = delete;
        GiveBackFreedMemory& operator= (const GiveBackFreedMemory&) = delete;
        ~GiveBackFreedMemory();
    } _give_back_freed_memory;

    ColourRegistryUpdater _clr_updater;
    LayoutReader _layout_reader;
    SelectionGroupsHolder _selection_groups;
    UiKit _uikit { "plugin_ui" };
    juce::AudioProcessorValueTreeState& _apvts;
    PluginProcessor& _processor;
    TlvnUndoManager* _undo_manager;

    /** The setting "DISABLE_OPEN_GL" when the editor was built (true when missing); the master
        layout renders through OpenGL only when it is false. */
    const bool _ogl_disabled;
    std::shared_ptr<UixSet> _uixset;

    /** True outside programmatic size changes; only then does `resized` store the size. */
    bool _size_is_settled = false;
    /** A remembered size waiting to be written, and when it last changed. */
    bool _size_to_store = false;
    int _height_to_store = 0;
    juce::uint32 _size_changed_at = 0;
    /** Set while `resized` pulls bounds beyond the limits back into them. */
    bool _limiting_bounds = false;
    /** Set by the product editor's destructor. */
    bool _is_closing = false;
    /** The high-contrast state the editor shows now; greyed-out elements read it for their
        opacity. */
    bool _high_contrast = false;
    juce::Component* _last_focused = nullptr;
    /** Set while a file drag that a drop zone accepts is over the editor. */
    bool _file_drag_active = false;
    /** The editor may grow to this many times the usable display; the scale is capped at four
        times this. */
    int _size_factor = 2;
    juce::SharedResourcePointer<DefaultLookAndFeel> _look_and_feel;

private:
    void build (juce::File colour_file);
    void store_height_as_scale (int height);
};

} // namespace tlvn
