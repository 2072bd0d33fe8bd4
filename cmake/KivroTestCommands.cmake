# Prints every word of the commands of the tests that a ctest selection would
# run, one a line: cmake -DTESTS_JSON=<file> -P KivroTestCommands.cmake, the
# file being the output of ctest --show-only=json-v1 with the selection.
# scripts/test builds the executables among them and nothing else.
file(READ "${TESTS_JSON}" json)
string(JSON count LENGTH "${json}" tests)
if(count GREATER 0)
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    string(JSON words ERROR_VARIABLE no_command LENGTH "${json}" tests ${i} command)
    if(no_command OR words EQUAL 0)
      continue()
    endif()
    math(EXPR last_word "${words} - 1")
    foreach(j RANGE ${last_word})
      string(JSON word GET "${json}" tests ${i} command ${j})
      message("${word}")
    endforeach()
  endforeach()
endif()
