#include "core/the_log.h"

#include "core/the_vst.h"
#include "core/user_folders.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace tlvn
{

std::atomic<TheLog*> TheLog::_the_log { nullptr };

const char* const TheLog::error_tail = " ####################################################";

namespace
{
juce::String best_simd_standard()
{
    using S = juce::SystemStats;

    const std::pair<bool, const char*> standards[] = {
        { S::hasNeon(), "NEON" },   { S::hasAVX2(), "AVX2" },   { S::hasAVX(), "AVX" },
        { S::hasSSE42(), "SSE42" }, { S::hasSSE41(), "SSE41" }, { S::hasSSSE3(), "SSSE3" },
        { S::hasSSE3(), "SSE3" },   { S::hasSSE2(), "SSE2" },   { S::hasSSE(), "SSE" },
    };

    for (const auto& [supported, name] : standards)
        if (supported)
            return name;

    return "unknown";
}

juce::String product_version()
{
#ifdef JucePlugin_VersionString
    return JucePlugin_VersionString;
#else
    return "1.05";
#endif
}
} // namespace

TheLog::TheLog()
{
    _the_log = this;

    const auto welcome = "Logfile for the audio plugin " + TheVST::_plugin_name + " by " + TheVST::_company_url;

    // JUCE's FileLogger trims a large file at a line break, creates missing folders and writes
    // the welcome block; a file it cannot open just loses its lines.
    _logger = new juce::FileLogger (get_log_file(), welcome, max_initial_size);

    write_header();
}

TheLog::~TheLog()
{
    log_msg ("Detach from " + _host_description, -1);

    delete _logger.exchange (nullptr);
    _the_log = nullptr;
    masterReference.clear();
}

void TheLog::write_header()
{
    using S = juce::SystemStats;

    auto device = S::getDeviceDescription().trim();
    if (device.isEmpty())
        device = "unknown device";

    log_msg ("Juce   : " + S::getJUCEVersion(), -1);
    log_msg ("Version: " + TheVST::_plugin_name + " " + product_version(), -1);
    log_msg ("Build  : Release", -1);
    log_msg ("System : " + S::getOperatingSystemName() + " " + device + " with " + juce::String (S::getNumCpus())
                 + " cores running at " + juce::String (S::getCpuSpeedInMegahertz()) + " Mhz",
             -1);
    log_msg ("CPU    : " + S::getCpuModel() + " " + S::getCpuVendor(), -1);
    log_msg ("Memory : " + juce::String (S::getMemorySizeInMegabytes()) + " Megabyte", -1);
    log_msg ("SIMD   : Plugin variant expects CPU with SSE using 4 floats per instruction. ", -1);
    log_msg ("SIMD   : CPU supports SIMD with " + best_simd_standard() + " standard.", -1);
    log_msg (S::hasSSE() ? "SIMD   : CPU is compatible with the plugin variant."
                         : "SIMD   : ERROR - CPU does not support the SIMD standard of the plugin variant.",
             -1);

    _host_description = juce::PluginHostType().getHostDescription();
    const auto tag = host_tag_for (_host_description);
    log_msg ("Host   : " + _host_description + " referred to as " + tag, -1);
    _host_tag = tag;
}

void TheLog::write_line (juce::FileLogger* logger, const juce::String& line)
{
    if (logger != nullptr)
        logger->logMessage (line);
}

void TheLog::log_msg (const juce::String& text, int level)
{
    auto* logger = _logger.load();
    if (logger == nullptr)
        return;

    juce::String line = time_stamp (juce::Time::getCurrentTime()) + " [" + _host_tag + "] ";
    if (level != -1)
        line << "(" << level << ") ";
    line << text;

    write_line (logger, line);
}

void TheLog::log_static_msg (const juce::String& text)
{
    if (auto* log = _the_log.load())
        write_line (log->_logger.load(), time_stamp (juce::Time::getCurrentTime()) + " [ STATIC ] (-) " + text);
}

void TheLog::log_static_error (const juce::String& text)
{
    if (auto* log = _the_log.load())
        write_line (log->_logger.load(),
                    time_stamp (juce::Time::getCurrentTime()) + " [ STATIC ] (-) ERROR: " + text + error_tail);
}

juce::File TheLog::get_log_file()
{
    return UserFolders::state_home().getChildFile (TheVST::_logfile_subfolder).getChildFile (TheVST::_log_file_name);
}

juce::String TheLog::time_stamp (juce::Time time)
{
    return time.toString (true, true, true, true) + "."
           + juce::String (time.getMilliseconds()).paddedLeft ('0', 3);
}

juce::String TheLog::host_tag_for (const juce::String& host_description)
{
    return juce::String::toHexString (host_description.hashCode()).toUpperCase();
}

//==============================================================================
TheLog& Logging::the_log()
{
    static TheLog log;
    return log;
}

Logging::~Logging()
{
    if (! _counts_instance)
        return;

    auto& log = the_log();
    log.log_msg ("Close instance ... now " + juce::String (log._nbr_open_instances - 1) + " plugin(s) open in "
                     + log._host_description,
                 _instance_nbr);
    --log._nbr_open_instances;
}

void Logging::log (const juce::String& text) const
{
    the_log().log_msg (text, _instance_nbr);
}

void Logging::log_error (const juce::String& text) const
{
    the_log().log_msg ("ERROR - " + text + TheLog::error_tail, _instance_nbr);
}

void Logging::log_static_msg (const juce::String& text)
{
    TheLog::log_static_msg (text);
}

void Logging::register_instance()
{
    auto& log = the_log();
    ++log._nbr_open_instances;
    ++log._nbr_loaded_instances;

    log.log_msg ("Load instance (" + juce::String (log._nbr_loaded_instances) + ") ... now "
                     + juce::String (log._nbr_open_instances) + " plugin(s) open in " + log._host_description,
                 -1);

    _instance_nbr = log._nbr_loaded_instances;
    _counts_instance = true;
}

} // namespace tlvn
