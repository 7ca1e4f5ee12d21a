# Runs qtavo-host once and checks how it ends and what it prints.
#   -DHOST=<qtavo-host> -DARGUMENTS=<list> -DEXPECTED_EXIT=<code> -DEXPECTED=<list of regexes>
execute_process(
    COMMAND ${HOST} ${ARGUMENTS}
    RESULT_VARIABLE exitCode
    OUTPUT_VARIABLE output
    ERROR_VARIABLE errors
    TIMEOUT 120)

message("${output}${errors}")

if(NOT exitCode STREQUAL EXPECTED_EXIT)
    message(FATAL_ERROR "qtavo-host ended with ${exitCode}, expected ${EXPECTED_EXIT}")
endif()

foreach(pattern IN LISTS EXPECTED)
    if(NOT "${output}${errors}" MATCHES "${pattern}")
        message(FATAL_ERROR "missing from the output: ${pattern}")
    endif()
endforeach()
