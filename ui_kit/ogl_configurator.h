#pragma once

#include <juce_events/juce_events.h>
#include <juce_opengl/juce_opengl.h>

#include <atomic>
#include <memory>

namespace tlvn
{

/** Creates the editor's OpenGL context and attaches it to a component, and takes it away again
    when the driver turns out to offer less than OpenGL 3, so the editor goes on drawing in
    software. Built, used and destroyed on the message thread; the renderer that owns it reports
    each new native context from the render thread through `on_context_created`. */
class OGLConfigurator
{
public:
    OGLConfigurator() = default;
    virtual ~OGLConfigurator();

    OGLConfigurator (const OGLConfigurator&) = delete;
    OGLConfigurator& operator= (const OGLConfigurator&) = delete;

    /** Makes a new context (any earlier one goes), asking for OpenGL 3.2, linear magnification
        and no continuous repainting, and attaches it to `component`, which repaints. Message
        thread. */
    virtual void configureWithOpenGLIfAvailable (juce::Component& component);

    /** What a new native context leads to, from the major version it reports and whether the
        supported line has been written. */
    struct Verdict
    {
        /** Below 3: the context is removed, and the GPU report is written. */
        bool remove = false;
        /** 3 or more, first time: the supported line and the GPU report are written. */
        bool report_supported = false;
    };
    static Verdict judge (int major_version, bool logged_supported);

    /** Render thread, from the renderer's context-created callback: reads the version of the
        current context when it is this configurator's own, decides and acts on the verdict.
        True when the context is supported and in use. */
    bool on_context_created();

    /** Whether the calling thread's current OpenGL context is the one this configurator made. */
    bool owns_current_context() const;

    /** Detaches and deletes the context, if there is one. Message thread. */
    void delete_context();

    /** Detaches the context from its component, keeping it. Message thread. */
    void detach_context();

    /** Posted to the message thread to remove a context the driver cannot serve; does nothing
        when the configurator has gone meanwhile. */
    class DetachContextMessage : public juce::CallbackMessage
    {
    public:
        explicit DetachContextMessage (OGLConfigurator* configurator)
            : _configurator (configurator)
        {
        }

        void messageCallback() override;

    private:
        juce::WeakReference<OGLConfigurator> _configurator;
    };

    static constexpr int undecided = 0;
    static constexpr int supported = 1;
    static constexpr int removed = 2;

    /** `undecided`, then `supported` or `removed` (final). Written on the render thread. */
    std::atomic<int> _state { undecided };
    std::unique_ptr<juce::OpenGLContext> _context;
    std::atomic<bool> _context_removed { false };
    std::atomic<bool> _logged_supported { false };

    /** The context the render thread may compare with its current one; null while there is none.
        Set before attaching and cleared before deleting, so the render thread never reads the
        owning pointer the message thread writes. */
    std::atomic<juce::OpenGLContext*> _live_context { nullptr };

    /** For tests: the major version the next contexts report instead of asking the driver. */
    static std::atomic<int> _tested_major_version;

    /** Whether the GPU report has been written in this process; tests clear it. */
    static std::atomic<bool> _gpu_report_written;

    JUCE_DECLARE_WEAK_REFERENCEABLE (OGLConfigurator)
};

/** Writes the GPU report (vendor, renderer, version, shading language) the first time it is
    called in the process; later calls do nothing. Render thread of a current context. */
void logGlInfoOnce (juce::OpenGLContext& context);

/** Writes the GPU report. Render thread of a current context. */
void logOpenGLInfoCallback (juce::OpenGLContext& context);

} // namespace tlvn
