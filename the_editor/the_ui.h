#pragma once

#include "the_plugin/the_processor.h"
#include "ui_kit/plugin_ui.h"
#include "ui_kit/uix.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tlvn
{

class SavePresetDialog;
class TheModel;

/** A page piece that shows the modulations of the selected parameter slider. The editor refreshes
    the first such piece once, after every page piece has been initialised. */
class SelectedSliderView
{
public:
    virtual ~SelectedSliderView() = default;
    virtual void update_selected_slider_display() = 0;
};

/** The product's editor window for one instance. The layout script builds every widget into the
    kit "plugin_ui", around the components code must build and with the product's own widget
    kinds; the editor binds the widgets to their parameters, then makes the page pieces that
    connect them with the model and drives them from its 50 ms tick. The tick also hands the
    keyboard focus back to the editor and follows the setting "HighContrastMode".

    Nothing that must outlive the window lives here: the model keeps the instance state and the
    editor's remembered values, so a reopened editor shows the same patch, tab and folders.
    Message thread only. */
class FileExistsDialog;

class TheUi : public PluginUi
{
public:
    TheUi (TheProcessor& processor, juce::AudioProcessorValueTreeState& apvts);
    ~TheUi() override;

    /** No key is taken here: every key goes on to the host. */
    bool key_pressed (const juce::KeyPress&) override { return false; }
    void slider_clicked (SliderCell*, const juce::MouseEvent&) override {}

    /** Binds the rebuilt widgets again, then lets the held dialogs and the page pieces lay out. */
    void on_layout_has_been_updated() override;

    /** The 50 ms tick: the page pieces' timers, the focus return and the high-contrast poll.
        Nothing happens before construction has ended. */
    void on_timer_callback() override;

    /** Gives the master layout the background of the editor's high-contrast state: opaque black
        while it is on, else a radial gradient from "gradient_top" at the middle of the top edge to
        the layout's own background colour at the middle of the bottom edge, both colours looked up
        at each paint. Nothing without a master layout. */
    void enable_background_gradient();

    /** The look's colours that follow named colours, set once when an editor is built, in the
        mode the colour registry is in then. */
    struct LookColour
    {
        int colour_id;
        const char* name;
    };
    static const std::vector<LookColour>& look_colours();

    /** The focused component as the tick sees it: the framework's, unless a test set one. */
    static juce::Component* focused_component();
    static std::optional<juce::Component*> _tested_focus;

    /** While set, the page pieces come from here in place of `make_page_pieces`: tests build the
        editor with pieces of their own. */
    static std::function<std::vector<std::unique_ptr<Uix>> (TheUi&)> _tested_page_pieces;

    TheProcessor& _processor;
    TheModel* const _model;

    /** The dialogs that page pieces open and the editor keeps for them: the file-exists dialog is
        made once and shown again, the save dialog is replaced by every save action. Both go first
        when the editor closes, before the page pieces and the kit. */
    std::shared_ptr<Layoutable> _file_exists_dialog;
    std::shared_ptr<Layoutable> _save_preset_dialog;
    /** The save dialog `_save_preset_dialog` holds, or null. */
    SavePresetDialog* _save_dialog = nullptr;

    /** The editor's file-exists dialog, made at the first call. */
    FileExistsDialog& file_exists_dialog();

    bool _is_constructed = false;

    /** Times the tick took the keyboard focus back; tests read it. */
    int _focus_grabs = 0;
};

/** The page pieces of the product editor, made for `ui` in the order in which they are
    initialised and ticked. A page joins the list once it exists. */
std::vector<std::unique_ptr<Uix>> make_page_pieces (TheUi& ui);

} // namespace tlvn
