# The product: one static library (JUCE plus all product code) and the VST3 bundle built from it.
#
# juce_add_plugin makes "Gravok" the static shared-code library and "Gravok_VST3" the bundle
# that links it. Tests and benchmarks link "Gravok" too, so JUCE compiles once per build.

# The product folders are the stack in scripts/layers.txt (one layer a line, bottom first), the
# same table scripts/check_layering.py checks the includes against.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/scripts/layers.txt")
file(STRINGS "${PROJECT_SOURCE_DIR}/scripts/layers.txt" tlvn_layers REGEX "^[ \t]*[^# \t]")
set(TLVN_PRODUCT_FOLDERS)
foreach(layer IN LISTS tlvn_layers)
    string(REGEX REPLACE "#.*" "" layer "${layer}")
    string(REGEX MATCHALL "[^ \t]+" layer_folders "${layer}")
    # A sub-folder ("the_editor/header") is compiled as part of its folder, which takes in all
    # below it.
    list(FILTER layer_folders EXCLUDE REGEX "/")
    list(APPEND TLVN_PRODUCT_FOLDERS ${layer_folders})
endforeach()

juce_add_plugin(Gravok
    PRODUCT_NAME "Gravok"
    COMPANY_NAME "Tolvane"
    VERSION "1.05"
    BUNDLE_ID "com.tolvane.gravok"
    PLUGIN_MANUFACTURER_CODE Tlvn
    PLUGIN_CODE Grv1
    FORMATS VST3
    IS_SYNTH TRUE
    NEEDS_MIDI_INPUT TRUE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS TRUE
    VST3_CATEGORIES Instrument Synth
    COPY_PLUGIN_AFTER_BUILD FALSE
    NEEDS_CURL FALSE
    NEEDS_WEB_BROWSER FALSE)

# Product sources are picked up per folder, so adding a file needs no change here.
set(tlvn_product_sources)
foreach(folder IN LISTS TLVN_PRODUCT_FOLDERS)
    file(GLOB_RECURSE folder_sources CONFIGURE_DEPENDS
        "${PROJECT_SOURCE_DIR}/${folder}/*.cpp"
        "${PROJECT_SOURCE_DIR}/${folder}/*.h")
    list(APPEND tlvn_product_sources ${folder_sources})
endforeach()
target_sources(Gravok PRIVATE ${tlvn_product_sources})

