# Compiler launcher and sanitizer set-up shared by every target.

find_program(TLVN_CCACHE ccache)
if(TLVN_CCACHE)
    # The sloppiness lets ccache cache files compiled against precompiled headers.
    # Paths under the source folder are hashed relative to it, and the working folder is left out
    # of the hash, so a fresh clone elsewhere (CI, a second work tree) reuses the cached objects.
    set(tlvn_ccache ${CMAKE_COMMAND} -E env
        "CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime"
        "CCACHE_BASEDIR=${PROJECT_SOURCE_DIR}" CCACHE_NOHASHDIR=1
        ${TLVN_CCACHE})
    set(CMAKE_C_COMPILER_LAUNCHER ${tlvn_ccache})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${tlvn_ccache})
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        # clang stamps a precompiled header with its build time, and ccache then never reuses
        # an object compiled against it.
        add_compile_options("SHELL:-Xclang -fno-pch-timestamp")
    endif()
endif()


if(TLVN_FUZZ AND NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "TLVN_FUZZ needs clang: configure with -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang")
endif()

# TLVN_SANITIZE=thread picks ThreadSanitizer instead (its own build folder: the two cannot be
# combined in one build).
if(TLVN_SANITIZE STREQUAL "thread" AND NOT TLVN_FUZZ)
    set(TLVN_SANITIZE_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
    add_compile_options(${TLVN_SANITIZE_FLAGS})
    add_link_options(${TLVN_SANITIZE_FLAGS})
elseif(TLVN_FUZZ OR TLVN_SANITIZE)
    # Everything gets the sanitizers; any undefined behaviour ends the run.
    # JUCE's WAV reader casts channel-mask bits beyond its channel-type enum's range into that
    # enum: harmless, but the enum check would stop every run that reaches it.
    set(TLVN_SANITIZE_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-sanitize=enum
        -fno-omit-frame-pointer)
    add_compile_options(${TLVN_SANITIZE_FLAGS})
    add_link_options(${TLVN_SANITIZE_FLAGS})
endif()

if(TLVN_FUZZ)
    # Coverage for everything a fuzz target can reach; only the fuzz executables themselves link
    # the libFuzzer driver.
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()

if(TLVN_SANITIZE)
    # -O1 keeps the sanitizer build quick to compile while its reports keep whole stacks; line
    # tables name the lines in them.
    add_compile_options(-O1 -g1)
endif()

# The message-thread check of Signal::emit that debug builds make, for any build (a thread that
# holds the message-manager lock passes it). Off by default until the parameter code's emits from
# host threads go through emit_async; the ThreadSanitizer build turns it on.
option(TLVN_THREAD_CHECKS "End the process when a signal is emitted off the message thread" OFF)
if(TLVN_THREAD_CHECKS)
    add_compile_definitions(TLVN_THREAD_CHECKS=1)
endif()

# GCC 12 takes the iterator chain of JUCE's ListenerList for a dangling pointer in every file that
# uses listeners; the warning says nothing about our code.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12)
    add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-dangling-pointer>)
endif()

# Test programs start once per test case, and a position-independent executable pays for its
# relocations at every start: millions of them in the sanitizer build (each instrumented global
# carries pointers), about a second per start there. Linked at a fixed address, the linker
# resolves them once. Only our own test, replay and benchmark programs: the plug-in is a shared
# object and stays position independent.
function(tlvn_link_at_fixed_address target)
    if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
        target_link_options(${target} PRIVATE -no-pie)
    endif()
endfunction()
