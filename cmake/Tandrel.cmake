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
# Boost.Asio behind our own types): linked into its users, their headers kept from them.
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
# Test clips and the ffmpeg program's decodes of them, which many entries share, are made once there
# too (tests/support/VideoClips.cpp), named by all they are made from.
set(TANDREL_TEST_RUN_CACHE "TANDREL_TEST_RUN_CACHE=${CMAKE_BINARY_DIR}/test-clips")
set(TANDREL_TEST_ENVIRONMENT "MESA_SHADER_CACHE_DIR=${CMAKE_BINARY_DIR}/mesa-shader-cache" ${TANDREL_TEST_RUN_CACHE})

# The GPU tests draw pictures of a few hundred pixels, whose shaders the software GL (llvmpipe)
# takes far longer to compile than to run: compiled without LLVM's optimisation passes and four
# lanes wide instead of eight, a cold shader cache costs them a third of the CPU time, and what
# they draw is the same. Their cache is their own, kept from the programs the other tests start.
set(TANDREL_GPU_TEST_ENVIRONMENT "MESA_SHADER_CACHE_DIR=${CMAKE_BINARY_DIR}/mesa-shader-cache-gpu-tests"
  "GALLIVM_PERF=nopt" "LP_NATIVE_VECTOR_WIDTH=128" ${TANDREL_TEST_RUN_CACHE})

# Sanitized builds run every test several times slower: scripts/sanitize.sh widens each time-out.
set(TANDREL_TEST_TIMEOUT_SCALE 1 CACHE STRING "Factor applied to every test's time-out")

# tandrel_test_timeout(<test> <seconds>) : the test's time-out, widened by the factor above.
function(tandrel_test_timeout name seconds)
  math(EXPR seconds "${seconds} * ${TANDREL_TEST_TIMEOUT_SCALE}")
  set_tests_properties(${name} PROPERTIES TIMEOUT ${seconds})
endfunction()

# The GoogleTest cases that `files` declare on one line (TEST, TEST_F and TEST_P), as "Suite.Case",
# in `out`. The folder is configured again when one of them changes, so that entries follow its cases.
function(tandrel_test_cases out)
  set(cases "")
  foreach(file ${ARGN})
    file(STRINGS ${file} lines REGEX "^(TEST|TEST_F|TEST_P)\\([A-Za-z0-9_]+, *[A-Za-z0-9_]+\\)")
    if(lines)
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
      list(TRANSFORM lines REPLACE "^[A-Z_]+\\(([A-Za-z0-9_]+), *([A-Za-z0-9_]+)\\).*" "\\1.\\2")
      list(APPEND cases ${lines})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES cases)
  set(${out} ${cases} PARENT_SCOPE)
endfunction()

