/*
 * Paints a background with diagonal grip lines in the bottom right corner, gives its children the
 * full area, and serves as the renderer of its own OpenGL context. The constructor sets up the
 * context unless OpenGL is switched off; the context-created callback then stores the
 * configurator's answer in _ogl_ok, and renderOpenGL leaves the frame alone until that is true. A
 * timer asks for full repaints at intervals and when the process comes back to the front.
 */
#include "ui_kit/ogl_layout.h"

#include "ui_kit/plugin_ui.h"
#include "ui_kit/ui_thread_check.h"

namespace tlvn
{

std::optional<bool> OGL_Layout::_tested_foreground;

OGL_Layout::OGL_Layout (PluginUi* plugin_ui, const SizeHints& hints)
    : Layoutable (plugin_ui, *this, hints)
    , Logging (plugin_ui != nullptr ? plugin_ui->get_instance_nbr() : 0)
    , _ogl_disabled (plugin_ui == nullptr || plugin_ui->_ogl_disabled)
{
    ui_entry ("OGL_Layout::OGL_Layout");
    if (_ogl_disabled)
        log ("open_gl disabled in plugin settings - no try to activate opengl.");

    startTimer (_timer_interval_ms);

    if (_use_ogl && ! _ogl_disabled)
    {
        _configurator.configureWithOpenGLIfAvailable (*this);
        log ("OpenGL - trying to activate ... ");
        _configurator._context->setRenderer (this);
        log ("OpenGL - masterlayout has been set as renderer.");
    }

    // An opaque component must cover its whole area in paint, so a _background_painter has to fill
    // all of it.
    setOpaque (true);
    _named_floats.add ("corner_size", &_corner_size);
}

OGL_Layout::~OGL_Layout()
{
    stopTimer();
    // The render thread must stop before this renderer's members go.
    if (_use_ogl && ! _ogl_disabled)
        _configurator.detach_context();
}

void OGL_Layout::newOpenGLContextCreated()
{
    log ("OpenGL - created context with supported shader language version: "
         + juce::String (juce::OpenGLShaderProgram::getLanguageVersion()));
    if (_use_ogl)
        _ogl_ok.store (_configurator.on_context_created());
}

void OGL_Layout::renderOpenGL()
{
    // Counted before the test, so frames of an unsupported context count too.
    _frames_rendered.fetch_add (1, std::memory_order_relaxed);
    if (! _ogl_ok.load() || ! _use_ogl || _ogl_disabled)
        return;
    using namespace juce::gl;
    const auto c = _back_clr.get_clr();
    glClearColor (c.getFloatRed(), c.getFloatGreen(), c.getFloatBlue(), c.getFloatAlpha());
    glClear (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

std::array<OGL_Layout::GripLine, 8> OGL_Layout::grip_lines (float width, float height, float corner_size)
{
    // Sizes follow the width alone. At 1000 by 600 with a corner_size of 0.02, s is 20 and t is
    // 1.5; the second pair has k = 6, its light line running from (986, 601) to (1001, 586) and
    // its dark one from (987.5, 601) to (1001, 587.5). The ends lie one pixel outside the
    // component, so they are clipped.
    const auto s = corner_size * width;
    const auto t = 0.075f * s;
    const auto x0 = width - s;
    const auto y0 = height - s;
    std::array<GripLine, 8> lines {};
    const float steps[] = { 0.0f, 0.3f, 0.6f, 0.9f };
    for (int i = 0; i < 4; ++i)
    {
        const auto k = steps[i] * s;
        lines[(size_t)(2 * i)] = { { x0 + k, height + 1.0f, width + 1.0f, y0 + k }, t, true };
        lines[(size_t)(2 * i + 1)] = { { x0 + k + t, height + 1.0f, width + 1.0f, y0 + k + t }, t, false };
    }
    return lines;
}

void OGL_Layout::paint (juce::Graphics& g)
{
    if (_background_painter)
        _background_painter (g, *this);
    else
        g.fillAll (_back_clr.get_clr());

    const auto light = _grip_light_clr.get_clr();
    const auto dark = _grip_dark_clr.get_clr();
    for (const auto& grip : grip_lines ((float)getWidth(), (float)getHeight(), _corner_size))
    {
        g.setColour (grip.light ? light : dark);
        g.drawLine (grip.line, grip.thickness);
    }
}

void OGL_Layout::resized()
{
    // A copy of the child list, so the loop does not walk the component's own list while
    // set_bounds runs.
    const auto children = getChildren();
    for (auto* child : children)
        set_bounds (*child, getLocalBounds());
}

bool OGL_Layout::is_foreground()
{
    return _tested_foreground.has_value() ? *_tested_foreground : juce::Process::isForegroundProcess();
}

void OGL_Layout::repaint_all()
{
    ++_full_repaints;
    repaint();
}

void OGL_Layout::timerCallback()
{
    ui_entry ("OGL_Layout::timerCallback");
    const auto foreground = is_foreground();
    if (! _was_foreground && foreground)
        repaint_all();
    _was_foreground = foreground;

    // The count before the decrement decides: from a reload value of 3, three ticks count down and
    // the fourth repaints.
    const auto c = _repaint_countdown;
    _repaint_countdown = c - 1;
    if (c <= 0)
    {
        repaint_all();
        _repaint_countdown = _full_repaint_ms / _timer_interval_ms;
    }
}

} // namespace tlvn
