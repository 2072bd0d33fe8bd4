# SPDX-License-Identifier: GPL-2.0-or-later
# Read by CTest (from the code cmake/KivroTesting.cmake writes for each test
# executable): one entry per GoogleTest case. Expects kivro_test_executable
# (the executable's path) and kivro_test_case_list (where its list of cases is
# kept between runs of CTest).
#
# kivro_case_group(<name> <filter> <timeout> <labels> <environment> <disabled> [wrapper...])
# names a group of cases: the first call the executable's defaults (no
# filter), each further one a kivro_test. kivro_register_cases() then adds
# the entries:
#   - a case goes to every group whose GoogleTest filter selects it, and to
#     the defaults when none does: no case is ever left out;
#   - each entry runs the executable with --gtest_filter=<that case>, through
#     the group's wrapper, and is named <group name>.<Suite>.<case>;
#   - an executable that is not built yet gives one failing entry per group,
#     with the group's labels and the executable's path among its words, so
#     that a selection by label still finds what to build.

set(kivro_case_groups "")

function(kivro_case_group name filter timeout labels environment disabled)
  list(LENGTH kivro_case_groups index)
  set(kivro_group_${index}_disabled "${disabled}" PARENT_SCOPE)
  set(kivro_case_groups ${kivro_case_groups} ${index} PARENT_SCOPE)
  set(kivro_group_${index}_name "${name}" PARENT_SCOPE)
  set(kivro_group_${index}_timeout "${timeout}" PARENT_SCOPE)
  set(kivro_group_${index}_labels "${labels}" PARENT_SCOPE)
  set(kivro_group_${index}_environment "${environment}" PARENT_SCOPE)
  set(kivro_group_${index}_wrapper "${ARGN}" PARENT_SCOPE)
  # A GoogleTest filter as two regular expressions over "Suite.case":
  # "positive:patterns-negative:patterns", with * any text and ? one character.
  set(positive "${filter}")
  set(negative "")
  string(FIND "${filter}" "-" dash)
  if(dash GREATER -1)
    string(SUBSTRING "${filter}" 0 ${dash} positive)
    math(EXPR after "${dash} + 1")
    string(SUBSTRING "${filter}" ${after} -1 negative)
  endif()
  if(positive STREQUAL "")
    set(positive "*")
  endif()
  foreach(part positive negative)
    set(regex "")
    if(NOT "${${part}}" STREQUAL "")
      string(REPLACE "." "\\." regex "${${part}}")
      string(REPLACE "*" ".*" regex "${regex}")
      string(REPLACE "?" "." regex "${regex}")
      string(REPLACE ":" ")$|^(" regex "${regex}")
      set(regex "^(${regex})$")
    endif()
    set(kivro_group_${index}_${part} "${regex}" PARENT_SCOPE)
  endforeach()
endfunction()

# _kivro_add_case(<group> <entry name> <exe arguments...>)
function(_kivro_add_case group entry)
  add_test("${entry}" ${kivro_group_${group}_wrapper} ${ARGN})
  set_tests_properties("${entry}" PROPERTIES
    TIMEOUT "${kivro_group_${group}_timeout}"
    LABELS "${kivro_group_${group}_labels}"
    SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
  if(kivro_group_${group}_disabled)
    set_tests_properties("${entry}" PROPERTIES DISABLED TRUE)
  endif()
  if(NOT "${kivro_group_${group}_environment}" STREQUAL "")
    set_tests_properties("${entry}" PROPERTIES ENVIRONMENT "${kivro_group_${group}_environment}")
  endif()
endfunction()

# The cases as the executable lists them: "Suite." lines, then indented case
# names, each perhaps followed by "# GetParam() = ..." or "# TypeParam = ...".
function(_kivro_list_cases out_cases out_failure)
  execute_process(COMMAND "${kivro_test_executable}" --gtest_list_tests
                  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    set(${out_failure} "${status}: ${errors}" PARENT_SCOPE)
    return()
  endif()
  string(REGEX REPLACE "[ \t]*#[^\n]*" "" listing "${listing}")
  string(REPLACE ";" "" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(cases "")
  set(suite "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^  +([^ ]+)$")
      set(case "${suite}${CMAKE_MATCH_1}")
      if(NOT case MATCHES "DISABLED_")
        list(APPEND cases "${case}")
      endif()
    elseif(line MATCHES "^([^ ]+\\.)$")
      set(suite "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  set(${out_cases} "${cases}" PARENT_SCOPE)
  set(${out_failure} "" PARENT_SCOPE)
endfunction()

function(kivro_register_cases)
  if(NOT EXISTS "${kivro_test_executable}")
    foreach(group IN LISTS kivro_case_groups)
      set(entry "${kivro_group_${group}_name}.not_built")
      add_test("${entry}" /bin/sh -c "echo \"$0 is not built: build the tree first\" >&2; exit 1"
               "${kivro_test_executable}")
      set_tests_properties("${entry}" PROPERTIES LABELS "${kivro_group_${group}_labels}")
      if(kivro_group_${group}_disabled)
        set_tests_properties("${entry}" PROPERTIES DISABLED TRUE)
      endif()
    endforeach()
    return()
  endif()
  if(EXISTS "${kivro_test_case_list}" AND NOT "${kivro_test_executable}" IS_NEWER_THAN "${kivro_test_case_list}")
    file(STRINGS "${kivro_test_case_list}" cases)
  else()
    _kivro_list_cases(cases failure)
    if(failure)
      message(WARNING "${kivro_test_executable} --gtest_list_tests failed with ${failure}")
      _kivro_add_case(0 "${kivro_group_0_name}.list_cases" "${kivro_test_executable}" --gtest_list_tests)
      return()
    endif()
    list(JOIN cases "\n" text)
    file(WRITE "${kivro_test_case_list}" "${text}\n")
  endif()
  set(filtered_groups ${kivro_case_groups})
  list(REMOVE_AT filtered_groups 0)
  foreach(case IN LISTS cases)
    set(taken FALSE)
    foreach(group IN LISTS filtered_groups)
      if(case MATCHES "${kivro_group_${group}_positive}" AND
         (kivro_group_${group}_negative STREQUAL "" OR NOT case MATCHES "${kivro_group_${group}_negative}"))
        _kivro_add_case(${group} "${kivro_group_${group}_name}.${case}" "${kivro_test_executable}"
                        "--gtest_filter=${case}")
        set(taken TRUE)
      endif()
    endforeach()
    if(NOT taken)
      _kivro_add_case(0 "${kivro_group_0_name}.${case}" "${kivro_test_executable}" "--gtest_filter=${case}")
    endif()
  endforeach()
endfunction()
