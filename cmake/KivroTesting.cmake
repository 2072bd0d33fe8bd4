# Test helpers shared by every tests/<folder>/CMakeLists.txt.
find_package(GTest REQUIRED)
include(GoogleTest)

set(KIVRO_NETNS_WRAPPER ${PROJECT_SOURCE_DIR}/tests/netns/in-netns)

# kivro_test_executable(<target> sources... [OWN_MAIN] [LIBS libs...])
# One GoogleTest executable per tested folder, whose main fails a filter that
# selects no test (tests/support/selected_tests.h). OWN_MAIN: the sources bring
# their own main, which calls RunSelectedTests (e.g. one that ends the process without running static
# destructors while a thread that lives until the end is still running).
function(kivro_test_executable target)
  cmake_parse_arguments(T "OWN_MAIN" "" "LIBS" ${ARGN})
  add_executable(${target} ${T_UNPARSED_ARGUMENTS})
  set(main kivro_test_main)
  if(T_OWN_MAIN)
    set(main kivro_selected_tests)
  endif()
  target_link_libraries(${target} PRIVATE kivro_warnings ${main} kivro_test_support GTest::gtest
                        GTest::gmock ${T_LIBS})
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
endfunction()

# kivro_test(NAME <folder.unit> EXE <target> [FILTER <gtest filter>] [NETNS]
#            [TIMEOUT s] [LABELS ...] [ENVIRONMENT VAR=value ...])
# One CTest entry for one unit. NETNS runs it inside a private network namespace
# (loopback up, ports 80 and 8245 free to bind) through tests/netns/in-netns.
function(kivro_test)
  cmake_parse_arguments(T "NETNS" "NAME;EXE;FILTER;TIMEOUT" "LABELS;ENVIRONMENT" ${ARGN})
  set(cmd $<TARGET_FILE:${T_EXE}>)
  if(T_FILTER)
    list(APPEND cmd --gtest_filter=${T_FILTER})
  endif()
  if(T_NETNS)
    set(cmd ${KIVRO_NETNS_WRAPPER} ${cmd})
    list(APPEND T_LABELS netns)
  endif()
  add_test(NAME ${T_NAME} COMMAND ${cmd})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT})
  if(T_LABELS)
    set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}")
  endif()
  if(T_ENVIRONMENT)
    set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "${T_ENVIRONMENT}")
  endif()
endfunction()
