# Fails when a file under SRC includes a project header from a folder that is not below its own.
#   cmake -DSRC=<dir> -P check_layers.cmake
# Each folder has a rank; a file may include headers of its own folder and of lower ranks only.
# A folder missing from the table fails too, so a new folder has to be given its place.

cmake_minimum_required(VERSION 3.25)

set(RANKS
  util 0
  platform 1
  platform/freedesktop 2
  platform/fake 3 platform/gtk 3 platform/x11 3
  core 4
  net 5 pets 5 assets 5
  packs 6 stage 6 bar 6 updates 6
  app 7)
# The platform's backends sit below the interfaces in platform/; above it only the composition
# root may name one.
set(BACKENDS platform/freedesktop platform/fake platform/gtk platform/x11)

if(NOT SRC)
  message(FATAL_ERROR "usage: cmake -DSRC=<source dir> -P check_layers.cmake")
endif()

function(rank_of folder out)
  list(FIND RANKS "${folder}" at)
  if(at EQUAL -1 OR NOT at GREATER_EQUAL 0)
    set(${out} "" PARENT_SCOPE)
    return()
  endif()
  math(EXPR next "${at} + 1")
  list(GET RANKS ${next} rank)
  set(${out} ${rank} PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE files RELATIVE "${SRC}" "${SRC}/*.h" "${SRC}/*.cpp")
list(SORT files)
set(faults "")
foreach(file IN LISTS files)
  get_filename_component(folder "${file}" DIRECTORY)
  rank_of("${folder}" own)
  if(own STREQUAL "")
    list(APPEND faults "${file}: the folder ${folder} has no layer")
    continue()
  endif()
  file(STRINGS "${SRC}/${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" header "${line}")
    get_filename_component(target "${header}" DIRECTORY)
    if(target STREQUAL folder)
      continue()
    endif()
    rank_of("${target}" theirs)
    if(theirs STREQUAL "")
      list(APPEND faults "${file}: \"${header}\" is not in a folder with a layer")
    elseif(NOT theirs LESS own)
      list(APPEND faults "${file}: \"${header}\" is not below ${folder}")
    elseif(target IN_LIST BACKENDS AND NOT folder IN_LIST BACKENDS AND NOT folder STREQUAL "app")
      list(APPEND faults "${file}: \"${header}\" is a platform backend, not below ${folder}")
    endif()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n" text)
  message(FATAL_ERROR "includes against the layers:\n${text}")
endif()
list(LENGTH files count)
message(STATUS "${count} files, every include goes down")
