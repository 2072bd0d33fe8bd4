# SPDX-License-Identifier: GPL-2.0-or-later
# Warnings for the project's own targets: kivro_warnings(<target>).
add_library(kivro_warnings INTERFACE)
target_compile_options(kivro_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wformat=2 -Wcast-align
  -Wnull-dereference -Wimplicit-fallthrough -Wno-missing-field-initializers)
if(KIVRO_WERROR)
  target_compile_options(kivro_warnings INTERFACE -Werror)
endif()
# The include root of every target is the top of the tree.
target_include_directories(kivro_warnings INTERFACE ${PROJECT_SOURCE_DIR})

# Declares a library of the project: kivro_library(<name> <STATIC|SHARED|MODULE|INTERFACE> sources...)
function(kivro_library name kind)
  add_library(${name} ${kind} ${ARGN})
  if(kind STREQUAL "INTERFACE")
    target_link_libraries(${name} INTERFACE kivro_warnings)
  else()
    target_link_libraries(${name} PRIVATE kivro_warnings)
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  endif()
  # A module binds its own imports when it is loaded, although the loader
  # leaves the libraries it brings to bind lazily: a module whose imports are
  # missing fails to load, not at its first call.
  if(kind STREQUAL "MODULE")
    target_link_options(${name} PRIVATE -Wl,-z,now)
  endif()
endfunction()

# kivro_module_exports(<module> <symbol>...): the module exports these symbols
# and nothing else. Hidden visibility alone leaves out what the static
# libraries it links and the toolkit's inline members (whose classes are
# marked for export) bring, so a version script decides.
function(kivro_module_exports name)
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${name}.exports)
  list(JOIN ARGN "; " symbols)
  file(WRITE ${script} "{ global: ${symbols}; local: *; };\n")
  target_link_options(${name} PRIVATE "LINKER:--version-script=${script}")
  set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${script})
endfunction()
