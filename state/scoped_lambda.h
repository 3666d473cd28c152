#pragma once

#include "core/signal.h"

namespace tlvn
{

/** Calls its function, if it has one, when it goes out of scope: the end steps of a load run
    on every way out of it. */
using ScopedLambda = ScopedCallback;

} // namespace tlvn
