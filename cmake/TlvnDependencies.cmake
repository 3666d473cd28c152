# JUCE and Eigen come from Debian (juce-modules-source, libeigen3-dev); nothing is downloaded.

# JUCE's package version file accepts only an exact version, so the major version is checked here.
find_package(JUCE CONFIG REQUIRED)
if(NOT JUCE_VERSION VERSION_GREATER_EQUAL 7 OR JUCE_VERSION VERSION_GREATER_EQUAL 8)
    message(FATAL_ERROR "JUCE 7 is needed, found ${JUCE_VERSION}")
endif()
if(TLVN_SANITIZE OR TLVN_FUZZ)
    # JUCE's recommended flags add -O3 after every option of ours, which would undo the
    # sanitizer builds' -O1 and double their compile time for no gain in what they find.
    set_property(TARGET juce_recommended_config_flags PROPERTY INTERFACE_COMPILE_OPTIONS "")
endif()
find_package(Eigen3 3.3 CONFIG REQUIRED NO_MODULE)
find_package(PkgConfig REQUIRED)

# Debian's JUCE leaves out the codec and image sources JUCE normally bundles, so the system
# libraries have to be linked instead.
pkg_check_modules(TLVN_SYSTEM_CODECS REQUIRED IMPORTED_TARGET
    flac vorbis vorbisenc vorbisfile ogg libpng libjpeg zlib)

# The band-limited sample-rate conversion before a sample is decomposed (Debian libsoxr-dev).
pkg_check_modules(TLVN_SOXR REQUIRED IMPORTED_TARGET soxr)

# MP3 decoding (Debian libmpg123-dev) under the product's own audio format; JUCE's decoder is
# left out below.
pkg_check_modules(TLVN_MPG123 REQUIRED IMPORTED_TARGET libmpg123)

# Every transform goes through juce::dsp::FFT; with this JUCE runs it on single-precision FFTW
# (Debian libfftw3-dev) instead of its own far slower fallback. The archive is linked in, so
# the plug-in carries its own FFTW: the planner's global state is never shared with a host
# that loads another copy.
find_library(TLVN_FFTW3F_ARCHIVE NAMES libfftw3f.a REQUIRED)

# JUCE options every target that includes JUCE headers must agree on, or class layouts differ
# between translation units.
set(TLVN_JUCE_OPTIONS
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_USE_MP3AUDIOFORMAT=0
    JUCE_DSP_USE_STATIC_FFTW=1
    JUCE_VST3_CAN_REPLACE_VST2=0)
