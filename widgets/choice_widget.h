#pragma once

#include "params/float_value_syncer.h"
#include "params/plugin_param.h"
#include "ui_kit/layoutable.h"
#include "ui_kit/named_colour.h"
#include "ui_kit/syncable.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace tlvn
{

class PluginUi;

/** Shows and edits a parameter whose description lists choices: the current choice's text
    above a row of dots, one per choice with the current one lit. A click steps to the next
    choice (the last wraps to the first); a right-click or a Ctrl-click opens a menu of all
    choices. With "as_switch" a two-choice parameter shows only its text, coloured by its state.

    Every edit is one complete gesture in one undo step; changes from elsewhere (host, undo, a
    preset) only repaint. Clicks and menus read the current choice from the parameter; paint
    draws the value the last change delivery kept on the message thread and never reads the
    parameter, which a host may change on any thread. Message thread only. */
class ChoiceWidget
    : public juce::Component
    , public Layoutable
    , public Syncable
{
public:
    explicit ChoiceWidget (PluginUi* plugin_ui);
    ~ChoiceWidget() override;

    /** Binds anew on every call, the same parameter too: a new syncer replaces the old one.
        Keeps the parameter's value for paint. */
    void sync_to (std::shared_ptr<PluginParam> param, TlvnUndoManager* undo_manager) override;

    /** Any change of the bound value, wherever it came from; the value is already kept for
        paint when this runs. */
    virtual void on_value_changed (float ranged);

    /** A press of any button: step, or the menu for a popup press. */
    void on_click();

    void paint (juce::Graphics& g) override;

    /** The number of choices; 0 when unbound. */
    int num_choices() const;

    /** The integer part of the ranged value; −1 when unbound. May lie outside the choices. */
    int current_index() const;

    /** "???" when unbound; empty for an index outside the choices. */
    juce::String current_text() const;

    /** The index and the text paint shows: those of the kept value, as current_index() and
        current_text() are of the parameter's. */
    int shown_index() const;
    juce::String shown_text() const;

    /** Only with "as_switch" on and exactly two choices. */
    bool is_switch_mode() const;

    /** One item per choice, each acting on this widget only while it exists. */
    juce::PopupMenu build_menu();

    /** At this widget, watching it for deletion, items a thirtieth of the editor's height. A
        widget deleted while its menu is up closes the menu. */
    juce::PopupMenu::Options menu_options();

    NamedColour _dot_on_clr { "dot_on_clr" };
    NamedColour _dot_off_clr { "dot_off_clr" };
    NamedColour _text_clr { "text_normal" };
    NamedColour _text_off_clr { "text_off" };
    float _text_h = 1.0f;
    float _dot_area_h = 0.2f;
    float _dot_size = 0.5f;
    /** Read from the script but without effect. */
    float _zero_is_off = 0.0f;
    float _as_switch = 0.0f;

    std::shared_ptr<PluginParam> _param;
    std::shared_ptr<FloatValueSyncer> _syncer;

    /** While a menu this widget opened is up. */
    bool _menu_open = false;

    /** The bound value as the last delivery (or the binding) kept it, ranged and 0..1. */
    float _shown_ranged = 0.0f;
    float _shown_01 = 0.0f;

    /** After every change the user made through this widget. */
    Signal<> changed { "ChoiceWidget::changed" };

private:
    void choose (int index);
    void keep_value();
    /** The integer part of a ranged value; −1 for one no int holds. */
    static int index_of (float ranged);
    juce::String text_of (int index) const;
};

} // namespace tlvn
