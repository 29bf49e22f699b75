# Compiler flags shared by every target of the project.
#
# Many results are bit-exact (single-precision constants in double arithmetic,
# stored fixed-point settings), so no fast-math and no fused multiply-adds.

set(QV_WARNING_FLAGS -Wall -Wextra -Wno-unused-parameter)
if(QV_WERROR)
    list(APPEND QV_WARNING_FLAGS -Werror)
endif()

set(QV_COMMON_FLAGS -ffp-contract=off -fno-fast-math)
# The per-block loops are short. Loop heads aligned to 32 bytes keep such a loop from
# straddling a 64-byte instruction-fetch window, so that its cost does not jump by half when
# unrelated code moves it.
list(APPEND QV_COMMON_FLAGS -falign-loops=32)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    list(APPEND QV_COMMON_FLAGS -fno-unsafe-math-optimizations)
    # -O2 vectorises only loops that need no run-time check; the block loops take their
    # buffers through pointers that may alias, so they stay scalar unless the cost model may
    # add an overlap check. Element-wise vector arithmetic gives the same bits as scalar (no
    # reassociation without fast-math, and contraction stays off).
    list(APPEND QV_COMMON_FLAGS -ftree-vectorize -fvect-cost-model=dynamic)
endif()

set(QV_SANITIZER_FLAGS "")
if(QV_SANITIZE STREQUAL "address+undefined")
    set(QV_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined
        -fno-omit-frame-pointer)
elseif(QV_SANITIZE STREQUAL "thread")
    set(QV_SANITIZER_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
elseif(QV_SANITIZE)
    message(FATAL_ERROR "Unknown QV_SANITIZE value '${QV_SANITIZE}'")
endif()

if(QV_SANITIZER_FLAGS)
    add_compile_options(${QV_SANITIZER_FLAGS})
    add_link_options(${QV_SANITIZER_FLAGS})
endif()
if(QV_SANITIZE STREQUAL "address+undefined" AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang"
   AND QV_BUILD_JUCE AND QV_BUILD_UI)
    # The plug-ins are shared objects that JUCE links with --no-undefined, and clang links its
    # sanitizer runtime into programs only: the plug-ins and the programs that load them share
    # the runtime's shared library instead, found beside the compiler's other runtimes.
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libclang_rt.asan-${CMAKE_SYSTEM_PROCESSOR}.so
        OUTPUT_VARIABLE qv_asan_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${qv_asan_runtime}")
        message(FATAL_ERROR "clang's shared AddressSanitizer runtime was not found")
    endif()
    get_filename_component(qv_asan_runtime_dir "${qv_asan_runtime}" DIRECTORY)
    add_link_options(-shared-libasan "LINKER:-rpath,${qv_asan_runtime_dir}")
endif()

find_program(QV_CCACHE ccache)
if(QV_CCACHE)
    set(CMAKE_C_COMPILER_LAUNCHER ${QV_CCACHE})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${QV_CCACHE})
endif()

function(qv_configure_target target)
    target_compile_options(${target} PRIVATE ${QV_WARNING_FLAGS} ${QV_COMMON_FLAGS})
endfunction()
