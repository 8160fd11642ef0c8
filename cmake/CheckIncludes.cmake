# Every #include between the folders of src/ follows the libraries' links: a file of library X
# includes headers only of X and of the libraries X links, directly or through others.
# An include is checked where the compiler finds it: a quoted one first in the including
# file's own folder ("forms/X.h", "../link/Y.h", "../../common/Z.h"), then under src/
# ("link/Y.h"); one written with "." or ".." is resolved as written, whether the file is there
# or not, and one that leads out of src/ is a fault too.
# Run as: cmake -DMAP=<build>/library_tree.cmake -DSOURCE_DIR=<source>/src -P CheckIncludes.cmake
cmake_minimum_required(VERSION 3.25)
include(${MAP})

cmake_path(SET source_dir NORMALIZE "${SOURCE_DIR}/")

set(all_folders "")
foreach(lib IN LISTS DUVO_LIBRARIES)
  list(APPEND all_folders ${FOLDER_${lib}})
endforeach()
# The first path parts that name a folder of src/ (an include of "common/..." is one of ours).
set(roots "")
foreach(folder IN LISTS all_folders)
  string(REGEX REPLACE "/.*" "" root ${folder})
  list(APPEND roots ${root})
endforeach()
list(REMOVE_DUPLICATES roots)

# Sets <out> to the file an include names, normalised, or to "" when it is none of ours (a
# system or Qt header, a generated one). <quote> is the opening character.
function(resolve_include out file quote header)
  set(${out} "" PARENT_SCOPE)
  get_filename_component(dir ${file} DIRECTORY)
  # A "." or ".." part: relative to the including file's folder (quoted) or to src/.
  if(header MATCHES "(^|/)\\.\\.?(/|$)")
    if(quote STREQUAL "\"")
      cmake_path(SET path NORMALIZE "${dir}/${header}")
    else()
      cmake_path(SET path NORMALIZE "${source_dir}${header}")
    endif()
    set(${out} ${path} PARENT_SCOPE)
    return()
  endif()
  if(quote STREQUAL "\"" AND EXISTS "${dir}/${header}")
    cmake_path(SET path NORMALIZE "${dir}/${header}")
    set(${out} ${path} PARENT_SCOPE)
    return()
  endif()
  string(REGEX REPLACE "/.*" "" root "${header}")
  if(header MATCHES "/" AND root IN_LIST roots)
    cmake_path(SET path NORMALIZE "${source_dir}${header}")
    set(${out} ${path} PARENT_SCOPE)
  endif()
endfunction()

set(faults "")
set(checked 0)
foreach(lib IN LISTS DUVO_LIBRARIES)
  file(GLOB files ${SOURCE_DIR}/${FOLDER_${lib}}/*.cpp ${SOURCE_DIR}/${FOLDER_${lib}}/*.h)
  foreach(file IN LISTS files)
    file(RELATIVE_PATH shown ${source_dir} ${file})
    # Quoted or in angle brackets: an include of "common/..." is ours either way.
    file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*([\"<]).*" "\\1" quote "${line}")
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]*)[\">].*" "\\1" header "${line}")
      resolve_include(path ${file} "${quote}" "${header}")
      if(NOT path)
        continue()
      endif()
      math(EXPR checked "${checked} + 1")
      file(RELATIVE_PATH target ${source_dir} ${path})
      get_filename_component(folder ${target} DIRECTORY)
      if(target MATCHES "^\\.\\./")
        list(APPEND faults "${shown} (${lib}) includes \"${header}\", which leads out of src/")
      elseif(NOT folder IN_LIST all_folders)
        list(APPEND faults "${shown} (${lib}) includes \"${header}\" (${target}), which lies in no library's folder")
      elseif(NOT folder IN_LIST ALLOWED_${lib})
        list(APPEND faults "${shown} (${lib}) includes \"${header}\" (${target}), but ${lib} does not link the library of ${folder}/")
      endif()
    endforeach()
  endforeach()
endforeach()

if(checked EQUAL 0)
  message(FATAL_ERROR "No include between the folders of ${SOURCE_DIR} was found to check")
endif()
if(faults)
  string(JOIN "\n  " text ${faults})
  message(FATAL_ERROR "Includes against the libraries' links:\n  ${text}")
endif()
message(STATUS "${checked} includes of the folders of src/ follow the libraries' links")
