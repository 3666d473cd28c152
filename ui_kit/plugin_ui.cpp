#include "ui_kit/plugin_ui.h"

#include "core/binary_image.h"
#include "params/param_registry.h"
#include "state/ids.h"
#include "the_plugin/model.h"
#include "ui_kit/ogl_layout.h"
#include "ui_kit/tabbed_layout.h"
#include "ui_kit/ui_thread_check.h"

#include <cmath>

#if defined(__GLIBC__)
    #include <malloc.h>
#endif

namespace tlvn
{
namespace plugin_ui_detail
{
namespace
{

/** The embedded layout script, as the resources name it. */
constexpr const char* layout_script_name = "editor_layout_txt";

// The settings file's own keys for the editor.
const juce::Identifier& key_disable_open_gl = ID::DISABLE_OPEN_GL;
const juce::Identifier& key_ui_scale = ID::DEFAULT_UI_SCALE;
const juce::Identifier& key_ignore_stored_size = ID::IGNORE_STORED_UI_SIZE;
const juce::Identifier& key_remember_size = ID::REMEMBER_UI_DIMENSIONS;

juce::String rect_text (juce::Rectangle<int> r)
{
    return "Rect( " + juce::String (r.getX()) + ", " + juce::String (r.getY()) + ", " + juce::String (r.getWidth()) + ", "
         + juce::String (r.getHeight()) + " )";
}

juce::String size_text (const char* head, juce::Rectangle<int> area, const char* tab)
{
    return juce::String (head) + juce::String (area.getWidth()) + tab + juce::String (area.getHeight());
}

} // namespace

/** Paints the editor as it would paint without it, but keeps a repaint larger than the editor's
    limits from reaching the window. A host that sets a size beyond the limits has the framework
    repaint the editor at that size before the editor can pull it back into them; the window's
    software renderer then asks for an image of that size, which at 100000 x 100000 overflows its
    size and crashes. The repaint of the size the editor keeps follows at once. */
class BoundedRepaints : public juce::CachedComponentImage
{
public:
    explicit BoundedRepaints (PluginUi& editor)
        : _editor (editor)
    {
    }

    void paint (juce::Graphics& g) override { _editor.paintEntireComponent (g, false); }
    bool invalidateAll() override { return fits (_editor.getLocalBounds()); }
    bool invalidate (const juce::Rectangle<int>& area) override { return fits (area); }
    void releaseResources() override {}

private:
    bool fits (juce::Rectangle<int> area) const
    {
        auto* limits = _editor.getConstrainer();
        return limits == nullptr
               || (area.getWidth() <= limits->getMaximumWidth() && area.getHeight() <= limits->getMaximumHeight());
    }

    PluginUi& _editor;
};

/** Sizes `c` down to `size`. A component with a window of its own has the window resized first,
    which then resizes the component: resized the other way round, the framework repaints the
    component scaled to the window's old size, which is the size being left. */
void shrink (juce::Component& c, juce::Point<int> size)
{
    if (auto* peer = c.isOnDesktop() ? c.getPeer() : nullptr)
        peer->setBounds (peer->getBounds().withSize (size.x, size.y), false);
    if (c.getWidth() != size.x || c.getHeight() != size.y)
        c.setSize (size.x, size.y);
}

} // namespace plugin_ui_detail

std::optional<juce::Array<PluginUi::DisplayArea>> PluginUi::_tested_displays;

PluginUi::PluginUi (PluginProcessor& owner, juce::AudioProcessorValueTreeState& apvts, juce::File colour_file, juce::File)
    : juce::AudioProcessorEditor (owner)
    , Layoutable (this, *this, SizeHints())
    , Logging (owner.get_instance_nbr())
    , _layout_reader (this, owner.get_instance_nbr())
    , _apvts (apvts)
    , _processor (owner)
    , _undo_manager (owner._undo_manager)
    , _ogl_disabled (owner._settings.get_bool (plugin_ui_detail::key_disable_open_gl))
    , _uixset (std::make_shared<UixSet>())
{
    build (colour_file);
}

PluginUi::PluginUi (PluginProcessor& owner)
    : PluginUi (owner, *owner.get_model()->_apvts, {}, {})
{
}

void PluginUi::build (juce::File colour_file)
{
    ui_entry ("PluginUi::PluginUi");

    int size = 0;
    if (const auto* script = BinaryResources::get_named_resource (plugin_ui_detail::layout_script_name, size))
    {
        juce::MemoryInputStream in (script, (size_t) size, false);
        _layout_reader._preprocess (in);
    }
    log ("Read dynamic layout from binary description.");

    ++_processor._num_open_editors;
    _name = "plugin_ui";
    _clr_updater._file = colour_file;
    _clr_updater._callback = [this] { refresh_layout(); };

    // The look sets its embedded regular face as the default sans-serif typeface when it is made;
    // set again here, an editor opened while the look lives gets it too.
    if (_look_and_feel->_look._regular_face != nullptr)
        _look_and_feel->_look.setDefaultSansSerifTypeface (_look_and_feel->_look._regular_face);

    setCachedComponentImage (new plugin_ui_detail::BoundedRepaints (*this));
    startTimer (50);
    setWantsKeyboardFocus (true);
    setFocusContainerType (juce::Component::FocusContainerType::keyboardFocusContainer);
}

PluginUi::GiveBackFreedMemory::~GiveBackFreedMemory()
{
#if defined(__GLIBC__)
    ::malloc_trim (0);
#endif
}

PluginUi::~PluginUi()
{
    ui_entry ("PluginUi::~PluginUi");
    stopTimer();
    // A resize that had not rested yet is the size the user left the editor at.
    if (_size_to_store)
        store_height_as_scale (_height_to_store);
    juce::PopupMenu::dismissAllActiveMenus();
    unlink_from_all();
    _clr_updater._callback = nullptr;
    _layout_reader._update_callback = nullptr;
    _layout_reader._kits.removeAllInstancesOf (&_uikit);
    --_processor._num_open_editors;
    _uixset.reset();
    // The shared look goes with the last editor when this member is destroyed, first of all.
}

void PluginUi::timerCallback()
{
    if (_size_to_store && juce::Time::getMillisecondCounter() - _size_changed_at >= size_settle_ms)
        store_height_as_scale (_height_to_store);
    on_timer_callback();
}

void PluginUi::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xFFFF0000));
}

