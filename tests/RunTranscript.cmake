# Runs PROGRAM (with the ;-separated ARGS, if any) with INPUT as standard input, writes its
# standard output to ACTUAL and fails unless it exits with 0 and ACTUAL equals EXPECTED byte for
# byte. ADDRESS_SPACE_KB, when set, caps the program's virtual memory.
get_filename_component(actual_dir ${ACTUAL} DIRECTORY)
file(MAKE_DIRECTORY ${actual_dir})

if(DEFINED ADDRESS_SPACE_KB)
    set(command sh -c "ulimit -v ${ADDRESS_SPACE_KB} && exec \"$0\" \"$@\"" ${PROGRAM} ${ARGS})
else()
    set(command ${PROGRAM} ${ARGS})
endif()

execute_process(COMMAND ${command}
    INPUT_FILE ${INPUT}
    OUTPUT_FILE ${ACTUAL}
    ERROR_VARIABLE errors
    RESULT_VARIABLE status
    TIMEOUT 60)

if(NOT status STREQUAL "0")
    message(FATAL_ERROR "exit status ${status} for ${INPUT}\n${errors}")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${EXPECTED} ${ACTUAL}
    RESULT_VARIABLE differs)
if(differs)
    execute_process(COMMAND diff -u ${EXPECTED} ${ACTUAL} OUTPUT_VARIABLE diff_text)
    message(FATAL_ERROR "output differs from ${EXPECTED}:\n${diff_text}")
endif()
