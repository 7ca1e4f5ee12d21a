# Runs a tool once with one option and checks its exit code and where its usage went.
#   -DTOOL=<path> -DOPTION=<option> -DEXPECTED_EXIT=<code> -DUSAGE_ON=stdout|stderr
# The usage goes to the named stream and nothing to the other. The device host's socket points
# at a folder that does not exist, so a tool that took the option for a command could not reach
# a device host that happens to run, and a device host that started would fail to serve.
cmake_policy(VERSION 3.20)

set(ENV{QTAVO_DEVHOST_SOCKET} /nonexistent/qtavo-usage-test.sock)

execute_process(
    COMMAND ${TOOL} ${OPTION}
    RESULT_VARIABLE exitCode
    OUTPUT_VARIABLE printedOut
    ERROR_VARIABLE printedErr
    TIMEOUT 20)

message("exit ${exitCode}\nstdout:\n${printedOut}\nstderr:\n${printedErr}")

if(NOT exitCode STREQUAL EXPECTED_EXIT)
    message(FATAL_ERROR "${OPTION}: ended with ${exitCode}, expected ${EXPECTED_EXIT}")
endif()

get_filename_component(name ${TOOL} NAME)

if(USAGE_ON STREQUAL "stdout")
    set(usage "${printedOut}")
    set(other "${printedErr}")
else()
    set(usage "${printedErr}")
    set(other "${printedOut}")
endif()

if(NOT usage MATCHES "usage: ${name} ")
    message(FATAL_ERROR "${OPTION}: no usage on ${USAGE_ON}")
endif()

if(NOT other STREQUAL "")
    message(FATAL_ERROR "${OPTION}: unexpected output besides the usage")
endif()
