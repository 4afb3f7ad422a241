# Shared wiring for every target of our own.

# Warnings as errors for our code only; third-party headers come in as SYSTEM.
function(nbr_compile_options target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror
    -Wno-error=deprecated-declarations
    $<$<CXX_COMPILER_ID:GNU>:-Wno-restrict>)  # GCC 12 warns falsely on string concatenation at -O3
  if(NBR_SANITIZE)
    # Line tables and function names are all a sanitizer's stack trace needs; the full debug
    # information of a debug build costs much more compile and link time, mostly spent on
    # Qt's and GoogleTest's templates.
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer
      -fno-sanitize-recover=undefined -g1)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()

# Compiles a target's files in batches (one translation unit per batch): parsing the
# standard, Qt and GoogleTest headers is most of each file's compile time, and a batch parses
# them once. A file that cannot share a batch gets SKIP_UNITY_BUILD_INCLUSION with its reason.
function(nbr_unity_build target batchSize)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${batchSize})
  # GCC warns of a class that uses an anonymous-namespace type in any file but the one being
  # compiled; in a batch every file is an included one, so each test of a fixture would warn.
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
endfunction()

# nbr_library(NAME SOURCES ... [DEPS ...]): one shared library per deliverable.
function(nbr_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} SHARED ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  if(ARG_DEPS)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  endif()
  nbr_compile_options(${name})
  nbr_unity_build(${name} 8)
endfunction()

# nbr_test(NAME SOURCES ... [DEPS ...]): a GoogleTest executable registered with CTest.
# Tests run from the source folder's tests/ directory so that fixtures are found by
# relative path; NBR_SOURCE_DIR points at the project, NBR_TEST_DATA at the tests' own data.
function(nbr_test name)
  if(NOT NBR_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)  # MappedLibraries.h
  target_compile_definitions(${name} PRIVATE
    NBR_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    NBR_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/tests/data"
    NBR_BINARY_DIR="${CMAKE_BINARY_DIR}")
  nbr_compile_options(${name})
  nbr_unity_build(${name} 8)
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
    # One value per property: gtest_discover_tests splits lists apart.
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
               ENVIRONMENT_MODIFICATION "NBR_BIN_DIR=set:${CMAKE_BINARY_DIR}/bin"
               LABELS "${ARG_LABELS}"
    DISCOVERY_TIMEOUT 60)
endfunction()

# nbr_test_on_nfs(NAME PROGRAM FILTER): the tests FILTER picks from the test program PROGRAM
# run again as the test OnNfs.NAME, as on an NFS home: the stand-in for its locks (NfsLocks.cpp)
# is preloaded into the program and every program it starts. Only tests that lock, in parts
# that each keep well inside a test's time limit: the whole suite once is enough.
function(nbr_test_on_nfs name program filter)
  if(NOT NBR_TESTS)
    return()
  endif()
  add_test(NAME OnNfs.${name} COMMAND ${program} --gtest_filter=${filter}
           WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
  # One value per property, as above; the sanitizer's runtime then no longer comes first.
  set_tests_properties(OnNfs.${name} PROPERTIES
    LABELS nfs
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    ENVIRONMENT_MODIFICATION
      "NBR_BIN_DIR=set:${CMAKE_BINARY_DIR}/bin;LD_PRELOAD=set:$<TARGET_FILE:NBRTestNfsLocks>;ASAN_OPTIONS=string_append::verify_asan_link_order=0")
  add_dependencies(${program} NBRTestNfsLocks)
endfunction()

# nbr_bench(NAME SOURCES ... [DEPS ...] [NEEDS ...]): a Google Benchmark program (with
# NBR_BENCH), run for its figures by scripts/bench. NEEDS names programs it starts. When the
# tests are built too, it is also a CTest test labelled "bench" that runs each benchmark for
# one short iteration (fixed iteration counts still apply) at its test-run size
# (NBR_BENCH_SIZE=test, NBRBench::Sized in bench/BenchSupport.h), so that a benchmark that stops
# building or crashes fails the test run instead of rotting.
function(nbr_bench name)
  if(NOT NBR_BENCH)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;NEEDS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/bench)  # BenchSupport.h
  nbr_compile_options(${name})
  if(ARG_NEEDS)
    add_dependencies(${name} ${ARG_NEEDS})
  endif()
  if(NBR_TESTS)
    add_test(NAME ${name} COMMAND ${name} --benchmark_min_time=0.000001
             WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
    set_tests_properties(${name} PROPERTIES
      LABELS bench
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;NBR_BENCH_SIZE=test"
      ENVIRONMENT_MODIFICATION "NBR_BIN_DIR=set:${CMAKE_BINARY_DIR}/bin")
  endif()
endfunction()
