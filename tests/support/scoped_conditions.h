#pragma once

#include "core/file_helper.h"

#include <cstdlib>
#include <optional>
#include <string>

// What a test arranges for one scope: an environment variable, no home folder, a failing write.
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

/** While it lives, neither HOME nor XDG_DATA_HOME is set: the user's data has no home. */
struct ScopedNoHome
{
    ScopedVariable home { "HOME", nullptr };
    ScopedVariable data { "XDG_DATA_HOME", nullptr };
};

/** While it lives, `FileHelper::write_replacing` fails its step `step` with the error number
    `error_number` (none for 0), as a full disk or a read-only folder would. */
struct ScopedWriteFault
{
    ScopedWriteFault (const char* step, int error_number)
        : before (FileHelper::set_write_fault ([step, error_number] (const juce::File&, const juce::String& at) {
            return at == step ? error_number : 0;
        }))
    {
    }
    ~ScopedWriteFault() { FileHelper::set_write_fault (std::move (before)); }

    ScopedWriteFault (const ScopedWriteFault&) = delete;
    ScopedWriteFault& operator= (const ScopedWriteFault&) = delete;

    FileHelper::WriteFault before;
};

} // namespace tlvn::test