double PluginUi::read_ui_scale (const SettingsFile& settings)
{
    if (! settings.containsKey (plugin_ui_detail::key_ui_scale))
        return SettingsFile::default_double (plugin_ui_detail::key_ui_scale);

    const auto text = settings.get_text (plugin_ui_detail::key_ui_scale).trim();
    auto p = text.getCharPointer();
    if (p.isEmpty())
        return 1.0;
    const auto value = juce::CharacterFunctions::readDoubleValue (p);
    if (! p.isEmpty() || ! std::isfinite (value) || p == text.getCharPointer())
        return 1.0;
    return value;
}

void PluginUi::set_plugin_dimensions()
{
    ui_entry ("PluginUi::set_plugin_dimensions");
    auto& settings = _processor._settings;
    const auto last_height = _processor._last_editor_height;
    log ("set_plugin_dim:old_h=" + juce::String (last_height));

    setResizable (true, true);
    _size_is_settled = false;

    const auto area = set_ui_size_constrainer();
    log ("set_plugin_dim - max_area: " + plugin_ui_detail::rect_text (area));

    auto scale = (float) read_ui_scale (settings);
    log ("set_plugin_dim:ui_scale_fact=" + juce::String (scale) + " (from file)");
    scale = scale < 0.25f ? 0.25f : juce::jmin (scale, 4.0f * (float) _size_factor);
    log ("set_plugin_dim:ui_scale_fact=" + juce::String (scale) + " (adjusted)");

    const auto normal_height = juce::jmin ((int) (0.8f * (float) area.getHeight()), 800);
    log ("set_plugin_dim:def_normal_h=" + juce::String (normal_height));

    const auto aspect = _uikit._aspect_ratio;
    int width = 0;
    int height = 0;
    const auto from_scale = [&] {
        const auto h = (float) normal_height * scale;
        width = (int) (aspect * h);
        height = (int) h;
    };
    if (settings.get_bool (plugin_ui_detail::key_ignore_stored_size))
    {
        log ("set_plugin_dim: IGNORE_STORED_UI_SIZE is set");
        from_scale();
    }
    else if (last_height == -1)
    {
        log ("set_plugin_dim: plugin opened for the first time");
        from_scale();
    }
    else if (! is_within_limits ((int) ((float) last_height * aspect), last_height))
    {
        log ("set_plugin_dim: last height " + juce::String (last_height) + " is outside the limits");
        from_scale();
    }
    else
    {
        width = (int) ((float) last_height * aspect);
        height = last_height;
    }

    // Whatever the settings hold, the editor opens at a size its limits allow.
    if (! is_within_limits (width, height))
    {
        const auto fitted = fitted_to_limits (height);
        width = fitted.getWidth();
        height = fitted.getHeight();
    }

    log ("set_plugin_dim: setSize w=" + juce::String (width) + " h=" + juce::String (height));
    setSize (width, height);
    _size_is_settled = true;
}

