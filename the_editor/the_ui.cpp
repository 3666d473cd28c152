#include "the_editor/the_ui.h"

#include "params/param_registry.h"
#include "state/ids.h"
#include "the_editor/modulation_page/mod_vis_panel.h"
#include "the_editor/sound_pages/block_panels/effect_panels.h"
#include "the_editor/sound_pages/block_panels/filter_panels.h"
#include "the_editor/sound_pages/block_panels/mapper_panels.h"
#include "the_editor/sound_pages/block_panels/midi_panels.h"
#include "the_editor/sound_pages/block_panels/oscillator_panels.h"
#include "the_editor/ui_factory.h"
#include "the_plugin/the_model.h"
#include "ui_kit/ogl_layout.h"
#include "ui_kit/ui_thread_check.h"
#include "ui_kit/uix_helper.h"
#include "widgets/file_exists_dialog.h"
#include "widgets/widget_keywords.h"

namespace tlvn
{
namespace the_ui_detail
{
namespace
{

/** The colour of a name in the mode the registry is in now. */
juce::Colour current_colour (const juce::String& name)
{
    const auto& registry = ColourRegistry::the_registry();
    return registry.is_high_contrast_mode() ? registry._get_high_contrast_mode_clr (name) : registry._get_clr (name);
}

void paint_black (juce::Graphics& g, OGL_Layout&)
{
    g.fillAll (juce::Colour (0xFF000000));
}

void paint_gradient (juce::Graphics& g, OGL_Layout& layout)
{
    const auto w = (float) layout.getWidth();
    const auto h = (float) layout.getHeight();
    g.setGradientFill (juce::ColourGradient (current_colour ("gradient_top"), w * 0.5f, 0.0f,
                                             layout._back_clr.get_clr(), w * 0.5f, h, true));
    g.fillAll();
}

} // namespace
} // namespace the_ui_detail

std::optional<juce::Component*> TheUi::_tested_focus;
std::function<std::vector<std::unique_ptr<Uix>> (TheUi&)> TheUi::_tested_page_pieces;

juce::AudioProcessorEditor* TheProcessor::create_plugin_ui()
{
    return new TheUi (*this, *_model->_apvts);
}

const std::vector<TheUi::LookColour>& TheUi::look_colours()
{
    static const std::vector<LookColour> colours {
        { juce::TextButton::buttonColourId, "panel_back_clr" },
        { juce::ComboBox::outlineColourId, "shade3" },
        { juce::TextEditor::outlineColourId, "shade9" },
        { juce::TextEditor::backgroundColourId, "shade1" },
        { juce::TextEditor::textColourId, "shade8" },
        { juce::TextEditor::highlightColourId, "shade4" },
    };
    return colours;
}

TheUi::TheUi (TheProcessor& processor, juce::AudioProcessorValueTreeState& apvts)
    : PluginUi (processor, apvts, {}, {})
    , _processor (processor)
    , _model (processor._model.get())
{
    ui_entry ("TheUi::TheUi");
    log ("TheUi ctor");

    // Code-built components and the product's kinds must be known before the script is parsed;
    // the kinds and keywords come first, since some components (the expression items) parse
    // their own section as they are made.
    UiFactory::add_factories (_layout_reader, this);
    register_widget_keywords (_layout_reader);
    UiFactory::add_all_components (this);
    _layout_reader.add (_uikit);

    // Block types' own panel code, entered before the first panel is built.
    ModVisPanel::add_hooks();
    add_oscillator_panel_hooks();
    add_midi_panel_hooks();
    add_mapper_panel_hooks();
    add_effect_panel_hooks();
    add_filter_panel_hooks();

    set_plugin_dimensions();
    start_uikit_updater();
    UixHelper::sync_to_state (_uikit, {}, *_model->_param_registry);

    // Every piece is made before the first is initialised: a piece may look for another.
    auto pieces = _tested_page_pieces ? _tested_page_pieces (*this) : make_page_pieces (*this);
    for (auto& piece : pieces)
        _uixset->add_uix (piece.release());
    _uixset->init_all();

    if (auto* view = _uixset->get_uix<SelectedSliderView>())
        view->update_selected_slider_display();

    auto& look = juce::LookAndFeel::getDefaultLookAndFeel();
    for (const auto& colour : look_colours())
        look.setColour (colour.colour_id, the_ui_detail::current_colour (colour.name));

    enable_background_gradient();
    _is_constructed = true;
}

TheUi::~TheUi()
{
    ui_entry ("TheUi::~TheUi");
    // Pages that tear down watch this flag: it must be up before anything goes.
    _is_closing = true;
    log ("TheUi dtor ...");
    juce::PopupMenu::dismissAllActiveMenus();
    _save_dialog = nullptr;
    _save_preset_dialog.reset();
    _file_exists_dialog.reset();
    unlink_from_all();
}

FileExistsDialog& TheUi::file_exists_dialog()
{
    auto* dialog = dynamic_cast<FileExistsDialog*> (_file_exists_dialog.get());
    if (dialog == nullptr)
    {
        auto made = std::make_shared<FileExistsDialog> (this);
        dialog = made.get();
        _file_exists_dialog = std::move (made);
    }
    return *dialog;
}

void TheUi::on_layout_has_been_updated()
{
    ui_entry ("TheUi::on_layout_has_been_updated");
    UixHelper::sync_to_state (_uikit, {}, *_model->_param_registry);
    for (auto* dialog : { _save_preset_dialog.get(), _file_exists_dialog.get() })
        if (dialog != nullptr)
            dialog->update_layout();
    _uixset->layout_update_all();
}

juce::Component* TheUi::focused_component()
{
    return _tested_focus.has_value() ? *_tested_focus : juce::Component::getCurrentlyFocusedComponent();
}

void TheUi::on_timer_callback()
{
    if (! _is_constructed)
        return;

    _uixset->timer_callback_all();

    if (auto* focused = focused_component(); focused != _last_focused)
    {
        _last_focused = focused;
        // The poll waits for a tick on which the focus stays put.
        if (focused == nullptr || as_element (focused) == nullptr)
            return;
        // A widget without a name holds nothing the keyboard should reach: the keys go to the
        // editor, and through it to the host.
        if (focused->getName().isEmpty())
        {
            ++_focus_grabs;
            grabKeyboardFocus();
        }
    }

    const auto high_contrast = _processor._settings.get_bool (ID::HIGH_CONTRAST_MODE);
    if (high_contrast == _high_contrast)
        return;

    // The elements read the editor's state for their opacity: it changes first.
    _high_contrast = high_contrast;
    enable_background_gradient();
    update_high_contrast_mode (high_contrast);
    ColourRegistry::the_registry().set_high_contrast_mode (high_contrast);
    _clr_updater.reload();
    repaint();
}

void TheUi::enable_background_gradient()
{
    auto* master = component_as<OGL_Layout> (_uikit._try_get_as_component ("ogl_master"));
    if (master == nullptr)
        return;
    master->_background_painter = _high_contrast ? the_ui_detail::paint_black : the_ui_detail::paint_gradient;
}

} // namespace tlvn