# tandrel_test_entry(<entry> COMMAND ... [LABELS ...] [PROGRAMS] [LOCK <lock>] [COST <cost>]
# [TIMEOUT <seconds>] [FILTER <filter>] [SPLIT] [ENVIRONMENT ...]) : a CTest entry running (some of)
# a GoogleTest executable, with the labels, time-out, environment and cost its labels call for, and
# the variables ENVIRONMENT adds. LABELS (gpu,
# network, ffmpeg, ui) name what the cases need beyond the process, so one level can be run alone
# (ctest -L gpu, ctest -LE "gpu|ui"). PROGRAMS: its cases start the programs and mostly wait on
# them (see below). Entries that share a LOCK (a machine-wide resource) never run at once. FILTER:
# the cases it runs (a --gtest_filter pattern), which must select some. SPLIT: the entry holds a
# single case. COST: where CTest starts it among the others (see below). TIMEOUT: in place of the
# one its labels call for.
function(tandrel_test_entry entry)
  cmake_parse_arguments(ARG "SPLIT;PROGRAMS" "LOCK;FILTER;COST;TIMEOUT" "COMMAND;LABELS;ENVIRONMENT" ${ARGN})
  set(command ${ARG_COMMAND})
  if(ARG_FILTER)
    list(APPEND command --gtest_filter=${ARG_FILTER})
  endif()
  # Each entry starts in an empty folder of its own, which must stay empty (see
  # tandrel_test_run_checks): what a test keeps goes into its executable's build folder
  # (tests/support/TestOutput.h), never into the folder it was started from, which is the source
  # tree when it is run by hand from there.
  set(folder ${CMAKE_BINARY_DIR}/test-working-folders/${entry})
  file(MAKE_DIRECTORY ${folder})
  add_test(NAME ${entry} COMMAND ${command} WORKING_DIRECTORY ${folder})
  if(ARG_FILTER)
    # A filter that selects nothing (a case or suite renamed) must not pass.
    set_tests_properties(${entry} PROPERTIES FAIL_REGULAR_EXPRESSION "Running 0 tests from")
  endif()
  set(lock "")
  if(ARG_LOCK)
    set(lock RESOURCE_LOCK ${ARG_LOCK})
  endif()
  set(programs OFF)
  if(ARG_PROGRAMS OR ARG_LOCK)
    set(programs ON)
  endif()
  # A time-out is on wall time, which a loaded machine stretches many times over: each is set well
  # beyond what its entry takes on a busy machine, and an entry whose time grows with its cases (a
  # whole executable of costly cases) is split into a case per entry instead. A case stuck on a wait
  # fails much sooner (see tests/support/WhileProgressing.h). The programs' cases start several
  # processes each; a case that makes clips with the ffmpeg command line, or that compiles its
  # shaders with software GL on a cold cache, spends up to a minute of processor time.
  set(timeout 300)
  if(ARG_TIMEOUT)
    set(timeout ${ARG_TIMEOUT})
  elseif(programs OR "ffmpeg" IN_LIST ARG_LABELS OR "gpu" IN_LIST ARG_LABELS)
    set(timeout 600)
  endif()
  # The GPU tests draw in their own process; the programs' tests share the programs' shader cache.
  set(environment ${TANDREL_TEST_ENVIRONMENT})
  if("gpu" IN_LIST ARG_LABELS AND NOT programs)
    set(environment ${TANDREL_GPU_TEST_ENVIRONMENT})
  endif()
  list(APPEND environment ${ARG_ENVIRONMENT})
  # CTest starts the costliest tests first (until it has timings of its own), so that the long ones
  # do not hold the run's end while short tests fill the processors to it. Starting the programs,
  # and making clips with the ffmpeg command line, take the longest.
  set(cost 0)
  if(ARG_COST)
    set(cost ${ARG_COST})
  elseif(programs)
    set(cost 100)
  elseif("ffmpeg" IN_LIST ARG_LABELS OR "gpu" IN_LIST ARG_LABELS)
    set(cost 10)
  endif()
  # ./test gives CTest two slots per processor: an entry that keeps a processor busy takes both,
  # while the programs' tests, which spend most of their time waiting for the programs to start,
  # draw and answer (a third of a processor or less), take one, so that the processors do the
  # others' work meanwhile rather than stand idle.
  set(slots 2)
  if(ARG_PROGRAMS)
    set(slots 1)
  endif()
  set_tests_properties(${entry} PROPERTIES LABELS "${ARG_LABELS}" ${lock} COST ${cost} PROCESSORS ${slots}
    ENVIRONMENT "${environment}" FIXTURES_REQUIRED test_outputs)
  tandrel_test_timeout(${entry} ${timeout})
endfunction()

# tandrel_rest_entry(<executable> [entry options]) : the entry <executable>.rest, for every case of
# the executable that no entry of tandrel_case_entries runs (declared over several lines, by macros
# tandrel_test_cases does not know, or in a suite given no entries of its own), so that a case is
# never left out. Called once those entries are made (a deferred call where they may follow it).
function(tandrel_rest_entry name)
  get_property(cases GLOBAL PROPERTY TANDREL_CASES_WITH_ENTRIES_${name})
  set(filter "")
  if(cases)
    # A case's filter also takes its instances when it is parameterised ("Values/Suite.Case/0").
    list(TRANSFORM cases REPLACE "(.+)" "\\1:*/\\1/*" OUTPUT_VARIABLE patterns)
    list(JOIN patterns ":" excluded)
    set(filter --gtest_filter=-${excluded})
  endif()
  tandrel_test_entry(${name}.rest COMMAND ${name} --gtest_shuffle ${filter} SPLIT ${ARGN})
endfunction()

# tandrel_case_shards(<out> <Suite.Case> <Suite.Case> <count> ...) : in `out`, the count the list after
# the case gives it (as SHARDS does below), 0 when it lists none.
function(tandrel_case_shards out case)
  set(count 0)
  list(FIND ARGN ${case} sharded)
  if(NOT sharded EQUAL -1)
    math(EXPR at "${sharded} + 1")
    list(GET ARGN ${at} count)
  endif()
  set(${out} ${count} PARENT_SCOPE)
