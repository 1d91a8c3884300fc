# cmake -DSTEP=before|after -DSOURCE=<source tree> -DBUILD=<build folder> -P TestOutputs.cmake :
# around a test run (the test_outputs fixture), fails after it when a test wrote into the source
# tree (a file new, changed or removed since before it, the build folder aside) or left anything in
# the folder it was started in (<build>/test-working-folders/<entry>/).

cmake_minimum_required(VERSION 3.25)

set(before ${BUILD}/test-outputs-source-before.txt)

# Every file of the source tree but the build folder's and git's own, as "path<tab>modified<tab>
# changed<tab>size", in `out`. Files git ignores count too (other build folders, caches), and so
# does a file changed before the run and changed again: git's account of the tree says neither.
function(source_files out)
  execute_process(COMMAND find ${SOURCE} ( -path ${SOURCE}/.git -o -path ${BUILD} ) -prune
    -o ! -type d -printf "%P\t%T@\t%C@\t%s\n"
    OUTPUT_VARIABLE files RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "listing ${SOURCE} failed: ${errors}")
  endif()
  string(REPLACE ";" "" files "${files}")
  string(REPLACE "\n" ";" files "${files}")
  set(${out} "${files}" PARENT_SCOPE)
endfunction()

# Whatever lies in an entry's working folder, files and folders alike.
file(GLOB left LIST_DIRECTORIES true ${BUILD}/test-working-folders/*/*)
source_files(files)
if(STEP STREQUAL "before")
  if(left)
    file(REMOVE_RECURSE ${left})
  endif()
  list(JOIN files "\n" files)
  file(WRITE ${before} "${files}")
  return()
endif()

file(STRINGS ${before} earlier)
set(written ${files})
list(REMOVE_ITEM written ${earlier})
set(removed ${earlier})
list(REMOVE_ITEM removed ${files})
set(faults "")
list(TRANSFORM written REPLACE "\t.*" "")
list(TRANSFORM removed REPLACE "\t.*" "")
foreach(path ${written})
  string(APPEND faults "\n  in the source tree: ${path}")
endforeach()
list(REMOVE_ITEM removed ${written})
foreach(path ${removed})
  string(APPEND faults "\n  removed from the source tree: ${path}")
endforeach()
foreach(file ${left})
  string(APPEND faults "\n  in a working folder: ${file}")
endforeach()
if(faults)
  message(FATAL_ERROR "Tests wrote where they must not (what they keep goes into their executable's build folder):${faults}")
endif()
