# Developer settings for the project's own targets: warnings, and optionally -Werror,
# sanitizers and fuzzing instrumentation. Consumers of the library are not affected.
option(PERCOLATION_WARNINGS_AS_ERRORS "Treat compiler warnings as errors" OFF)
set(PERCOLATION_SANITIZE "" CACHE STRING "Sanitizers to build with, e.g. address,undefined")
option(PERCOLATION_BUILD_FUZZERS "Build the libFuzzer targets (clang only)" OFF)

function(percolation_developer_settings target)
    if(MSVC)
        target_compile_options(${target} PRIVATE /W4 $<$<BOOL:${PERCOLATION_WARNINGS_AS_ERRORS}>:/WX>)
        return()
    endif()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion
        $<$<BOOL:${PERCOLATION_WARNINGS_AS_ERRORS}>:-Werror>)
    if(PERCOLATION_SANITIZE)
        target_compile_options(${target} PRIVATE -fsanitize=${PERCOLATION_SANITIZE}
            -fno-sanitize-recover=all -fno-omit-frame-pointer)
        target_link_options(${target} PRIVATE -fsanitize=${PERCOLATION_SANITIZE})
    endif()
    if(PERCOLATION_BUILD_FUZZERS)
        target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
    endif()
endfunction()
