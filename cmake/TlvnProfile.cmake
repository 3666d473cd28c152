# Profile-guided optimisation of the product with GCC (scripts/profile_build.sh runs the steps):
#   TLVN_PROFILE=generate   an instrumented build; its programs record in TLVN_PROFILE_DIR which
#                           code runs and how often (the playing of tlvn_profile_run)
#   TLVN_PROFILE=use        the optimised build from that record: hot code laid out together,
#                           rare paths moved aside, inlining and unrolling where the time goes
# Neither changes what the code computes: no floating-point flag differs, so the outputs are
# the same samples, bit for bit, in every build.
set(TLVN_PROFILE "" CACHE STRING "Profile-guided build: generate, use, or empty for none")
set(TLVN_PROFILE_DIR "" CACHE PATH "The folder of the recorded profile (TLVN_PROFILE)")

if(TLVN_PROFILE)
    if(NOT TLVN_PROFILE MATCHES "^(generate|use)$")
        message(FATAL_ERROR "TLVN_PROFILE is generate, use or empty, not '${TLVN_PROFILE}'")
    endif()
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU" OR TLVN_SANITIZE OR TLVN_FUZZ)
        message(FATAL_ERROR "TLVN_PROFILE needs GCC and no sanitizer or fuzzing build")
    endif()
    if(NOT TLVN_PROFILE_DIR)
        message(FATAL_ERROR "TLVN_PROFILE needs TLVN_PROFILE_DIR")
    endif()
endif()

# The product library (JUCE and all product code) is what the record guides; the programs that
# link it, the tests' and the benchmarks' own code among them (the reference voices the engine
# is measured against), compile as in any Release build.
function(tlvn_profile_guided target)
    if(NOT TLVN_PROFILE)
        return()
    endif()
    # The record names each object by its path inside the build folder, so a profile recorded
    # in one build folder serves another.
    set(flags "-fprofile-prefix-path=${CMAKE_BINARY_DIR}")
    if(TLVN_PROFILE STREQUAL "generate")
        # Atomic counters: the engine's background threads run the same code as the audio thread.
        list(APPEND flags "-fprofile-generate=${TLVN_PROFILE_DIR}" -fprofile-update=atomic)
        # Whatever links the instrumented library writes the record at its exit.
        target_link_options(${target} INTERFACE "-fprofile-generate=${TLVN_PROFILE_DIR}")
    else()
        # Code the playing never reached is optimised as without a profile; a file changed since
        # the record loses its profile with a warning, never its correctness.
        list(APPEND flags "-fprofile-use=${TLVN_PROFILE_DIR}" -fprofile-partial-training -fprofile-correction
             -Wno-missing-profile -Wno-error=coverage-mismatch)
        # Each object also carries the compiler's own form of its code, so that a program linked
        # with tlvn_link_optimised can inline across the library's files (a voice's calls into
        # the blocks, the parameters and the modulation); every other program links the
        # ordinary code beside it, as without this.
        list(APPEND flags -flto -ffat-lto-objects)
        # The compiler would optimise the whole library again at every program's link; only
        # those marked by tlvn_link_optimised take that time, the others link the ordinary code.
        target_link_options(${target} INTERFACE
            "$<IF:$<BOOL:$<TARGET_PROPERTY:TLVN_LINK_OPTIMISED>>,-flto=auto,-fno-lto>")
        # Compiled afresh each time: the compiler cache cannot tell one record from the next by
        # the compiler's arguments alone.
        set_target_properties(${target} PROPERTIES C_COMPILER_LAUNCHER "" CXX_COMPILER_LAUNCHER "")
    endif()
    target_compile_options(${target} PRIVATE ${flags})
endfunction()

# The programs that run the engine as it ships (the bundle, the tests that check it, the
# benchmarks that time it) link the guided library with link-time optimisation: the whole library
# is optimised once more as one program, in parallel jobs. Neither changes what the code computes:
# no floating-point flag differs. The others (fuzz replays, tools) link its ordinary code.
function(tlvn_link_optimised target)
    set_target_properties(${target} PROPERTIES TLVN_LINK_OPTIMISED TRUE)
endfunction()
