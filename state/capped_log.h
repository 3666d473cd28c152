#pragma once

#include <algorithm>

namespace tlvn
{

/** Lets through the first `max_lines` lines of one kind and counts the rest: a damaged state may
    repeat one fault millions of times, and one line each would take minutes and flood the log. */
class CappedLog
{
public:
    explicit CappedLog (int max_lines = 100)
        : _max_lines (max_lines)
    {
    }

    /** Calls `write` unless the cap is reached. */
    template <typename F>
    void line (const F& write)
    {
        if (++_count <= _max_lines)
            write();
    }

    int num_left_out() const { return std::max (0, _count - _max_lines); }

private:
    int _max_lines;
    int _count = 0;
};

} // namespace tlvn
