#pragma once

#include "params/plugin_param.h"
#include "state/tlvn_undo_manager.h"
#include "ui_kit/named_colour.h"
#include "ui_kit/selectable.h"
#include "ui_kit/slider_cell.h"
#include "ui_kit/std_layouts.h"
#include "ui_kit/syncable.h"
#include "widgets/slider_widget.h"
#include "widgets/text_label.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace tlvn
{

/** The slider cell of the editor: a slider over its caption. The layout script makes one with
    "Slider" (a member of the editor's selection group "slider") or "NonSelectableSlider". The
    cell owns the slider's script keys, makes the slider's style from its "style" key (the
    style's own keys then join the cell's keys), shows the bound parameter's short name as
    caption and colours the caption by selection. Message thread only. */
class LabeledSlider
    : public SelectableLayout<V_Layout>
    , public Syncable
    , public SliderCell
{
public:
    LabeledSlider (PluginUi* plugin_ui, bool selectable);
    ~LabeledSlider() override;

    /** Binds the slider; the caption becomes the catalogue's short name of the parameter. The
        parameter bound already changes nothing. */
    void sync_to (std::shared_ptr<PluginParam> param, TlvnUndoManager* undo_manager) override;

    /** Makes or replaces the style from the "style" key, then hands the tooltip down. */
    void updated_named_params() override;

    void resized() override;
    void selection_state_has_changed (bool selected) override;
    void mouseDown (const juce::MouseEvent& e) override;

    juce::String get_label_text() const override { return label->getText(); }
    void set_label_text (const juce::String& text) override { label->set_text (text); }
    Layoutable& get_cell_element() override { return *this; }
    Selectable* get_selectable() override { return _selectable ? this : nullptr; }

    /** Whether this cell or an element above it is greyed out. */
    bool is_greyed() const;

    std::shared_ptr<SliderWidget> slider;
    std::shared_ptr<TextLabel> label;

    float _label_h = 0.3f;
    float _hide_label = 0.0f;
    juce::String _style_key;
    NamedColour _text_clr { "slider_normal_text" };
    float _ignore_sel = 0.0f;
    juce::String _type_id;
    juce::String _instance_id;

private:
    /** A key the current style registered, and what the key pointed at before (null: nothing). */
    template <typename T>
    struct StyleKey
    {
        juce::String key;
        T* previous = nullptr;
    };

    void make_style();
    void forget_style_keys();
    void set_caption_colour (const NamedColour& colour, bool only_when_renamed);

    bool _selectable;
    std::vector<StyleKey<float>> _style_floats;
    std::vector<StyleKey<juce::String>> _style_strings;
};

} // namespace tlvn
