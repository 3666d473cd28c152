#pragma once

#include "core/the_log.h"

#include <juce_core/juce_core.h>

namespace tlvn::test
{

/** The lines the log gained while this lives. Creates the log first, since process-wide lines
    are dropped while there is none. */
class LogCapture
{
public:
    LogCapture()
    {
        Logging::the_log();
        _start = TheLog::get_log_file().getSize();
    }

    juce::StringArray new_lines() const
    {
        juce::FileInputStream in (TheLog::get_log_file());
        in.setPosition (_start);
        juce::StringArray lines;
        lines.addLines (in.readEntireStreamAsString());
        lines.removeEmptyStrings();
        return lines;
    }

    /** The texts of all new lines after the time stamp, the tag and the instance number, error
        tails cut: "ERROR - " and the text for an instance's error lines. */
    juce::StringArray texts() const
    {
        juce::StringArray texts;
        for (const auto& line : new_lines())
            texts.add (line.fromFirstOccurrenceOf (") ", false, false)
                           .upToLastOccurrenceOf (TheLog::error_tail, false, false));
        return texts;
    }

    /** The texts of the process-wide error lines, without time stamp and tail. */
    /** The static error lines other than the named-colour lookups that failed: widgets painted
        without a colour table log each missing name once a process. */
    juce::StringArray static_errors_but_missing_colours() const
    {
        juce::StringArray texts;
        for (const auto& text : static_errors())
            if (! text.startsWith ("There is no colour named "))
                texts.add (text);
        return texts;
    }

    juce::StringArray static_errors() const
    {
        const juce::String head = " [ STATIC ] (-) ERROR: ";
        juce::StringArray texts;
        for (const auto& line : new_lines())
            if (line.contains (head))
                texts.add (line.fromFirstOccurrenceOf (head, false, false)
                               .upToLastOccurrenceOf (TheLog::error_tail, false, false));
        return texts;
    }

private:
    juce::int64 _start = 0;
};

} // namespace tlvn::test