std::optional<PluginUi::DisplayArea> PluginUi::display_for (const juce::Array<DisplayArea>& displays,
                                                             juce::Rectangle<int> bounds)
{
    std::optional<DisplayArea> best;
    juce::int64 best_overlap = -1;
    for (const auto& display : displays)
    {
        const auto overlap = display.total.getIntersection (bounds);
        const auto amount = (juce::int64) overlap.getWidth() * overlap.getHeight();
        if (amount >= best_overlap)
        {
            best_overlap = amount;
            best = display;
        }
    }
    return best;
}

juce::Array<PluginUi::DisplayArea> PluginUi::list_displays()
{
    if (_tested_displays.has_value())
        return *_tested_displays;

    juce::Array<DisplayArea> displays;
    for (const auto& display : juce::Desktop::getInstance().getDisplays().displays)
        displays.add ({ display.totalArea, display.userArea });
    return displays;
}

juce::Rectangle<int> PluginUi::set_ui_size_constrainer()
{
    ui_entry ("PluginUi::set_ui_size_constrainer");
    using plugin_ui_detail::size_text;

    juce::Rectangle<int> area;
    if (const auto display = display_for (list_displays(), getScreenBounds()))
    {
        log (size_text ("primary:  w=", display->user, "\t  h="));
        area = display->user.withSize (juce::jmax (0, display->user.getWidth()), juce::jmax (0, display->user.getHeight()));
    }
    else
    {
        // A desktop without displays (a server without a screen): a common laptop size, so the
        // editor still opens at a size a user could work with.
        area = { 0, 0, fallback_width, fallback_height };
        log ("no display listed: sizing for " + juce::String (fallback_width) + " x " + juce::String (fallback_height));
    }
    log (size_text ("max_area: w=", area, "\t h="));

    setResizeLimits (150, 400, _size_factor * area.getWidth(), _size_factor * area.getHeight() - 24);
    if (auto* limits = getConstrainer())
    {
        limits->setFixedAspectRatio (_uikit._aspect_ratio);
        limits->setMinimumOnscreenAmounts (65536, 16, 65536, 16);
    }

    log (size_text ("constrained: w=", area, "\t h="));
    return area;
}

void PluginUi::resized()
{
    ui_entry ("PluginUi::resized");
    if (auto* look = dynamic_cast<LookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()))
        look->_popup_font_height = LookAndFeel::popup_font_height_for (getHeight());

    // A host may set any size, past what the limits allow (a VST3 host need not ask first): such
    // a size is pulled back into them here, and the wrapper around the editor with it, before
    // anything paints an area that large.
    if (auto* limits = getConstrainer(); limits != nullptr && ! _limiting_bounds
        && (getWidth() > limits->getMaximumWidth() || getHeight() > limits->getMaximumHeight()))
    {
        const juce::ScopedValueSetter<bool> limiting (_limiting_bounds, true);
        // The largest size of the editor's proportions within both the host's size and the limits.
        const auto aspect = juce::jmax (0.01, (double) _uikit._aspect_ratio);
        const auto fitted = fitted_to_limits (
            juce::jmin (getHeight(), limits->getMaximumHeight(), (int) juce::jmin (1.0e6, getWidth() / aspect)));
        log ("resized: " + juce::String (getWidth()) + " x " + juce::String (getHeight()) + " is beyond the limits, "
             + juce::String (fitted.getWidth()) + " x " + juce::String (fitted.getHeight()) + " instead");
        // The wrapper first: it lays the editor out over itself, and its window must not be
        // repainted at the size it was given.
        if (auto* parent = getParentComponent();
            parent != nullptr && (parent->getWidth() > fitted.getWidth() || parent->getHeight() > fitted.getHeight()))
            plugin_ui_detail::shrink (*parent, { juce::jmin (parent->getWidth(), fitted.getWidth()),
                                                 juce::jmin (parent->getHeight(), fitted.getHeight()) });
        if (getWidth() > fitted.getWidth() || getHeight() > fitted.getHeight())
            plugin_ui_detail::shrink (*this, { fitted.getWidth(), fitted.getHeight() });
        return;
    }

    const auto has_area = getWidth() > 0 && getHeight() > 0;
    const auto within_limits = is_within_limits (getWidth(), getHeight());
    if (has_area)
    {
        if (auto* master = _uikit.get_as<OGL_Layout> ("ogl_master"))
        {
            master->setBounds (0, 0, getWidth(), getHeight());
            master->update_layout();
            if (within_limits)
                _processor._last_editor_height = getHeight();
        }
    }

    if (_size_is_settled)
    {
        const auto remember = _processor._settings.get_bool (plugin_ui_detail::key_remember_size);
        log (juce::String ("resized should_store_size=") + (remember ? "true" : "false"));
        // A collapsed window would store a scale of 0; it is not a size to come back to.
        if (remember && has_area && within_limits)
        {
            _size_to_store = true;
            _height_to_store = getHeight();
            _size_changed_at = juce::Time::getMillisecondCounter();
        }
    }
}

