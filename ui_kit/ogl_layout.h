#pragma once

#include "core/the_log.h"
#include "ui_kit/layoutable.h"
#include "ui_kit/named_colour.h"
#include "ui_kit/ogl_configurator.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_opengl/juce_opengl.h>

#include <array>
#include <atomic>
#include <functional>
#include <optional>

namespace tlvn
{

class PluginUi;

/** The master layout every editor hangs its layout tree below: it lays each child over its whole
    area, paints the background and the resize grip, repaints itself on a timer, is the editor's
    drag-and-drop container and, unless the settings say otherwise, renders through OpenGL.

    Threads: built, timed and destroyed on the message thread. With a context attached the
    framework paints it, and calls the renderer's callbacks, on the OpenGL render thread; `paint`
    then reads only the colours and sizes the message thread set, never what the audio thread
    owns. */
class OGL_Layout : public juce::Component,
                   public Layoutable,
                   public juce::OpenGLRenderer,
                   public Logging,
                   public juce::DragAndDropContainer,
                   public juce::Timer
{
public:
    OGL_Layout (PluginUi* plugin_ui, const SizeHints& hints);
    ~OGL_Layout() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void newOpenGLContextCreated() override;
    void renderOpenGL() override;
    void openGLContextClosing() override {}
    void timerCallback() override;

    /** One line of the resize grip: from the bottom edge to the right edge, just past both. */
    struct GripLine
    {
        juce::Line<float> line;
        float thickness;
        bool light;
    };

    /** The grip of a layout of that size: four light lines, each followed by its dark one. */
    static std::array<GripLine, 8> grip_lines (float width, float height, float corner_size);

    /** Whether the process is in the foreground; tests may set the answer. */
    static bool is_foreground();
    static std::optional<bool> _tested_foreground;

    std::function<void (juce::Graphics&, OGL_Layout&)> _background_painter;
    const bool _ogl_disabled;
    /** The render thread has seen a supported context; the menu reads it. */
    std::atomic<bool> _ogl_ok { false };
    const bool _use_ogl = true;
    bool _was_foreground = false;
    int _repaint_countdown = -1;
    const int _timer_interval_ms = 100;
    const int _full_repaint_ms = 2000;
    NamedColour _back_clr { "panel_back_clr" };
    NamedColour _grip_light_clr { "resize_grab_light" };
    NamedColour _grip_dark_clr { "resize_grab_dark" };
    float _corner_size = 0.02f;
    OGLConfigurator _configurator;

    /** Full repaints the timer has asked for; tests read it. */
    int _full_repaints = 0;

    /** Frames the render thread has begun; measurements read it. */
    std::atomic<int> _frames_rendered { 0 };

private:
    void repaint_all();
};

} // namespace tlvn
