# The include check on a small tree of its own: three libraries, "base" below "mid" below
# "top" (with its folder base/forms, which links mid), and one file at a time that includes
# something. An include the links allow passes, however it is written; one against the links
# is named, whether written from src/, relative to the file ("forms/", "../", "../../") or in
# angle brackets, and so is one that leads out of src/ or into a folder of no library.
# Run as: cmake -DCHECK_INCLUDES=<source>/cmake/CheckIncludes.cmake -DWORK_DIR=<dir> -P IncludeCheck.cmake
cmake_minimum_required(VERSION 3.25)

# A folder of this run's own below WORK_DIR, so that two suites run from one build at once
# never write into each other's tree.
string(RANDOM LENGTH 16 run)
set(WORK_DIR ${WORK_DIR}/${run})
set(map ${WORK_DIR}/library_tree.cmake)
set(src ${WORK_DIR}/src)
file(REMOVE_RECURSE ${WORK_DIR})
file(WRITE ${map}
  "set(DUVO_LIBRARIES \"lib_base;lib_mid;lib_top;lib_base_forms\")\n"
  "set(FOLDER_lib_base \"base\")\nset(ALLOWED_lib_base \"base\")\n"
  "set(FOLDER_lib_mid \"mid\")\nset(ALLOWED_lib_mid \"mid;base\")\n"
  "set(FOLDER_lib_top \"top/inner\")\nset(ALLOWED_lib_top \"top/inner;mid;base\")\n"
  "set(FOLDER_lib_base_forms \"base/forms\")\nset(ALLOWED_lib_base_forms \"base/forms;mid;base\")\n")
foreach(header base/Base.h mid/Mid.h top/inner/Top.h base/forms/Form.h base/forms/pictures/Picture.h)
  file(WRITE ${src}/${header} "#pragma once\n")
endforeach()
file(WRITE ${src}/Loose.h "#pragma once\n")
# One include that is always there (the check refuses a tree with nothing to check).
file(WRITE ${src}/mid/Always.cpp "#include \"base/Base.h\"\n")

# Writes <file> (under src/) with the include line, runs the check and compares: <expected> is
# "" for a pass, else a text the check's fault message must hold. The file goes again after.
function(expect file line expected)
  file(WRITE ${src}/${file} "${line}\nint x;\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -DMAP=${map} -DSOURCE_DIR=${src} -P ${CHECK_INCLUDES}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  file(REMOVE ${src}/${file})
  if(expected STREQUAL "")
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "${file} with ${line}: expected a pass, the check said:\n${err}")
    endif()
  else()
    string(FIND "${err}" "${expected}" at)
    if(rc EQUAL 0 OR at EQUAL -1)
      message(FATAL_ERROR "${file} with ${line}: expected the fault \"${expected}\", the check said:\n${out}${err}")
    endif()
  endif()
endfunction()

# Allowed, written every way.
expect(mid/Mid.cpp "#include \"base/Base.h\"" "")
expect(mid/Mid.cpp "#include <base/Base.h>" "")
expect(mid/Mid.cpp "#include \"../base/Base.h\"" "")
expect(mid/Mid.cpp "#include \"./Mid.h\"" "")
expect(mid/Mid.cpp "#include \"Mid.h\"" "")
expect(top/inner/Top.cpp "#include \"../../mid/Mid.h\"" "")
expect(top/inner/Top.cpp "#include \"../../base/../mid/Mid.h\"" "")
expect(base/forms/Form.cpp "#include \"../Base.h\"" "")
expect(base/Base.cpp "#include <QString>" "")
expect(base/Base.cpp "#include \"Generated.h\"" "")

# Against the links.
set(upward "(lib_base) includes \"mid/Mid.h\" (mid/Mid.h), but lib_base does not link the library of mid/")
expect(base/Base.cpp "#include \"mid/Mid.h\"" "${upward}")
expect(base/Base.cpp "#include <mid/Mid.h>" "(lib_base) includes \"mid/Mid.h\"")
expect(base/Base.cpp "#include \"../mid/Mid.h\""
       "base/Base.cpp (lib_base) includes \"../mid/Mid.h\" (mid/Mid.h), but lib_base does not link the library of mid/")
expect(base/Base.cpp "  #  include \"./../mid/Mid.h\"" "(lib_base) includes \"./../mid/Mid.h\" (mid/Mid.h)")
expect(base/Base.cpp "#include <../mid/Mid.h>" "(lib_base) includes \"../mid/Mid.h\", which leads out of src/")
expect(mid/Mid.cpp "#include \"../../src/top/inner/Top.h\""
       "mid/Mid.cpp (lib_mid) includes \"../../src/top/inner/Top.h\" (top/inner/Top.h), but lib_mid does not link the library of top/inner/")
expect(mid/Mid.cpp "#include \"../top/inner/Top.h\"" "but lib_mid does not link the library of top/inner/")
# Found in the file's own folder: base/forms, above base.
expect(base/Base.cpp "#include \"forms/Form.h\""
       "base/Base.cpp (lib_base) includes \"forms/Form.h\" (base/forms/Form.h), but lib_base does not link the library of base/forms/")
# Out of src/, or into a folder that is no library's.
expect(base/Base.cpp "#include \"../../outside.h\"" "base/Base.cpp (lib_base) includes \"../../outside.h\", which leads out of src/")
expect(top/inner/Top.cpp "#include \"../../../x/y.h\"" "which leads out of src/")
expect(base/Base.cpp "#include \"../Loose.h\"" "(lib_base) includes \"../Loose.h\" (Loose.h), which lies in no library's folder")
expect(base/Base.cpp "#include \"forms/pictures/Picture.h\"" "(base/forms/pictures/Picture.h), which lies in no library's folder")
expect(mid/Mid.cpp "#include \"base/other/Thing.h\"" "(base/other/Thing.h), which lies in no library's folder")

file(REMOVE_RECURSE ${WORK_DIR})
message(STATUS "The include check passes allowed includes and names every include against the links, however written")