# Files named *_avx2.cpp hold a second build of heavy kernels for processors with AVX2 and FMA;
# files named *_avx.cpp an eight-lane build of kernels that must round exactly as the baseline
# does (AVX alone, so no multiply and add is ever fused). The code picks between them and the
# baseline at run time, so the plug-in still loads on SSE2-only machines. Only these files get
# the wider instruction sets (and no precompiled header, which is built without them).
function(tlvn_wider_kernels suffix options)
    set(sources ${tlvn_product_sources})
    list(FILTER sources INCLUDE REGEX "_${suffix}\\.cpp$")
    if(sources AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$"
       AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
        set_source_files_properties(${sources} PROPERTIES COMPILE_OPTIONS "${options}" SKIP_PRECOMPILE_HEADERS ON)
    endif()
endfunction()
tlvn_wider_kernels(avx2 "-mavx2;-mfma;-ffp-contract=fast")
tlvn_wider_kernels(avx "-mavx")

target_compile_definitions(Gravok PUBLIC ${TLVN_JUCE_OPTIONS})

# No "Made with JUCE" splash over the editor's corner. JUCE's own terms allow switching it off for
# a product that uses JUCE under the GNU GPL v3: the splash code "cannot be removed, changed or
# otherwise rendered ineffective unless you have a JUCE Indie or Pro license, or are using JUCE
# under the GPL v3 license" (juce_JUCESplashScreen.cpp, juce_AudioProcessorEditor.cpp), and
# Debian's juce-modules-source carries these modules under GPL-3 (its copyright file). Gravok
# is GPL v3 and uses JUCE under that licence (LICENSE). Only the gui_basics module reads the
# switch, so only its source gets it; JUCE 7.0.5 has no usage reporting to switch off with it.
set_property(SOURCE "${JUCE_MODULES_DIR}/juce_gui_basics/juce_gui_basics.cpp"
    APPEND PROPERTY COMPILE_DEFINITIONS JUCE_DISPLAY_SPLASH_SCREEN=0)

# Most of a product file's compile time goes to the JUCE headers it shares with the others, so
# the product's own files are compiled in batches (one unit per group), grouped within a folder
# so that neighbours share their headers and a new file only reshuffles its own folder. A file
# keeps its helpers in `namespace <file_stem>_detail` (with an unnamed namespace inside for
# internal linkage), never directly in an unnamed namespace: a batch is one translation unit, and
# helpers left in the shared unnamed namespace would be seen by every later file of the batch,
# where a better-matching overload could silently take over a call. Only files given a group
# here are batched; JUCE's module sources stay outside.
# Left out of the batches, each compiled alone:
#  - *_avx2.cpp and *_avx.cpp: built with their own instruction-set flags, which must reach
#    nothing else;
#  - resynth/nmf_kernels_sse2.cpp: it sets macros for the kernel body it includes, which would
#    reach the files after it.
set(TLVN_PRODUCT_UNITY_BATCH_SIZE 8 CACHE STRING
    "Product files of one folder compiled together in one unit (1 compiles each alone)")
if(TLVN_PRODUCT_UNITY_BATCH_SIZE GREATER 1)
    set_target_properties(Gravok PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
    foreach(folder IN LISTS TLVN_PRODUCT_FOLDERS)
        set(folder_units)
        foreach(source IN LISTS tlvn_product_sources)
            string(FIND "${source}" "${PROJECT_SOURCE_DIR}/${folder}/" at)
            if(at EQUAL 0 AND source MATCHES "\\.cpp$" AND NOT source MATCHES "(_avx2|_avx|/nmf_kernels_sse2)\\.cpp$")
                list(APPEND folder_units "${source}")
            endif()
        endforeach()
        list(SORT folder_units)
        list(LENGTH folder_units units)
        if(units EQUAL 0)
            continue()
        endif()
        # Groups of near-equal size, none larger than the batch size.
        math(EXPR groups "(${units} + ${TLVN_PRODUCT_UNITY_BATCH_SIZE} - 1) / ${TLVN_PRODUCT_UNITY_BATCH_SIZE}")
        set(index 0)
        foreach(unit IN LISTS folder_units)
            math(EXPR group "${index} * ${groups} / ${units}")
            string(MAKE_C_IDENTIFIER "${folder}_${group}" group_name)
            set_property(SOURCE "${unit}" PROPERTY UNITY_GROUP "${group_name}")
            math(EXPR index "${index} + 1")
        endforeach()
    endforeach()
endif()

# Nearly every product and test file sees the large JUCE headers (signals need the component
# headers), so they are parsed once per target. JUCE's own module sources include those headers
# with settings of their own and must not get the precompiled form. juce_dsp stays out: its SIMD
# overloads of jmin/jmax would change what plain calls in other files resolve to.
set(TLVN_PRECOMPILED_HEADERS
    <juce_core/juce_core.h>
    <juce_events/juce_events.h>
    <juce_data_structures/juce_data_structures.h>
    <juce_graphics/juce_graphics.h>
    <juce_gui_basics/juce_gui_basics.h>
    <juce_audio_basics/juce_audio_basics.h>
    <juce_audio_formats/juce_audio_formats.h>
    <juce_audio_processors/juce_audio_processors.h>)
target_precompile_headers(Gravok PRIVATE ${TLVN_PRECOMPILED_HEADERS})
file(GLOB tlvn_juce_module_sources "${JUCE_MODULES_DIR}/*/*.cpp" "${JUCE_MODULES_DIR}/*/*.mm")
set_source_files_properties(${tlvn_juce_module_sources} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
# The X11 drag reads JUCE's headers with the display's own, which the precompiled form and a
# batch of other files (which read them first, without) leave out.
set_source_files_properties("${CMAKE_SOURCE_DIR}/ui_kit/x11_file_drag.cpp" PROPERTIES SKIP_PRECOMPILE_HEADERS ON
                                                                          SKIP_UNITY_BUILD_INCLUSION ON)
if(TLVN_FUZZ OR TLVN_SANITIZE)
    # JUCE hands null pointers with a length of 0 to memcmp and memcpy (empty memory blocks):
    # harmless, but the check would stop every run that compares two empty blobs. Its number-to-text
    # conversion casts a NaN to int before it looks at it (the text comes out right either way).
    # Product code keeps both checks.
    set_property(SOURCE ${tlvn_juce_module_sources} APPEND PROPERTY COMPILE_OPTIONS
        -fno-sanitize=nonnull-attribute,float-cast-overflow)
endif()

target_include_directories(Gravok PUBLIC "${PROJECT_SOURCE_DIR}")

if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # Helpers live in per-file named namespaces, not unnamed ones (batched compilation), so they
    # have no earlier declaration by design: clang's prototype warning would name each of them.
    get_target_property(tlvn_warning_target juce::juce_recommended_warning_flags ALIASED_TARGET)
    if(NOT tlvn_warning_target)
        set(tlvn_warning_target juce::juce_recommended_warning_flags)
    endif()
    target_compile_options(${tlvn_warning_target} INTERFACE -Wno-missing-prototypes)
endif()

target_link_libraries(Gravok
    PRIVATE
        juce::juce_core
        juce::juce_events
        juce::juce_data_structures
        juce::juce_graphics
        juce::juce_gui_basics
        juce::juce_gui_extra
        juce::juce_opengl
        juce::juce_audio_basics
        juce::juce_audio_formats
        juce::juce_audio_processors
        juce::juce_dsp
        juce::juce_cryptography
        juce::juce_recommended_warning_flags
    PUBLIC
        juce::juce_recommended_config_flags
        Eigen3::Eigen
        PkgConfig::TLVN_SYSTEM_CODECS
        PkgConfig::TLVN_SOXR
        PkgConfig::TLVN_MPG123
        ${TLVN_FFTW3F_ARCHIVE}
        m)
tlvn_profile_guided(Gravok)

# Consumers other than the bundle (tests, benchmarks, fuzzers) compile against the same JUCE
# headers and module settings as the library.
target_include_directories(Gravok INTERFACE
    $<TARGET_PROPERTY:Gravok,INCLUDE_DIRECTORIES>)
target_compile_definitions(Gravok INTERFACE
    $<FILTER:$<TARGET_GENEX_EVAL:Gravok,$<TARGET_PROPERTY:Gravok,COMPILE_DEFINITIONS>>,EXCLUDE,JUCE_SHARED_CODE>)

set_target_properties(Gravok PROPERTIES
    POSITION_INDEPENDENT_CODE TRUE
    VISIBILITY_INLINES_HIDDEN TRUE
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden)

# Every file in the_plugin/resources/ is embedded and reached through BinaryData (BinaryData.h),
# e.g. "prototypes.bin" as BinaryData::getNamedResource ("prototypes_bin", size).
file(GLOB tlvn_resources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/the_plugin/resources/*")
list(FILTER tlvn_resources EXCLUDE REGEX "/(README[^/]*|\\.[^/]*)$")

# Resources made by the build, embedded beside the committed ones. The framework's resource
# compiler wants its inputs to exist when the build is configured, so they are made here.
set(tlvn_made_resources "${CMAKE_BINARY_DIR}/made_resources")
file(MAKE_DIRECTORY "${tlvn_made_resources}")

# The editor's typeface: Lato from Debian's fonts-lato, Regular as the default sans-serif face,
# Medium and Bold for the other weights. Its licence (SIL Open Font License) goes into the bundle.
set(tlvn_lato_dir /usr/share/fonts/truetype/lato)
foreach(weight Regular Medium Bold)
    find_file(TLVN_LATO_${weight} "Lato-${weight}.ttf" PATHS "${tlvn_lato_dir}" NO_DEFAULT_PATH)
    if(NOT TLVN_LATO_${weight})
        message(FATAL_ERROR "Lato-${weight}.ttf not found in ${tlvn_lato_dir}: install the Debian package fonts-lato")
    endif()
    string(TOLOWER "${weight}" weight_name)
    configure_file("${TLVN_LATO_${weight}}" "${tlvn_made_resources}/lato_${weight_name}.ttf" COPYONLY)
    list(APPEND tlvn_resources "${tlvn_made_resources}/lato_${weight_name}.ttf")
endforeach()

# The trash-can cursor, drawn by a script of ours.
set(tlvn_trash_script "${PROJECT_SOURCE_DIR}/scripts/make_trash_png.py")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${tlvn_trash_script}")
if(NOT EXISTS "${tlvn_made_resources}/trash.png" OR "${tlvn_trash_script}" IS_NEWER_THAN "${tlvn_made_resources}/trash.png")
    find_package(Python3 REQUIRED COMPONENTS Interpreter)
    execute_process(COMMAND "${Python3_EXECUTABLE}" "${tlvn_trash_script}" "${tlvn_made_resources}/trash.png"
                    RESULT_VARIABLE tlvn_trash_result)
    if(NOT tlvn_trash_result EQUAL 0)
        message(FATAL_ERROR "scripts/make_trash_png.py failed")
    endif()
endif()
list(APPEND tlvn_resources "${tlvn_made_resources}/trash.png")

# The editor's icons and logos (switch shapes, power, freeze, gear, step and copy arrows, new name,
# dice, randomise, fork, wave drag and the two name logos), drawn by a script of ours.
set(tlvn_icons_script "${PROJECT_SOURCE_DIR}/scripts/make_editor_icons.py")
set(tlvn_icons circle.svg rect.svg power.svg fav_on.svg fav_off.svg flip.svg flop.svg back.svg next.svg wave_drag.svg burger_menu_2.svg
    freeze.png gear.png prev.png next.png new_name.png dice.png random.png fork.png tlvn_logo.png gravok_logo.png)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${tlvn_icons_script}")
set(tlvn_icons_stale FALSE)
foreach(icon IN LISTS tlvn_icons)
    if(NOT EXISTS "${tlvn_made_resources}/${icon}" OR "${tlvn_icons_script}" IS_NEWER_THAN "${tlvn_made_resources}/${icon}")
        set(tlvn_icons_stale TRUE)
    endif()
endforeach()
if(tlvn_icons_stale)
    find_package(Python3 REQUIRED COMPONENTS Interpreter)
    execute_process(COMMAND "${Python3_EXECUTABLE}" "${tlvn_icons_script}" "${tlvn_made_resources}"
                    RESULT_VARIABLE tlvn_icons_result)
    if(NOT tlvn_icons_result EQUAL 0)
        message(FATAL_ERROR "scripts/make_editor_icons.py failed")
    endif()
endif()
foreach(icon IN LISTS tlvn_icons)
    list(APPEND tlvn_resources "${tlvn_made_resources}/${icon}")
endforeach()
if(tlvn_resources)
    juce_add_binary_data(GravokResources NAMESPACE BinaryData HEADER_NAME BinaryData.h SOURCES ${tlvn_resources})
    # The framework's rule reruns the resource compiler only when the list of files changes; an
    # edited resource (the layout script, the colour table) must rebuild it too.
    add_custom_command(OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/juce_binarydata_GravokResources/JuceLibraryCode/BinaryData1.cpp"
        APPEND DEPENDS ${tlvn_resources})
    set_target_properties(GravokResources PROPERTIES POSITION_INDEPENDENT_CODE TRUE)
    target_link_libraries(Gravok PUBLIC GravokResources)
endif()

# FFTW's symbols stay inside the bundle, so a host's own FFTW can neither replace ours nor
# share its (not thread-safe) planner with it.
target_link_options(Gravok_VST3 PRIVATE "LINKER:--exclude-libs,libfftw3f.a")
tlvn_link_optimised(Gravok_VST3)

get_target_property(TLVN_VST3_BUNDLE Gravok_VST3 JUCE_PLUGIN_ARTEFACT_FILE)

# The embedded typeface's licence travels with the bundle.
add_custom_command(TARGET Gravok_VST3 POST_BUILD
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${TLVN_VST3_BUNDLE}/Contents/Resources"
    COMMAND "${CMAKE_COMMAND}" -E copy "${PROJECT_SOURCE_DIR}/the_plugin/licences/Lato-OFL.txt"
            "${TLVN_VST3_BUNDLE}/Contents/Resources/Lato-OFL.txt"
    VERBATIM)

if(TLVN_SANITIZE)
    # The sanitizer build makes the bundle only for its host test (which depends on it), not
    # with every other target.
    set_target_properties(Gravok_VST3 PROPERTIES EXCLUDE_FROM_ALL TRUE)
    if(TARGET Gravok_All)
        set_target_properties(Gravok_All PROPERTIES EXCLUDE_FROM_ALL TRUE)
    endif()
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        # clang puts the sanitizer runtime into the executable only; the bundle takes its
        # symbols from the host test that loads it, so they stay undefined in the bundle itself.
        target_link_options(Gravok_VST3 PRIVATE "LINKER:-z,undefs")
    endif()
endif()

# The generator of the factory default patch (scripts/make_factory_patch.cpp): writes
# "FACTORY/THE GRAVOK.gravok" into the product factory folder it is given.
add_executable(gravok_make_factory_patch "${PROJECT_SOURCE_DIR}/scripts/make_factory_patch.cpp")
target_link_libraries(gravok_make_factory_patch PRIVATE Gravok)