endfunction()

# tandrel_case_entries(<entry> <executable> <Suite.Case> <shards> [entry options]) : the entry
# <entry> running one case of <executable>, all its instances when it is parameterised
# ("Values/Suite.Case/0"); or, when <shards> is not 0, that many entries (<entry>.<shard>), each an
# equal share of its instances (GoogleTest's sharding), so that no entry's time grows with its table.
function(tandrel_case_entries entry executable case shards)
  set_property(GLOBAL APPEND PROPERTY TANDREL_CASES_WITH_ENTRIES_${executable} ${case})
  set(filter ${case}:*/${case}/*)
  if(shards EQUAL 0)
    tandrel_test_entry(${entry} COMMAND ${executable} FILTER ${filter} SPLIT ${ARGN})
    return()
  endif()
  math(EXPR last "${shards} - 1")
  foreach(shard RANGE ${last})
    tandrel_test_entry(${entry}.${shard} COMMAND ${executable} FILTER ${filter} SPLIT ${ARGN}
      ENVIRONMENT GTEST_TOTAL_SHARDS=${shards} GTEST_SHARD_INDEX=${shard})
  endforeach()
endfunction()

# tandrel_test_executable(<name> SOURCES ... [LIBS ...] [OPTIMIZED ...]) : a GoogleTest executable.
# Test code needs little optimisation and compiles much faster without it. Clang emits -O0 fastest
# (a third less processor time than GCC's best); GCC emits -Og faster than -O0's far larger code.
# OPTIMIZED: sources of cases that spend their time in the test's own code or in the templates it
# instantiates (building, coding and comparing large trees), compiled as the product is.
function(tandrel_test_executable name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;OPTIMIZED" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_options(${name} PRIVATE $<IF:$<CXX_COMPILER_ID:Clang>,-O0,-Og>)
  if(ARG_OPTIMIZED)
    # Compiled on their own (a source with options of its own leaves the unity batches), the
    # build type's optimisation given after the test code's.
    string(TOUPPER "${CMAKE_BUILD_TYPE}" type)
    separate_arguments(flags UNIX_COMMAND "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${type}}")
    list(FILTER flags INCLUDE REGEX "^-O")
    if(flags)
      list(GET flags -1 optimisation)
      set_source_files_properties(${ARG_OPTIMIZED} PROPERTIES COMPILE_OPTIONS ${optimisation})
    endif()
  endif()
  target_compile_definitions(${name} PRIVATE TANDREL_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data")
  # Its cases, listed once per link for test_entries (cmake/ListCases.cmake).
  add_custom_command(TARGET ${name} POST_BUILD COMMAND ${CMAKE_COMMAND} -DEXECUTABLE=$<TARGET_FILE:${name}>
    -P ${PROJECT_SOURCE_DIR}/cmake/ListCases.cmake VERBATIM)
  set_property(GLOBAL APPEND PROPERTY TANDREL_TEST_EXECUTABLES ${name})
endfunction()

# tandrel_test(<name> SOURCES ... [LIBS ...] [OPTIMIZED ...] [LABELS ...] [LOCK <lock>] [COST <cost>]
# [TIMEOUT <seconds>] [SPLIT [SHARDS <Suite.Case> <count> ...] | NO_ENTRY]) : one GoogleTest
# executable (see tandrel_test_executable),
# run whole by CTest in a shuffled order, as its cases must pass in any order in one process (a
# process per case cost more in starting it than most cases take); LABELS, LOCK, COST and TIMEOUT as
# for tandrel_test_entry. SPLIT runs it as one CTest entry per case (<name>.<Suite>.<Case>) and one
# <name>.rest for any case those miss: an executable of costly cases (software GL compiling every
# new shader, clips made with the ffmpeg command line, large trees, the programs) holds many minutes
# of work on a loaded machine, while entries of one case each spread that over the cores, each well
# within its time-out whatever the number of cases. SHARDS: a case of a long table of instances
# (each a clip, say) runs as <count> entries (<name>.<Suite>.<Case>.<shard>), each an equal share of
# its instances (GoogleTest's sharding), so that no entry's time grows with its table. NO_ENTRY leaves
# the entries to the caller (tandrel_test_entry).
function(tandrel_test name)
  cmake_parse_arguments(ARG "SPLIT;NO_ENTRY" "LOCK;COST;TIMEOUT" "SOURCES;LIBS;OPTIMIZED;LABELS;SHARDS" ${ARGN})
  if(NOT ARG_SOURCES)
    return()
  endif()
  tandrel_test_executable(${name} SOURCES ${ARG_SOURCES} LIBS ${ARG_LIBS} OPTIMIZED ${ARG_OPTIMIZED})
  if(ARG_NO_ENTRY)
    return()
  endif()
  set(shared LABELS ${ARG_LABELS})
  foreach(option LOCK COST TIMEOUT)
    if(ARG_${option})
      list(APPEND shared ${option} ${ARG_${option}})
    endif()
  endforeach()
  if(NOT ARG_SPLIT)
    tandrel_test_entry(${name} COMMAND ${name} --gtest_shuffle ${shared})
    return()
  endif()
  tandrel_test_cases(cases ${ARG_SOURCES})
  foreach(case ${cases})
    tandrel_case_shards(shards ${case} ${ARG_SHARDS})
    tandrel_case_entries(${name}.${case} ${name} ${case} ${shards} ${shared})
  endforeach()
  tandrel_rest_entry(${name} ${shared})
endfunction()

# tandrel_window_test(<name> SOURCES ... [LIBS ...] [SCREEN <Xvfb screen>]) : a test executable
# of real windows, run whole and shuffled on a virtual X server of its own (GLX through Mesa).
function(tandrel_window_test name)
  cmake_parse_arguments(ARG "" "SCREEN" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_SCREEN)
    set(ARG_SCREEN "640x480x24")
  endif()
  tandrel_test_executable(${name} SOURCES ${ARG_SOURCES} LIBS ${ARG_LIBS})
  tandrel_test_entry(${name} COMMAND xvfb-run -a -s "-screen 0 ${ARG_SCREEN}" $<TARGET_FILE:${name}>
    --gtest_shuffle LABELS window)
endfunction()

# tandrel_benchmark(<name> [OWN_MAIN] SOURCES ... [LIBS ...]) : one Google Benchmark executable;
# OWN_MAIN when its sources define main (to take options of their own).
function(tandrel_benchmark name)
  cmake_parse_arguments(ARG "OWN_MAIN" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
  if(NOT ARG_OWN_MAIN)
    target_link_libraries(${name} PRIVATE benchmark::benchmark_main)
  endif()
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

# tandrel_test_run_checks() : once every test is made, the entries that check the test run itself.
# test_entries fails when a case of a test executable is run by no entry (cmake/TestEntries.cmake);
# test_outputs.before and test_outputs.after, which every entry's run lies between (a CTest fixture,
# so they come with any selection of entries), fail when a test wrote into the source tree or the
# folder it was started in (cmake/TestOutputs.cmake).
function(tandrel_test_run_checks)
  get_property(executables GLOBAL PROPERTY TANDREL_TEST_EXECUTABLES)
  list(TRANSFORM executables REPLACE "(.+)" "$<TARGET_FILE:\\1>")
  list(JOIN executables "\n" listed)
  set(listing ${CMAKE_BINARY_DIR}/test-executables.txt)
  file(GENERATE OUTPUT ${listing} CONTENT "${listed}\n")
  add_test(NAME test_entries COMMAND ${CMAKE_COMMAND} -DBUILD=${CMAKE_BINARY_DIR} -DEXECUTABLES=${listing}
    -P ${PROJECT_SOURCE_DIR}/cmake/TestEntries.cmake)
  # It reads files only (each executable's cases were listed when it was linked): a few seconds of
  # processor time, bounded here on its own rather than by the run's default.
  tandrel_test_timeout(test_entries 120)
  foreach(step before after)
    add_test(NAME test_outputs.${step} COMMAND ${CMAKE_COMMAND} -DSTEP=${step} -DSOURCE=${PROJECT_SOURCE_DIR}
      -DBUILD=${CMAKE_BINARY_DIR} -P ${PROJECT_SOURCE_DIR}/cmake/TestOutputs.cmake)
  endforeach()
  set_tests_properties(test_outputs.before PROPERTIES FIXTURES_SETUP test_outputs)
  set_tests_properties(test_outputs.after PROPERTIES FIXTURES_CLEANUP test_outputs)
endfunction()
