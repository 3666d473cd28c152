#include "params/connection_group.h"

namespace tlvn
{

void ConnectionGroup::add_binding (Binding binding)
{
    if (binding)
        _bindings.add (std::move (binding));
}

void ConnectionGroup::AT_run() const noexcept
{
    for (const auto& binding : _bindings)
        binding();
}

} // namespace tlvn
