# The workstation's libraries form a tree: each depends only on libraries below it, never in a
# circle. duvo_library() records each library and its folder; at the end of src/
# duvo_check_library_tree() reads the libraries each one links from its target (every
# target_link_libraries() call, in duvo_library() or after it, counts), stops the configuration
# when the links close a circle, and writes the map the include check
# (cmake/CheckIncludes.cmake) reads.

# Sets <out> to a circle among <libs> ("a -> b -> a"), or to "" when there is none. The
# libraries each library links are in the variables DEPENDS_<lib>; links to anything not in
# <libs> (Qt, SQLite) do not count.
function(duvo_library_circle out)
  set(left ${ARGN})
  # Take away, again and again, the libraries that link nothing still left; what remains
  # lies on a circle or leads into one.
  while(TRUE)
    set(taken "")
    foreach(lib IN LISTS left)
      set(open FALSE)
      foreach(dep IN LISTS DEPENDS_${lib})
        if(dep IN_LIST left)
          set(open TRUE)
          break()
        endif()
      endforeach()
      if(NOT open)
        list(APPEND taken ${lib})
      endif()
    endforeach()
    if(NOT taken)
      break()
    endif()
    list(REMOVE_ITEM left ${taken})
  endwhile()
  if(NOT left)
    set(${out} "" PARENT_SCOPE)
    return()
  endif()
  # Walk from one of them along links that stay among them until a library comes again.
  list(GET left 0 lib)
  set(path "")
  while(NOT lib IN_LIST path)
    list(APPEND path ${lib})
    foreach(dep IN LISTS DEPENDS_${lib})
      if(dep IN_LIST left)
        set(lib ${dep})
        break()
      endif()
    endforeach()
  endwhile()
  list(FIND path ${lib} first)
  list(SUBLIST path ${first} -1 circle)
  list(APPEND circle ${lib})
  string(JOIN " -> " text ${circle})
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Sets <out> to every library of <libs> that <lib> reaches through its links.
function(duvo_library_reach out lib)
  set(reached "")
  set(todo ${DEPENDS_${lib}})
  while(todo)
    list(POP_FRONT todo dep)
    if(dep IN_LIST ARGN AND NOT dep IN_LIST reached)
      list(APPEND reached ${dep})
      list(APPEND todo ${DEPENDS_${dep}})
    endif()
  endwhile()
  set(${out} ${reached} PARENT_SCOPE)
endfunction()

function(duvo_check_library_tree map_file)
  get_property(libs GLOBAL PROPERTY DUVO_LIBRARIES)
  foreach(lib IN LISTS libs)
    # What the library itself links (PRIVATE and PUBLIC) and what it hands on (PUBLIC and
    # INTERFACE).
    get_target_property(own ${lib} LINK_LIBRARIES)
    get_target_property(handed_on ${lib} INTERFACE_LINK_LIBRARIES)
    set(DEPENDS_${lib} "")
    foreach(dep IN LISTS own handed_on)
      if(dep AND NOT dep MATCHES "-NOTFOUND$")
        list(APPEND DEPENDS_${lib} ${dep})
      endif()
    endforeach()
    list(REMOVE_DUPLICATES DEPENDS_${lib})
  endforeach()
  duvo_library_circle(circle ${libs})
  if(circle)
    message(FATAL_ERROR "The libraries depend on each other in a circle: ${circle}. "
                        "A library may link only libraries below it.")
  endif()
  string(CONCAT text "# Written by duvo_check_library_tree(): each library's folder under src/ and the\n"
                     "# folders of the libraries it may include from (itself and all it links).\n"
                     "set(DUVO_LIBRARIES \"${libs}\")\n")
  foreach(lib IN LISTS libs)
    get_property(folder GLOBAL PROPERTY DUVO_FOLDER_${lib})
    duvo_library_reach(reach ${lib} ${libs})
    set(allowed ${folder})
    foreach(dep IN LISTS reach)
      get_property(dep_folder GLOBAL PROPERTY DUVO_FOLDER_${dep})
      list(APPEND allowed ${dep_folder})
    endforeach()
    string(APPEND text "set(FOLDER_${lib} \"${folder}\")\nset(ALLOWED_${lib} \"${allowed}\")\n")
  endforeach()
  file(WRITE ${map_file} "${text}")
endfunction()
