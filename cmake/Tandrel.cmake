# Helpers shared by the subsystem, test and benchmark folders.

# Unity builds: each target compiles its .cpp files in batches, one translation unit per batch, so
# the standard library, Qt, FFmpeg, GoogleTest and the JSON tree are parsed once per batch instead
# of once per file. Batches of 16 halve the full build's CPU time (8 save a little less; an edit
# recompiles its whole batch). Files of one target therefore share a translation unit: file-local
# names (anonymous namespaces, static functions, macros, using-declarations) must not clash between
# them. Give a file-local helper a name that says what it does, or share one helper through a
# header. Batches follow the order of the sources, so a new file moves the later ones into new
# company: -DTANDREL_UNITY_BATCH_SIZE=0 puts each target into one batch and shows every clash.
# -DTANDREL_UNITY_BUILD=OFF builds file by file (to check that every file includes what it uses).
option(TANDREL_UNITY_BUILD "Compile each target's sources in batches" ON)
set(TANDREL_UNITY_BATCH_SIZE 16 CACHE STRING "Sources per unity batch (0: one batch per target)")
set(CMAKE_UNITY_BUILD ${TANDREL_UNITY_BUILD})
set(CMAKE_UNITY_BUILD_BATCH_SIZE ${TANDREL_UNITY_BATCH_SIZE})

# tandrel_library(<name> SOURCES ... [LIBS ...] [PRIVATE_LIBS ...]) : one static library per
# subsystem. PRIVATE_LIBS are what its sources use but its headers do not show (FFmpeg, EGL,
# libmicrohttpd behind our own types): linked into its users, their headers kept from them.
function(tandrel_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;PRIVATE_LIBS" ${ARGN})
  if(NOT ARG_SOURCES)
    # Header-only so far.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARG_LIBS})
    return()
  endif()
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
endfunction()

# Software GL compiles each shader on first use in every process; a shader cache under the build
# folder, shared by every test process (and the programs they start), compiles it once per build.
set(TANDREL_TEST_ENVIRONMENT "MESA_SHADER_CACHE_DIR=${CMAKE_BINARY_DIR}/mesa-shader-cache")

# Before a line of its own, every test batch parses much of the standard library, GoogleTest and the
# JSON tree. They are compiled once, into a precompiled header that every test target takes (a test
# batch compiles 10-20% faster). A precompiled header serves only code compiled with the same flags,
# so test code is position-independent throughout (Qt asks it of the code that uses it anyway). The
# file-by-file build goes without: a forced header would hide a file's missing include. So does a
# build through a compiler cache: the cache already spares the work, and GCC writes the precompiled
# header differently each time, which would make every test batch a cache miss.
set(TANDREL_TEST_PRECOMPILED <algorithm> <array> <atomic> <chrono> <cmath> <condition_variable> <cstdint>
  <cstring> <deque> <filesystem> <fstream> <functional> <iostream> <map> <memory> <mutex> <optional>
  <random> <set> <span> <sstream> <string> <string_view> <thread> <unordered_map> <unordered_set>
  <variant> <vector> <gmock/gmock.h> <gtest/gtest.h> <nlohmann/json.hpp>)
# Test code needs little optimisation and compiles much faster without it.
set(TANDREL_TEST_COMPILE_OPTIONS -O1 -fPIC -Winvalid-pch)

# tandrel_test_target(<name>) : the flags of a test executable's own code.
function(tandrel_test_target name)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_options(${name} PRIVATE ${TANDREL_TEST_COMPILE_OPTIONS})
  target_compile_definitions(${name} PRIVATE TANDREL_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data")
  if(NOT TANDREL_UNITY_BUILD OR CMAKE_CXX_COMPILER_LAUNCHER)
    return()
  endif()
  if(NOT TARGET tandrel_test_headers)
    add_library(tandrel_test_headers OBJECT ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
    target_link_libraries(tandrel_test_headers PRIVATE GTest::gtest GTest::gmock nlohmann_json::nlohmann_json)
    target_compile_options(tandrel_test_headers PRIVATE ${TANDREL_TEST_COMPILE_OPTIONS})
    target_compile_definitions(tandrel_test_headers PRIVATE
      TANDREL_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data")
    target_precompile_headers(tandrel_test_headers PRIVATE ${TANDREL_TEST_PRECOMPILED})
  endif()
  target_precompile_headers(${name} REUSE_FROM tandrel_test_headers)
endfunction()

# tandrel_test(<name> SOURCES ... [LIBS ...] [LABELS ...]) : one GoogleTest executable, run whole by
# CTest in a shuffled order, as its cases must pass in any order in one process (a process per case
# cost more in starting it than most cases take). LABELS (gpu, network, ffmpeg, ui) name what the
# cases need beyond the process, so one level can be run alone (ctest -L gpu, ctest -LE "gpu|ui").
function(tandrel_test name)
  cmake_parse_arguments(ARG "" "LOCK" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT ARG_SOURCES)
    return()
  endif()
  # Tests that share a LOCK (a machine-wide resource such as fixed ports) never run at once.
  set(lock "")
  if(ARG_LOCK)
    set(lock RESOURCE_LOCK ${ARG_LOCK})
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  tandrel_test_target(${name})
  # The programs' tests take turns and run for minutes on a loaded machine: their bound is wider.
  set(timeout 300)
  if(ARG_LOCK)
    set(timeout 600)
  endif()
  # CTest starts the costliest tests first (until it has timings of its own), so that on two cores
  # the programs' tests, which take turns, begin at once and short tests fill the other core to the
  # end. Starting the programs, and making clips with the ffmpeg command line, take the longest.
  set(cost 0)
  if(ARG_LOCK)
    set(cost 100)
  elseif("ffmpeg" IN_LIST ARG_LABELS OR "gpu" IN_LIST ARG_LABELS)
    set(cost 10)
  endif()
  add_test(NAME ${name} COMMAND ${name} --gtest_shuffle)
  set_tests_properties(${name} PROPERTIES TIMEOUT ${timeout} LABELS "${ARG_LABELS}" ${lock}
    COST ${cost} ENVIRONMENT "${TANDREL_TEST_ENVIRONMENT}")
endfunction()

# tandrel_window_test(<name> SOURCES ... [LIBS ...] [SCREEN <Xvfb screen>]) : a test executable
# of real windows, run whole and shuffled on a virtual X server of its own (GLX through Mesa).
function(tandrel_window_test name)
  cmake_parse_arguments(ARG "" "SCREEN" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_SCREEN)
    set(ARG_SCREEN "640x480x24")
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  tandrel_test_target(${name})
  add_test(NAME ${name} COMMAND xvfb-run -a -s "-screen 0 ${ARG_SCREEN}" $<TARGET_FILE:${name}> --gtest_shuffle)
  set_tests_properties(${name} PROPERTIES TIMEOUT 120 LABELS "window" ENVIRONMENT "${TANDREL_TEST_ENVIRONMENT}")
endfunction()

# tandrel_benchmark(<name> SOURCES ... [LIBS ...]) : one Google Benchmark executable.
function(tandrel_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark benchmark::benchmark_main)
endfunction()

# tandrel_subdirectories(<dir> ...) : adds each listed folder that exists yet, in the order given
# (lower layers first), so a subsystem appears in the build as soon as its folder does.
function(tandrel_subdirectories)
  foreach(dir ${ARGN})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()
