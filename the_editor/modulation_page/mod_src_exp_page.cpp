/*
 * Builds the expression source page from values with different owners: the synth setup keeps the
 * input and the curve, while the model keeps the mapper chain and its strip state. A press posts
 * show_popup(), whose menu ends in choose_input(), which writes the setup under its lock. The
 * label is not written there: the setup tree's change signal posts update_source_in_ui(), so a
 * change from elsewhere takes the same path. The mapper strip runs apart from this, driven by the
 * page's timer.
 */
#include "the_editor/modulation_page/mod_src_exp_page.h"

#include "core/var_reading.h"
#include "modulation/modulation_registry.h"
#include "state/ids.h"
#include "state/lock_with_counter.h"
#include "state/vt_helpers.h"
#include "the_editor/dialogs/exp_input_menu.h"
#include "the_editor/modulation_page/mod_src_page_parts.h"
#include "the_editor/sound_pages/block_strip_uix.h"
#include "the_editor/sound_pages/block_strip_widget.h"
#include "the_editor/the_ui.h"
#include "the_plugin/the_model.h"
#include "ui_kit/plugin_ui.h"
#include "widgets/modulation_editors/linear_curve_widget.h"
#include "widgets/text_label.h"

namespace tlvn
{

namespace mod_src_exp_page_detail
{
// Null for a null ui, for a ui that is not the product editor and for an editor without a model.
// The constructor's initialisers use it before _model is set.
TheModel* model_of (PluginUi* ui)
{
    auto* editor = dynamic_cast<TheUi*> (ui);
    return editor != nullptr ? editor->_model : nullptr;
}

// A ValueTree is a handle to shared data, so signals and curve made from it address the model's
// own setup. Without a model the tree is invalid.
juce::ValueTree setup_tree_of (PluginUi* ui)
{
    auto* model = model_of (ui);
    return model != nullptr ? model->_setups._synth_setup->get_value_tree() : juce::ValueTree();
}
} // namespace mod_src_exp_page_detail

void show_input_menu (PluginUi& ui, juce::Component* target, Receiver& page, std::function<void (int, int)> on_choice,
                      const MenuCatcher& catcher)
{
    // The menu can outlive the page, and the page's callback captures its raw pointer, so the
    // choice is dropped once the weak reference is null.
    juce::WeakReference<Receiver> weak (&page);
    auto menu = create_src_opup_menu ([weak, on_choice] (int mode, int cc) {
        if (weak.get() != nullptr)
            on_choice (mode, cc);
    });

    juce::PopupMenu::dismissAllActiveMenus();
    // Integer division: an editor 600 pixels high gives items of 20 pixels, one of 659 pixels
    // gives 21.
    auto options = juce::PopupMenu::Options().withStandardItemHeight (ui.getHeight() / 30).withDeletionCheck (ui);
    if (target != nullptr)
        options = options.withTargetComponent (target);
    // A catcher receives the finished menu and options in place of the display, so nothing opens
    // on screen.
    if (catcher)
        catcher (menu, options);
    else
        menu.showMenuAsync (options);
}

ModSrcExpWidget::ModSrcExpWidget (PluginUi* ui, juce::ValueTree tree, TlvnUndoManager* um,
                                  std::shared_ptr<ModulationRegistry> mod_reg)
    : H_Layout (ui, SizeHints())
    , SourcePageBase (std::move (tree), um, std::move (mod_reg))
    , _setup_signals (mod_src_exp_page_detail::setup_tree_of (ui))
    , _model (mod_src_exp_page_detail::model_of (ui))
{
    // Fetched once for two uses: the strip widget takes the chain here, and start_mapper_strip()
    // takes the state after the layout is read.
    const auto mapper = expression_mapper_strip (ui, _index, "expression source " + juce::String (_index));
    const bool known = mode_value() != nullptr;

    // The curve lives in the setup, which the audio side reads under the state lock. A source
    // without setup values has no curve of its own: its editor only draws.
    auto* curve = new LinearCurveWidget (ui, mod_src_exp_page_detail::setup_tree_of (ui),
                                         "E" + juce::String (_index) + "Curve", known ? _um : nullptr);
    if (_model != nullptr)
        curve->_state_lock = _model->_setups._synth_setup->get_lock();

    // The kit is filled before the layout reader gets it. "midi_src" and "src_burger" are not
    // added here, so the lookups further down must follow the reader.
    _kit.add_initial_component ("mod_src_exp_page", this, false);
    _kit.add_initial_component ("curve_edit", curve, true);
    _kit.add_initial_component ("blockchain", new BlockStripWidget (ui, strip_slots, "Click to add a block.", mapper.chain), true);
    if (ui != nullptr)
        ui->_layout_reader.add (_kit);

    _block_strip_uix = start_mapper_strip (ui, mapper.state, _kit);

    on_press (_kit, { "midi_src", "src_burger" }, *this, [this] { show_popup(); });

    // Whatever changed in the setup, one refresh on the next turn of the message loop.
    _setup_signals._on_property_changed.connect (this, [this] (juce::ValueTree&, const juce::Identifier&) {
        // A choice writes the mode and then the controller. The posted refresh reads them after
        // both writes, so the label never pairs a new mode with the old controller.
        post_while_alive (this, [this] { update_source_in_ui(); });
    });

    // The signal reports later changes only, so the first text is written here.
    update_source_in_ui();
    startTimer (timer_ms);
}

ModSrcExpWidget::~ModSrcExpWidget()
{
    // No tick or signal may reach the page while its parts are being taken down.
    stopTimer();
    unlink_from_all();
    // The controller addresses the kit's strip: it goes first.
    _block_strip_uix.reset();
}

SetupVal<int>* ModSrcExpWidget::mode_value() const
{
    if (_model == nullptr || _model->_setups._the_setup == nullptr)
        return nullptr;
    auto& setup = *_model->_setups._the_setup;
    // Source numbers start at 1, so source 2 maps to e2_mode. Callers take null as "no input to
    // show or write".
    switch (_index)
    {
        case 1: return &setup.e1_mode;
        case 2: return &setup.e2_mode;
        case 3: return &setup.e3_mode;
        default: return nullptr;
    }
}

SetupVal<int>* ModSrcExpWidget::cc_value() const
{
    if (_model == nullptr || _model->_setups._the_setup == nullptr)
        return nullptr;
    auto& setup = *_model->_setups._the_setup;
    // Must cover the same source numbers as mode_value(), since callers use the two values only as
    // a pair.
    switch (_index)
    {
        case 1: return &setup.e1_cc;
        case 2: return &setup.e2_cc;
        case 3: return &setup.e3_cc;
        default: return nullptr;
    }
}

void ModSrcExpWidget::update_source_in_ui()
{
    auto* label = _kit.get_as<TextLabel> ("midi_src");
    if (label == nullptr)
        return;
    auto* mode = mode_value();
    auto* cc = cc_value();
    label->set_text (mode != nullptr && cc != nullptr ? shown_input_name (mode->get(), cc->get()) : juce::String());
}

void ModSrcExpWidget::show_popup()
{
    if (_plugin_ui == nullptr)
        return;
    // Capturing this is sound because show_input_menu() checks that the page still lives before it
    // calls back.
    show_input_menu (*_plugin_ui, _kit.get_as<juce::Component> ("midi_src"), *this,
                     [this] (int mode, int cc) { choose_input (mode, cc); }, _tested_menus);
}

void ModSrcExpWidget::choose_input (int mode, int cc)
{
    auto* mode_val = mode_value();
    auto* cc_val = cc_value();
    // Also covers the use of _model below: mode_value() gives a value only when there is a model.
    if (mode_val == nullptr || cc_val == nullptr)
        return;

    // The input is the player's, not the patch's: no undo step. Both values land together.
    const ScopedStateLock lock (_model->_setups._synth_setup->get_lock());
    mode_val->set (mode);
    // With controller 11 stored, a choice of (mode, -1) changes the mode and keeps 11 for later.
    if (cc != -1)
        cc_val->set (cc);
}

void ModSrcExpWidget::timerCallback()
{
    tick_mapper_strip();
}

} // namespace tlvn
