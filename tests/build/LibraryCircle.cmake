# The circle finder of the library tree check, on small graphs: a tree passes, and every
# circle, short or long, among libraries that also link outside libraries, is named.
# Run as: cmake -P LibraryCircle.cmake (with LIBRARY_TREE set to cmake/LibraryTree.cmake)
cmake_minimum_required(VERSION 3.25)
include(${LIBRARY_TREE})

function(expect_circle expected)
  duvo_library_circle(found ${ARGN})
  if(NOT "${found}" STREQUAL "${expected}")
    message(FATAL_ERROR "Among ${ARGN}: expected the circle \"${expected}\", found \"${found}\"")
  endif()
endfunction()

# A tree with a library linked from two sides and links to outside libraries.
set(DEPENDS_common Qt6::Core)
set(DEPENDS_link common Qt6::Network)
set(DEPENDS_forms link common Qt6::Widgets)
set(DEPENDS_shell forms link common)
expect_circle("" common link forms shell)

# A library linking itself.
set(DEPENDS_common common)
expect_circle("common -> common" common link forms shell)
set(DEPENDS_common Qt6::Core)

# Two libraries linking each other, as the main window's and the areas' windows did.
set(DEPENDS_link common forms)
expect_circle("link -> forms -> link" common link forms shell)

# A longer circle, found from a library that only leads into it.
set(DEPENDS_link common)
set(DEPENDS_common shell)
set(DEPENDS_app shell)
expect_circle("shell -> forms -> link -> common -> shell" app shell forms link common)

message(STATUS "The circle finder names every circle and passes the tree")
