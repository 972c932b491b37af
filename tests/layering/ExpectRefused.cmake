# Builds TARGET in BUILD_DIR and passes only if the compiler could not find HEADER: a layer's
# source that includes a layer above it fails to build.
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${TARGET}
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(status EQUAL 0)
    message(FATAL_ERROR "${TARGET} built, though it includes ${HEADER} from a layer above")
endif()
string(FIND "${output}" "${HEADER}" at)
if(at EQUAL -1)
    message(FATAL_ERROR "${TARGET} failed for another reason than ${HEADER}:\n${output}")
endif()
