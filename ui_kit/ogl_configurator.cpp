/*
 * Gives a component an OpenGL context and withdraws it if the driver reports a major version below
 * 3. The message thread creates, attaches and deletes the context; the render thread calls
 * on_context_created, where judge turns the version into a verdict, and asks for removal by
 * posting a message back. Atomics carry the state between the two threads, with _live_context
 * standing in for the owning pointer, which the render thread does not read.
 */
#include "ui_kit/ogl_configurator.h"

#include "core/the_log.h"

namespace tlvn
{
namespace ogl_configurator_detail
{
namespace
{

juce::String gl_text (GLenum name)
{
    const auto* text = reinterpret_cast<const char*> (juce::gl::glGetString (name));
    return text != nullptr ? juce::String (text) : juce::String();
}

/** Set to 0 first: a context that cannot answer counts as below 3. */
int gl_integer (GLenum name)
{
    GLint value = 0;
    juce::gl::glGetIntegerv (name, &value);
    return (int)value;
}

} // namespace
} // namespace ogl_configurator_detail

// Below 0 the driver is asked; a value of 2, say, makes the next context count as unsupported.
std::atomic<int> OGLConfigurator::_tested_major_version { -1 };
std::atomic<bool> OGLConfigurator::_gpu_report_written { false };

OGLConfigurator::~OGLConfigurator()
{
    // Cleared first, so a removal message still in the queue finds no configurator and does
    // nothing.
    masterReference.clear();
    delete_context();
}

void OGLConfigurator::configureWithOpenGLIfAvailable (juce::Component& component)
{
    if (juce::OpenGLContext::getCurrentContext() != nullptr)
        TheLog::log_static_error ("There is already an active OpenGLContext in this thread!");

    delete_context();
    _context = std::make_unique<juce::OpenGLContext>();

    juce::gl::loadFunctions();
    juce::gl::loadExtensions();

    _context->setOpenGLVersionRequired (juce::OpenGLContext::openGL3_2);
    _context->setTextureMagnificationFilter (juce::OpenGLContext::linear);
    _context->setContinuousRepainting (false);

    _live_context.store (_context.get());
    _context->attachTo (component);
}

OGLConfigurator::Verdict OGLConfigurator::judge (int major_version, bool logged_supported)
{
    // Version 2 gives remove; version 3 gives report_supported the first time; version 4 with the
    // supported line already logged gives neither, so the context stays without another report.
    Verdict verdict;
    verdict.remove = major_version < 3;
    verdict.report_supported = ! verdict.remove && ! logged_supported;
    return verdict;
}

bool OGLConfigurator::owns_current_context() const
{
    const auto* current = juce::OpenGLContext::getCurrentContext();
    return current != nullptr && current == _live_context.load();
}

bool OGLConfigurator::on_context_created()
{
    // Once removal is under way, a context created before the message is handled is not judged
    // again.
    if (! _context_removed.load() && owns_current_context())
    {
        const auto tested = _tested_major_version.load();
        const auto major = tested >= 0 ? tested : ogl_configurator_detail::gl_integer (juce::gl::GL_MAJOR_VERSION);
        const auto verdict = judge (major, _logged_supported.load());
        auto* context = _live_context.load();

        // Deleting detaches, which waits for the render thread, so doing it here would make this
        // thread wait for itself; the posted message does it on the message thread instead.
        if (verdict.remove)
        {
            TheLog::log_static_msg ("OpenGL - forcibly removed context because card/version is not supported:");
            context->executeOnGLThread ([] (juce::OpenGLContext& c) { logGlInfoOnce (c); }, false);
            (new DetachContextMessage (this))->post();
            _context_removed.store (true);
            _state.store (removed);
        }
        else if (verdict.report_supported)
        {
            TheLog::log_static_msg ("OpenGL - detected supported card and driver:");
            context->executeOnGLThread ([] (juce::OpenGLContext& c) { logGlInfoOnce (c); }, false);
            _logged_supported.store (true);
            _state.store (supported);
        }
    }
    // A later context of a supported configurator takes neither branch above and still returns
    // true, as _state keeps its value.
    return _state.load() == supported;
}

void OGLConfigurator::detach_context()
{
    if (_context != nullptr)
        _context->detach();
}

void OGLConfigurator::delete_context()
{
    if (_context == nullptr)
        return;
    // Detaching waits for the render thread, which may still compare with the live pointer.
    _context->detach();
    _live_context.store (nullptr);
    _context.reset();
}

void OGLConfigurator::DetachContextMessage::messageCallback()
{
    if (auto* configurator = _configurator.get())
        configurator->delete_context();
}

void logOpenGLInfoCallback (juce::OpenGLContext&)
{
    using namespace juce::gl;
    using ogl_configurator_detail::gl_integer;
    using ogl_configurator_detail::gl_text;

    const auto major = gl_integer (GL_MAJOR_VERSION);
    const auto minor = gl_integer (GL_MINOR_VERSION);
    TheLog::log_static_msg ("OpenGL/GPU: Vendor:  " + gl_text (GL_VENDOR));
    TheLog::log_static_msg ("OpenGL/GPU: Render:  " + gl_text (GL_RENDERER));
    TheLog::log_static_msg ("OpenGL/GPU: Version: " + gl_text (GL_VERSION) + " (" + juce::String (major) + "."
                            + juce::String (minor) + ")");
    TheLog::log_static_msg ("OpenGL/GPU: Shader:  " + gl_text (GL_SHADING_LANGUAGE_VERSION));
}

void logGlInfoOnce (juce::OpenGLContext& context)
{
    // exchange reads and sets the flag in one step, so two render threads cannot both write the
    // report.
    if (! OGLConfigurator::_gpu_report_written.exchange (true))
        logOpenGLInfoCallback (context);
}

} // namespace tlvn
