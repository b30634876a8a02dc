# Build helpers shared by every folder.

set(ZV_WARNINGS -Wall -Wextra -Werror -Wno-missing-field-initializers)

# zv_warnings(target): our own code compiles without warnings.
function(zv_warnings target)
  target_compile_options(${target} PRIVATE ${ZV_WARNINGS})
endfunction()

# zv_library(name SOURCES ... [DEPS ...] [INCLUDE dir]): a static library of our own code.
function(zv_library name)
  cmake_parse_arguments(A "" "INCLUDE" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  # Headers are included by their path from src/ ("base/...", "sdk/...") or from the root
  # ("platform/cf/...").
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR} ${A_INCLUDE})
  target_link_libraries(${name} PUBLIC ${A_DEPS})
  zv_warnings(${name})
endfunction()

# zv_module(name SOURCES ... [DEPS ...]): a plugin module, build/plugins/<name>.so, exporting
# only the four module entries.
function(zv_module name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} MODULE ${A_SOURCES})
  set_target_properties(${name} PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${ZV_PLUGIN_DIR})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${A_DEPS})
  target_link_options(${name} PRIVATE
    -Wl,--version-script=${PROJECT_SOURCE_DIR}/cmake/module.map -Wl,--no-undefined)
  set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/module.map)
  zv_warnings(${name})
endfunction()

# zv_test(name SOURCES ... [LIBS ...] [PARSER] [THREADED] [LABELS ...]): a GoogleTest executable
# run by ctest. PARSER marks tests of file and outside-input parsers: make test runs these again
# in a build under AddressSanitizer and UBSan. THREADED marks tests that start threads: make
# test-tsan runs these under ThreadSanitizer.
function(zv_test name)
  cmake_parse_arguments(A "PARSER;THREADED" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR})
  target_compile_definitions(${name} PRIVATE ZV_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    ZV_BUILD_DIR="${PROJECT_BINARY_DIR}")
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  zv_warnings(${name})
  set(labels ${A_LABELS})
  if(A_PARSER)
    list(APPEND labels parser)
    set_property(GLOBAL APPEND PROPERTY ZV_PARSER_TESTS ${name})
  endif()
  if(A_THREADED)
    list(APPEND labels threaded)
    set_property(GLOBAL APPEND PROPERTY ZV_THREADED_TESTS ${name})
  endif()
  # Measured FFT plans are remembered in the build folder, never in the user's cache.
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "ZELVAR_FFT_WISDOM=${PROJECT_BINARY_DIR}/fftw3f.wisdom")
  # Discovery flattens a list handed to it as a property, so a second label would be lost: the
  # labels are set by a file of our own, which ctest reads after the one that adds the tests.
  if(labels)
    set(label_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
    file(WRITE ${label_file} "if(${name}_TESTS)\n"
         "  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${labels}\")\n"
         "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${label_file})
  endif()
endfunction()

# zv_benchmark(name SOURCES ... [LIBS ...]): a Google Benchmark program in build/bench, run by
# the bench target, never by the test suite.
function(zv_benchmark name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${ZV_BENCH_DIR})
  target_link_libraries(${name} PRIVATE ${A_LIBS} benchmark::benchmark)
  # Benchmarks share helpers under bench/ by their path from the top of the tree.
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  zv_warnings(${name})
  set_property(GLOBAL APPEND PROPERTY ZV_BENCHMARKS ${name})
endfunction()

function(zv_finish)
  get_property(parser_tests GLOBAL PROPERTY ZV_PARSER_TESTS)
  add_custom_target(parser_tests)
  if(parser_tests)
    add_dependencies(parser_tests ${parser_tests})
  endif()
  get_property(threaded_tests GLOBAL PROPERTY ZV_THREADED_TESTS)
  add_custom_target(threaded_tests)
  if(threaded_tests)
    add_dependencies(threaded_tests ${threaded_tests})
  endif()
  get_property(benches GLOBAL PROPERTY ZV_BENCHMARKS)
  set(cmds COMMAND ${CMAKE_COMMAND} -E echo "benchmarks:")
  foreach(b IN LISTS benches)
    list(APPEND cmds COMMAND ${ZV_BENCH_DIR}/${b})
  endforeach()
  add_custom_target(bench ${cmds} USES_TERMINAL)
  if(benches)
    add_dependencies(bench ${benches})
  endif()
endfunction()
