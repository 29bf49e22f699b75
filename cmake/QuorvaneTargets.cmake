# Helpers that turn a folder of sources into test, fuzz and benchmark programs,
# so that adding a file is all it takes to add a test, a fuzzer or a benchmark.

# One GoogleTest program per test folder: tests/<folder>/*.cpp -> test_<folder>. Further
# arguments name libraries the folder's tests need beside the core; a folder whose libraries
# are not built in this tree is skipped.
function(qv_add_test_folder folder)
    foreach(library ${ARGN})
        if(NOT TARGET ${library})
            return()
        endif()
    endforeach()
    if(QV_TEST_SUITES AND NOT folder IN_LIST QV_TEST_SUITES)
        return()
    endif()
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
    # A folder's platform/ holds one implementation per system; the caller adds the right one.
    list(FILTER sources EXCLUDE REGEX "/${folder}/platform/")
    if(NOT sources)
        return()
    endif()
    add_executable(test_${folder} ${sources})
    target_link_libraries(test_${folder} PRIVATE ${ARGN} quorvane_test_support quorvane_core
        GTest::gtest GTest::gmock GTest::gtest_main)
    qv_configure_target(test_${folder})
    add_test(NAME ${folder} COMMAND test_${folder} --gtest_color=no)
    set_tests_properties(${folder} PROPERTIES LABELS ${folder} TIMEOUT 900
        ENVIRONMENT "QV_TEST_DATA=${CMAKE_CURRENT_SOURCE_DIR}/data")
endfunction()

# One libFuzzer program per file: tests/fuzz/<name>.cpp -> fuzz_<name>.
function(qv_add_fuzz_targets)
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/*.cpp)
    foreach(source ${sources})
        get_filename_component(name ${source} NAME_WE)
        add_executable(fuzz_${name} ${source})
        target_link_libraries(fuzz_${name} PRIVATE quorvane_test_support quorvane_core)
        if(TARGET quorvane_banks)
            # The parsers of the user's files live in the bank library.
            target_link_libraries(fuzz_${name} PRIVATE quorvane_banks)
        endif()
        if(TARGET quorvane_formats)
            # So do those of the interface's files (slide files, BMP images).
            target_link_libraries(fuzz_${name} PRIVATE quorvane_formats)
        endif()
        if(TARGET quorvane_plugin_files)
            # And those of the plug-in's state record and preset files.
            target_link_libraries(fuzz_${name} PRIVATE quorvane_plugin_files)
        endif()
        target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
        target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
        qv_configure_target(fuzz_${name})
    endforeach()
endfunction()

# One Google Benchmark program per file: bench/<name>.cpp -> bench_<name>.
function(qv_add_benchmarks)
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    foreach(source ${sources})
        get_filename_component(name ${source} NAME_WE)
        add_executable(bench_${name} ${source})
        target_link_libraries(bench_${name} PRIVATE quorvane_core benchmark::benchmark
            benchmark::benchmark_main)
        if(TARGET quorvane_test_support)
            # Benchmarks of whole networks reuse the render fixture of the tests.
            target_link_libraries(bench_${name} PRIVATE quorvane_test_support)
        endif()
        qv_configure_target(bench_${name})
    endforeach()
endfunction()
