/*
 * Shows one parameter's choice and turns clicks into edits. A press runs on_click(), which steps
 * or opens a menu; both end in choose(), which writes through the syncer. The screen does not
 * change there: the syncer's signal comes back asynchronously, keep_value() copies the value, and
 * the repaint draws that copy. Hence the current_* methods read the parameter itself, while the
 * shown_* methods read the copy.
 */
#include "widgets/choice_widget.h"

#include "ui_kit/caption_report.h"
#include "ui_kit/component_observer.h"
#include "ui_kit/plugin_ui.h"

namespace tlvn
{

ChoiceWidget::ChoiceWidget (PluginUi* plugin_ui)
    : Layoutable (plugin_ui, *this, [] {
        SizeHints hints;
        hints.W = 0.0f; // a layout gives it room by its height
        return hints;
    }())
    , Syncable (this)
{
    _named_strings.add ("dot_on_clr", &_dot_on_clr._name);
    _named_strings.add ("dot_off_clr", &_dot_off_clr._name);
    _named_strings.add ("text_clr", &_text_clr._name);
    _named_strings.add ("text_off_clr", &_text_off_clr._name);
    _named_floats.add ("text_h", &_text_h);
    _named_floats.add ("dot_area_h", &_dot_area_h);
    _named_floats.add ("dot_size", &_dot_size);
    _named_floats.add ("zero_is_off", &_zero_is_off);
    _named_floats.add ("as_switch", &_as_switch);

    _observer._on_mouse_down.connect (this, [this] { on_click(); });
}

ChoiceWidget::~ChoiceWidget()
{
    // First, so that a value delivery already queued reaches nothing.
    unlink_from_all();

    // The menu would otherwise stay up until its own timer noticed that its widget is gone.
    if (_menu_open)
        juce::PopupMenu::dismissAllActiveMenus();
    // The syncer was made from the parameter's value, so it goes before the parameter.
    _syncer.reset();
    _param.reset();
}

// A null parameter leaves the present binding as it is. keep_value() is called here as well as in
// the signal handler, because the signal reports only later changes and paint would otherwise
// start from the previous values.
void ChoiceWidget::sync_to (std::shared_ptr<PluginParam> param, TlvnUndoManager* undo_manager)
{
    if (param == nullptr)
        return;

    _param = std::move (param);
    _syncer = std::make_shared<FloatValueSyncer> (_param->value, undo_manager);
    _syncer->_on_float_value_changed.connect_async (this, [this] (float ranged) {
        keep_value();
        on_value_changed (ranged);
    });
    keep_value();

    if (_param->description.tooltip.isNotEmpty())
        set_tooltip (_param->description.tooltip);
    repaint();
}

void ChoiceWidget::on_value_changed (float)
{
    repaint();
}

void ChoiceWidget::keep_value()
{
    // Read here on the message thread, not in paint: the host may be writing it meanwhile.
    _shown_ranged = _param->value->get_ranged_value();
    _shown_01 = _param->value->get_value_01();
}

int ChoiceWidget::num_choices() const
{
    return _param != nullptr ? _param->description.choices.size() : 0;
}

// The range test is negated so that NaN, which fails both comparisons, also gives −1. In range,
// the cast drops the fraction: 2.7 gives 2, and −0.4 gives 0, the first choice.
int ChoiceWidget::index_of (float ranged)
{
    // Truncation toward zero of a value outside int would be undefined: such a value is no choice.
    if (! (ranged > -1.0e6f && ranged < 1.0e6f))
        return -1;
    return (int) ranged;
}

juce::String ChoiceWidget::text_of (int index) const
{
    if (_param == nullptr)
        return "???";
    // The −1 that index_of() gives for an unusable value fails this test too, so it ends as an
    // empty text.
    return juce::isPositiveAndBelow (index, num_choices()) ? _param->description.choices[index] : juce::String();
}

int ChoiceWidget::current_index() const
{
    return _param != nullptr ? index_of (_param->value->get_ranged_value()) : -1;
}

juce::String ChoiceWidget::current_text() const
{
    return text_of (current_index());
}

int ChoiceWidget::shown_index() const
{
    return _param != nullptr ? index_of (_shown_ranged) : -1;
}

juce::String ChoiceWidget::shown_text() const
{
    return text_of (shown_index());
}

bool ChoiceWidget::is_switch_mode() const
{
    return _as_switch > 0.5f && num_choices() == 2;
}

void ChoiceWidget::paint (juce::Graphics& g)
{
    const float w = (float) getWidth();
    const float h = (float) getHeight();
    const bool as_switch = is_switch_mode();

    // "dot_area_h" splits the height. With h = 100 and f = 0.2 the text gets the top 80 pixels, d
    // is 100 − 80 = 20 and the dots start at y0 = 80. In switch mode f is 0 and the text has the
    // whole height.
    const float f = as_switch ? 0.0f : _dot_area_h;
    const float text_area_h = juce::jmax (0.0f, h - f * h);
    const float d = juce::jmax (0.0f, h - (1.0f - f) * h);
    const float y0 = (1.0f - f) * h;

    if (as_switch)
        g.setColour (_shown_01 > 0.5f ? _text_clr.get_clr() : _text_off_clr.get_clr());
    else
        g.setColour (_text_clr.get_clr());

    g.setFont (juce::jmax (2.0f, _text_h * text_area_h));
    g.drawFittedText (shown_text(), 0, 0, juce::roundToInt (w), juce::roundToInt (text_area_h),
                      juce::Justification::centred, 10);
    // Reports the rounded rectangle and the line limit used for drawing just above; change the two
    // calls together.
    report_caption (this, shown_text(), g.getCurrentFont(),
                    { 0.0f, 0.0f, (float) juce::roundToInt (w), (float) juce::roundToInt (text_area_h) }, 10);

    const int n = num_choices();
    if (! as_switch && n >= 1)
    {
        const int current = shown_index();
        // Each dot sits in a square cell of side d, and the row of cells is centred. With w = 200,
        // three choices and d = 20, x0 is 70; a "dot_size" of 0.5 makes dots 10 wide, inset by 5,
        // so they start at 75, 95 and 115.
        const float x0 = (w - (float) n * d) / 2.0f;
        const float diameter = _dot_size * d;
        for (int i = 0; i < n; ++i)
        {
            // An index outside the choices matches no dot, so none is lit.
            g.setColour (i == current ? _dot_on_clr.get_clr() : _dot_off_clr.get_clr());
            g.fillEllipse (x0 + (float) i * d + (d - diameter) / 2.0f, y0 + (d - diameter) / 2.0f, diameter, diameter);
        }
    }

    paint_frame (g);
}

void ChoiceWidget::on_click()
{
    const int n = num_choices();
    // Without choices there is nothing to step to, and the modulo below would divide by zero.
    if (_syncer == nullptr || n == 0)
        return;

    // The second modulo brings negative remainders back into range. With three choices, a stored 2
    // steps to 3 % 3 = 0, and a stored −5 gives −4 % 3 = −1, then (−1 + 3) % 3 = 2.
    if (! ComponentObserver::is_popup_press())
    {
        // A stored index outside the choices still lands on one of them.
        choose (((current_index() + 1) % n + n) % n);
        return;
    }

    // Set before the menu opens and cleared by its callback, whether or not an item was picked.
    // The destructor relies on it to know whether there is a menu to dismiss.
    _menu_open = true;
    build_menu().showMenuAsync (menu_options(), [safe = juce::Component::SafePointer<ChoiceWidget> (this)] (int) {
        if (safe != nullptr)
            safe->_menu_open = false;
    });
}

juce::PopupMenu ChoiceWidget::build_menu()
{
    juce::PopupMenu menu;
    if (_param == nullptr)
        return menu;

    const auto& choices = _param->description.choices;
    for (int i = 0; i < choices.size(); ++i)
    {
        juce::PopupMenu::Item item (choices[i]);
        // The item keeps only its index; choose() applies it through the syncer bound when it is
        // picked.
        item.setAction ([safe = juce::Component::SafePointer<ChoiceWidget> (this), i] {
            if (safe != nullptr)
                safe->choose (i);
        });
        menu.addItem (std::move (item));
    }
    return menu;
}

juce::PopupMenu::Options ChoiceWidget::menu_options()
{
    // An editor 600 pixels high gives items of 20. Without an editor the 0 leaves the height to
    // the look-and-feel.
    const int item_height = _plugin_ui != nullptr ? _plugin_ui->getHeight() / 30 : 0;
    return juce::PopupMenu::Options()
        .withTargetComponent (this)
        .withDeletionCheck (*this)
        .withStandardItemHeight (item_height);
}

void ChoiceWidget::choose (int index)
{
    if (_syncer == nullptr)
        return;
    _syncer->set_ranged_value_as_complete_gesture ((float) index);
    // Emitted at once, before the asynchronous delivery has run keep_value(), so a listener that
    // calls shown_index() here still gets the earlier value. It is emitted even when the choice
    // picked was already current.
    changed.emit();
}

} // namespace tlvn