bool PluginUi::is_within_limits (int width, int height)
{
    auto* limits = getConstrainer();
    if (limits == nullptr)
        return width > 0 && height > 0;
    return width >= limits->getMinimumWidth() && height >= limits->getMinimumHeight()
           && width <= limits->getMaximumWidth() && height <= limits->getMaximumHeight();
}

juce::Rectangle<int> PluginUi::fitted_to_limits (int height)
{
    const auto aspect = (double) _uikit._aspect_ratio;
    auto* limits = getConstrainer();
    if (limits == nullptr || aspect <= 0.0)
        return { juce::jmax (1, (int) (aspect * height)), juce::jmax (1, height) };

    auto h = juce::jlimit (limits->getMinimumHeight(), juce::jmax (limits->getMinimumHeight(), limits->getMaximumHeight()), height);
    auto w = (int) (aspect * h);
    if (w > limits->getMaximumWidth())
    {
        w = limits->getMaximumWidth();
        h = (int) (w / aspect);
    }
    if (w < limits->getMinimumWidth())
    {
        w = limits->getMinimumWidth();
        h = (int) (w / aspect);
    }
    return { w, h };
}

void PluginUi::store_crt_ui_dimensions()
{
    store_height_as_scale (getHeight());
}

void PluginUi::store_height_as_scale (int height)
{
    ui_entry ("PluginUi::store_crt_ui_dimensions");
    _size_to_store = false;
    const auto scale = (double) height * 0.00125;
    log ("store_crt_ui_dimensions ui_scale_fact=" + juce::String (scale, 10));
    _processor._settings.setValue (plugin_ui_detail::key_ui_scale, (double) (float) scale);
    _processor._settings.save_if_needed();
}

void PluginUi::refresh_layout()
{
    ui_entry ("PluginUi::refresh_layout");
    on_layout_has_been_updated();
    set_plugin_dimensions();
    resized();
    repaint();
}

void PluginUi::start_uikit_updater()
{
    ui_entry ("PluginUi::start_uikit_updater");
    _layout_reader._update_callback = [this] { refresh_layout(); };
}

void PluginUi::set_user_info_msg (const juce::String& text)
{
    log (text);
    if (_processor._user_message != nullptr)
        _processor._user_message->set_info_msg (text);
}

void PluginUi::set_user_err_msg (const juce::String& text)
{
    log_error (text);
    if (_processor._user_message != nullptr)
        _processor._user_message->set_error_msg (text);
}

SliderCell* PluginUi::find_slider (const std::shared_ptr<PluginParam>& param)
{
    if (param == nullptr)
        return nullptr;

    const auto in_kit = [&param] (const UiKit& kit) -> SliderCell* {
        for (juce::HashMap<juce::String, juce::Component*>::Iterator it (kit._components); it.next();)
            if (auto* cell = dynamic_cast<SliderCell*> (it.getValue()); cell != nullptr && cell->_bound_param == param)
                return cell;
        return nullptr;
    };

    if (auto* cell = in_kit (_uikit))
        return cell;
    for (auto* kit : _layout_reader._kits)
        if (kit != nullptr && kit != &_uikit)
            if (auto* cell = in_kit (*kit))
                return cell;
    return nullptr;
}

SliderCell* PluginUi::find_slider (const juce::String& param_id)
{
    const auto model = _processor.get_model();
    if (model == nullptr || model->_param_registry == nullptr)
        return nullptr;
    return find_slider (model->_param_registry->get_param (param_id));
}

bool PluginUi::bring_up_tab (juce::Component* component)
{
    if (component == nullptr)
        return false;
    if (component->isShowing())
        return true;

    // A page its tabbed layout does not show has no parent; its element knows the layout.
    for (auto* child = component;;)
    {
        auto* parent = child->getParentComponent();
        if (parent == nullptr)
            if (auto* element = as_element (child); element != nullptr && element->_tab_container != nullptr)
                parent = &element->_tab_container->get_component();
        if (parent == nullptr)
            break;

        if (auto* tabs = dynamic_cast<TabbedLayout*> (parent))
        {
            tabs->switch_to_page (child->getName());
            return bring_up_tab (tabs);
        }
        child = parent;
    }

    log_error ("Cant bring up component");
    return false;
}

void PluginUi::select_slider (const juce::String& param_id, bool bring_up)
{
    ui_entry ("PluginUi::select_slider");
    auto* cell = find_slider (param_id);
    if (cell == nullptr)
        return;

    auto& component = cell->get_cell_component();
    if (bring_up && ! component.isShowing() && ! bring_up_tab (&component))
    {
        log_error ("Cant bring up: " + param_id);
        return;
    }

    if (auto* member = cell->get_selectable(); member != nullptr && member->_the_selected.get() != member)
        member->_the_selected.set (member);
}

} // namespace tlvn
