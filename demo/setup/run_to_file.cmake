# Runs COMMAND (a list: the program and its arguments) and writes its standard output to OUTPUT, through a
# temporary file; fails the build when the command fails.
execute_process(COMMAND ${COMMAND} OUTPUT_FILE "${OUTPUT}.tmp" RESULT_VARIABLE _status)
if(NOT _status EQUAL 0)
  file(REMOVE "${OUTPUT}.tmp")
  message(FATAL_ERROR "${COMMAND} failed (${_status})")
endif()
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
