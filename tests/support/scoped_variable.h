#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace tlvn::test
{

/** Sets an environment variable, or unsets it for a null value, until the end of the scope,
    which restores what was there. */
struct ScopedVariable
{
    ScopedVariable (const char* name_, const char* value)
        : name (name_)
    {
        if (const char* old = std::getenv (name))
            before = std::string (old);
        if (value != nullptr)
            ::setenv (name, value, 1);
        else
            ::unsetenv (name);
    }

    ~ScopedVariable()
    {
        if (before)
            ::setenv (name, before->c_str(), 1);
        else
            ::unsetenv (name);
    }

    ScopedVariable (const ScopedVariable&) = delete;
    ScopedVariable& operator= (const ScopedVariable&) = delete;

    const char* name;
    std::optional<std::string> before;
};

} // namespace tlvn::test
