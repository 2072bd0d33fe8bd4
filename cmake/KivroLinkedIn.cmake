# SPDX-License-Identifier: GPL-2.0-or-later
# Libraries the program links in rather than loads: kivro_linked_in(<name>
# <pkg-config target> <archive>...) makes the interface target <name>, which
# gives the shared library (the pkg-config target) to every target but one
# whose KIVRO_LINK_IN property is on; that one gets the static archives.
#
# Linked in, GLib and libsodium cost the program's start no mapping of their
# own and no symbol lookups: the relocations of a shared GLib and libsodium
# (both bound at once, not lazily) were a third of a whole run's
# instructions. Only the program sets the property: its symbols are not
# exported, so a module it loads later (the display's Qt, the Secret Service's
# libsecret) binds to the shared copy of GLib and never to the one inside.
# The tests, the modules and the sanitizer builds keep the shared libraries.
option(KIVRO_LINK_IN "Link GLib and libsodium into the program (distributions that want them shared turn this off)" ON)

function(kivro_linked_in name shared)
  set(archives "")
  foreach(archive IN LISTS ARGN)
    find_library(KIVRO_ARCHIVE_${archive} NAMES lib${archive}.a)
    if(NOT KIVRO_ARCHIVE_${archive})
      message(STATUS "kivro: lib${archive}.a not found; the program loads the shared ${shared}")
      set(archives "")
      break()
    endif()
    list(APPEND archives ${KIVRO_ARCHIVE_${archive}})
  endforeach()
  add_library(${name} INTERFACE)
  # Seen by the consumers in other folders, where the generator expressions
  # below are evaluated.
  set_target_properties(${shared} PROPERTIES IMPORTED_GLOBAL TRUE)
  if(NOT KIVRO_LINK_IN OR NOT KIVRO_SANITIZE STREQUAL "" OR archives STREQUAL "")
    target_link_libraries(${name} INTERFACE ${shared})
    return()
  endif()
  set(linked_in "$<BOOL:$<TARGET_PROPERTY:KIVRO_LINK_IN>>")
  target_include_directories(${name} INTERFACE $<TARGET_PROPERTY:${shared},INTERFACE_INCLUDE_DIRECTORIES>)
  target_link_libraries(${name} INTERFACE
    "$<${linked_in}:${archives};Threads::Threads;m>"
    "$<$<NOT:${linked_in}>:${shared}>")
endfunction()
