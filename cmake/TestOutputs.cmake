# cmake -DSTEP=before|after -DSOURCE=<source tree> -DBUILD=<build folder> -P TestOutputs.cmake :
# around a test run (the test_outputs fixture), fails after it when a test wrote into the source
# tree (a file new or changed since before it, by git's account, the build folder aside) or left
# anything in the folder it was started in (<build>/test-working-folders/<entry>/).

cmake_minimum_required(VERSION 3.25)

set(before ${BUILD}/test-outputs-source-before.txt)

# The source tree's files that git sees as new or changed, as its lines ("XY path"), in `out`;
# none (and a note) where the source tree is not a git work tree.
function(source_changes out)
  execute_process(COMMAND git -C ${SOURCE} status --porcelain=v1 --untracked-files=all
    OUTPUT_VARIABLE changes RESULT_VARIABLE status ERROR_QUIET)
  if(NOT status EQUAL 0)
    message(STATUS "${SOURCE} is not a git work tree: what the tests write into it is not checked")
    set(changes "")
  endif()
  file(RELATIVE_PATH build ${SOURCE} ${BUILD})
  string(REPLACE "\n" ";" lines "${changes}")
  set(kept "")
  foreach(line ${lines})
    string(SUBSTRING "${line}" 3 -1 path)
    string(FIND "${path}/" "${build}/" at)
    if(NOT at EQUAL 0)
      list(APPEND kept "${line}")
    endif()
  endforeach()
  set(${out} "${kept}" PARENT_SCOPE)
endfunction()

# Whatever lies in an entry's working folder, files and folders alike.
file(GLOB left LIST_DIRECTORIES true ${BUILD}/test-working-folders/*/*)
source_changes(changes)
if(STEP STREQUAL "before")
  if(left)
    file(REMOVE_RECURSE ${left})
  endif()
  list(JOIN changes "\n" changes)
  file(WRITE ${before} "${changes}")
  return()
endif()

file(STRINGS ${before} earlier)
set(faults "")
foreach(change ${changes})
  if(NOT change IN_LIST earlier)
    string(APPEND faults "\n  in the source tree: ${change}")
  endif()
endforeach()
foreach(file ${left})
  string(APPEND faults "\n  in a working folder: ${file}")
endforeach()
if(faults)
  message(FATAL_ERROR "Tests wrote where they must not (what they keep goes into their executable's build folder):${faults}")
endif()
