/*
 * Returns at once on a thread that has message-thread access; otherwise prints `where` to stderr
 * and aborts the process.
 */
#include "ui_kit/ui_thread_check.h"

#include "core/message_thread_access.h"

#include <cstdio>
#include <cstdlib>

namespace tlvn
{

void check_ui_thread (const char* where)
{
    if (MessageThreadAccess::this_thread_has_it())
        return;
    std::fprintf (stderr, "Editor code \"%s\" ran off the message thread\n", where);
    std::abort();
}

} // namespace tlvn
