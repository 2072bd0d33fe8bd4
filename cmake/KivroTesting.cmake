# SPDX-License-Identifier: GPL-2.0-or-later
# Test helpers shared by every tests/<folder>/CMakeLists.txt.
#
# Every case of a GoogleTest executable made by kivro_test_executable has a
# CTest entry of its own, by construction: when CTest reads the tree it lists
# the executable's cases (cmake/KivroTestCases.cmake, again whenever the
# executable was rebuilt) and gives each case to every kivro_test of that
# executable whose filter selects it, and a case that no kivro_test selects to
# the executable's own defaults. A case added to a test source needs no line
# here; one process per case, so the cases run side by side and none shares
# a process with another.
find_package(GTest REQUIRED)

set(KIVRO_NETNS_WRAPPER ${PROJECT_SOURCE_DIR}/tests/netns/in-netns)
# The bare session bus of every test that makes one: only the services the
# test starts itself, none of the machine's (tests/support/bare-bus.conf).
set(KIVRO_WITH_BARE_BUS ${PROJECT_SOURCE_DIR}/tests/support/with-bare-bus)
set(KIVRO_TEST_CASES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/KivroTestCases.cmake)

# _kivro_bracket(<out> <list>): each element of the list as a bracket
# argument, for the generated CTest code; no value is split or expanded there.
function(_kivro_bracket out list)
  set(text "")
  foreach(value IN LISTS list)
    string(APPEND text " [==[${value}]==]")
  endforeach()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# _kivro_case_group(<out> <name> <filter> <netns> <timeout> <labels> <environment> <disabled> <wrapper>):
# one group of cases as a call of kivro_case_group in the generated CTest code.
function(_kivro_case_group out name filter netns timeout labels environment disabled wrapper)
  if(netns)
    set(wrapper ${KIVRO_NETNS_WRAPPER} ${wrapper})
    list(APPEND labels netns)
  endif()
  if(NOT timeout)
    set(timeout 120)
  endif()
  # Labels and environment travel as one list each.
  _kivro_bracket(wrapper_text "${wrapper}")
  if(disabled)
    set(disabled TRUE)
  else()
    set(disabled FALSE)
  endif()
  set(${out} "kivro_case_group([==[${name}]==] [==[${filter}]==] ${timeout} [==[${labels}]==]\
 [==[${environment}]==] ${disabled}${wrapper_text})\n" PARENT_SCOPE)
endfunction()

# kivro_test_executable(<target> sources... [OWN_MAIN] [LIBS libs...]
#                       [NETNS] [TIMEOUT s] [LABELS ...] [ENVIRONMENT VAR=value ...]
#                       [WRAPPER command...])
# One GoogleTest executable per tested folder, whose main fails a filter that
# selects no test (tests/support/selected_tests.h). OWN_MAIN: the sources bring
# their own main, which calls RunSelectedTests (e.g. one that ends the process without running static
# destructors while a thread that lives until the end is still running).
# The other options are the defaults of the cases that no kivro_test selects:
# entries named <folder>.<Suite>.<case>, LABELS core when none are given.
function(kivro_test_executable target)
  cmake_parse_arguments(T "OWN_MAIN;NETNS" "TIMEOUT" "LIBS;LABELS;ENVIRONMENT;WRAPPER" ${ARGN})
  add_executable(${target} ${T_UNPARSED_ARGUMENTS})
  set(main kivro_test_main)
  if(T_OWN_MAIN)
    set(main kivro_selected_tests)
  endif()
  target_link_libraries(${target} PRIVATE kivro_warnings ${main} kivro_test_support GTest::gtest
                        GTest::gmock ${T_LIBS})
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(NOT T_LABELS)
    set(T_LABELS core)
  endif()
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  _kivro_case_group(defaults "${folder}" "" "${T_NETNS}" "${T_TIMEOUT}" "${T_LABELS}" "${T_ENVIRONMENT}" FALSE
                    "${T_WRAPPER}")
  set_property(TARGET ${target} PROPERTY KIVRO_CASE_DEFAULTS "${defaults}")
  # A deferred call sees its arguments' variables when it runs: the name goes
  # in as text now.
  cmake_language(EVAL CODE "cmake_language(DEFER CALL _kivro_write_test_cases [==[${target}]==])")
endfunction()

# kivro_test(NAME <folder.unit> EXE <target> [FILTER <gtest filter>] [NETNS]
#            [TIMEOUT s] [LABELS ...] [ENVIRONMENT VAR=value ...] [WRAPPER command...]
#            [DISABLED])
# The cases of <target> that FILTER selects (all of them without one), each
# as an entry <folder.unit>.<Suite>.<case> of its own. NETNS runs them inside
# a private network namespace (loopback up, ports 80 and 8245 free to bind)
# through tests/netns/in-netns; WRAPPER runs them through a command of the
# test's own (a virtual X server, a private session bus), after the namespace.
# DISABLED: the cases need what this build or machine lacks (Qt, an X
# server); their entries are there, shown as not run, and fail nothing.
function(kivro_test)
  cmake_parse_arguments(T "NETNS;DISABLED" "NAME;EXE;FILTER;TIMEOUT" "LABELS;ENVIRONMENT;WRAPPER" ${ARGN})
  get_target_property(written ${T_EXE} KIVRO_CASES_WRITTEN)
  if(written)
    message(FATAL_ERROR "kivro_test(${T_NAME}): name it in the folder of ${T_EXE}, whose cases are registered at "
                        "that folder's end")
  endif()
  if(NOT T_FILTER)
    set(T_FILTER "*")
  endif()
  _kivro_case_group(group "${T_NAME}" "${T_FILTER}" "${T_NETNS}" "${T_TIMEOUT}" "${T_LABELS}"
                    "${T_ENVIRONMENT}" "${T_DISABLED}" "${T_WRAPPER}")
  set_property(TARGET ${T_EXE} APPEND_STRING PROPERTY KIVRO_CASE_GROUPS "${group}")
endfunction()

# At the end of the folder's CMakeLists.txt, when every kivro_test of the
# executable is known: the CTest code that registers its cases.
function(_kivro_write_test_cases target)
  get_target_property(defaults ${target} KIVRO_CASE_DEFAULTS)
  get_target_property(groups ${target} KIVRO_CASE_GROUPS)
  if(NOT groups)
    set(groups "")
  endif()
  set(code "# The CTest entries of ${target}'s cases; written by cmake/KivroTesting.cmake.\n")
  string(APPEND code "set(kivro_test_executable [==[$<TARGET_FILE:${target}>]==])\n")
  string(APPEND code "set(kivro_test_case_list [==[${CMAKE_CURRENT_BINARY_DIR}/${target}.cases]==])\n")
  string(APPEND code "include([==[${KIVRO_TEST_CASES_SCRIPT}]==])\n")
  string(APPEND code "${defaults}${groups}kivro_register_cases()\n")
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_cases.cmake)
  file(GENERATE OUTPUT ${include_file} CONTENT "${code}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
  set_property(TARGET ${target} PROPERTY KIVRO_CASES_WRITTEN TRUE)
endfunction()
