# SPDX-License-Identifier: GPL-2.0-or-later
# Run by cmake --install: writes the user unit and the desktop file, which
# name the installed program by its full path. That path is known only now
# (cmake --install --prefix may differ from the configured prefix).
#
# The unit goes where systemd looks for user units of the prefix:
# lib/systemd/user under /usr and /usr/local, share/systemd/user elsewhere,
# so that --prefix ~/.local gives ~/.local/share/systemd/user.
# Expects KIVRO_UNIT_SOURCE, KIVRO_DESKTOP_SOURCE, KIVRO_INSTALL_BINDIR and
# KIVRO_INSTALL_DATADIR (as configured, relative or absolute) and
# KIVRO_STAGING_DIR, a folder of the build tree.
foreach(kind BINDIR DATADIR)
  if(NOT IS_ABSOLUTE "${KIVRO_INSTALL_${kind}}")
    set(KIVRO_INSTALL_${kind} "${CMAKE_INSTALL_PREFIX}/${KIVRO_INSTALL_${kind}}")
  endif()
endforeach()

if(CMAKE_INSTALL_PREFIX STREQUAL "/usr" OR CMAKE_INSTALL_PREFIX STREQUAL "/usr/local")
  set(unit_dir "${CMAKE_INSTALL_PREFIX}/lib/systemd/user")
else()
  set(unit_dir "${KIVRO_INSTALL_DATADIR}/systemd/user")
endif()
configure_file("${KIVRO_UNIT_SOURCE}" "${KIVRO_STAGING_DIR}/kivro.service" @ONLY)
file(INSTALL DESTINATION "${unit_dir}" TYPE FILE FILES "${KIVRO_STAGING_DIR}/kivro.service")

# Exec=kivro would need the prefix's bin folder on the desktop's PATH.
file(READ "${KIVRO_DESKTOP_SOURCE}" desktop)
string(REGEX REPLACE "(^|\n)Exec=kivro" "\\1Exec=${KIVRO_INSTALL_BINDIR}/kivro" desktop "${desktop}")
file(WRITE "${KIVRO_STAGING_DIR}/kivro.desktop" "${desktop}")
file(INSTALL DESTINATION "${KIVRO_INSTALL_DATADIR}/applications" TYPE FILE
     FILES "${KIVRO_STAGING_DIR}/kivro.desktop")
