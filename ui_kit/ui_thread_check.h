#pragma once

// Debug builds (and builds with TLVN_THREAD_CHECKS) check that the kit's entry points run on the
// message thread; the OpenGL render thread's callbacks and painting are not entry points.
#if JUCE_DEBUG || TLVN_THREAD_CHECKS
#define TLVN_CHECK_UI_THREAD 1
#else
#define TLVN_CHECK_UI_THREAD 0
#endif

namespace tlvn
{

/** Ends the process with a message naming `where` when called off the message thread while a
    message manager exists, unless the calling thread holds the message-manager lock. */
void check_ui_thread (const char* where);

/** The check at an entry point of the editor kit, compiled only where the checks are on. */
inline void ui_entry ([[maybe_unused]] const char* where)
{
#if TLVN_CHECK_UI_THREAD
    check_ui_thread (where);
#endif
}

} // namespace tlvn
