# SPDX-License-Identifier: GPL-2.0-or-later
# Real glibc locales for the country tests, compiled into the build tree with
# localedef so the tests do not depend on what the machine has installed.
# Tests find them through LOCPATH=${KIVRO_TEST_LOCPATH}.
set(KIVRO_TEST_LOCPATH ${CMAKE_BINARY_DIR}/tests/locales)
if(NOT TARGET kivro_test_locales)
  find_program(KIVRO_LOCALEDEF localedef REQUIRED)
  set(locale_outputs)
  # de_DE: country 49, 24 hours, ":"; en_US: country 1, 12 hours;
  # fi_FI: "." between hours, minutes and seconds.
  foreach(locale IN ITEMS de_DE en_US fi_FI)
    set(out ${KIVRO_TEST_LOCPATH}/${locale}.UTF-8)
    add_custom_command(OUTPUT ${out}/LC_TIME
      COMMAND ${CMAKE_COMMAND} -E make_directory ${KIVRO_TEST_LOCPATH}
      COMMAND ${KIVRO_LOCALEDEF} -i ${locale} -f UTF-8 ${out}
      COMMENT "Compiling the test locale ${locale}.UTF-8"
      VERBATIM)
    list(APPEND locale_outputs ${out}/LC_TIME)
  endforeach()
  add_custom_target(kivro_test_locales DEPENDS ${locale_outputs})
endif()
