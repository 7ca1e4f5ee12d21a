# Framework files built with a patch of our own (the README lists each among the differences from
# the framework version the design assumes). Debian's copy of the framework stays as installed: the
# patched file's module is mirrored in the build tree, every entry a link to Debian's but the
# folders on the way to the file and the file itself, a patched copy; the module's library then
# compiles its sources from the mirror, whose relative includes find the patched file and Debian's
# files alike. CMake runs again, and the patch is applied afresh, when the patch or Debian's file
# changes.

find_program(QTAVO_PATCH patch)
if(NOT QTAVO_PATCH)
    message(FATAL_ERROR "patch not found: run tools/setup.sh (patch)")
endif()

set(QTAVO_FRAMEWORK_MIRROR "${CMAKE_BINARY_DIR}/framework")

# qtavo_patch_framework(LIBRARY <framework library> FILE <path below the modules folder> PATCH <file>)
# The patch is a unified diff with plain line ends, against paths below the modules folder.
function(qtavo_patch_framework)
    cmake_parse_arguments(PARSE_ARGV 0 arg "" "LIBRARY;FILE;PATCH" "")
    get_target_property(modules juce::juce_core INTERFACE_JUCE_MODULE_PATH)
    set(mirror "${QTAVO_FRAMEWORK_MIRROR}")

    # Each folder on the way down is real; everything else in it links to Debian's.
    get_filename_component(folder "${arg_FILE}" DIRECTORY)
    string(REPLACE "/" ";" steps "${folder}")
    set(level "")
    foreach(step IN LISTS steps)
        if(IS_SYMLINK "${mirror}/${level}${step}")
            file(REMOVE "${mirror}/${level}${step}")
        endif()
        string(APPEND level "${step}/")
        file(MAKE_DIRECTORY "${mirror}/${level}")
        file(GLOB entries RELATIVE "${modules}/${level}" "${modules}/${level}*")
        foreach(entry IN LISTS entries)
            string(FIND "${arg_FILE}/" "${level}${entry}/" onTheWay)
            if(NOT onTheWay EQUAL 0 AND NOT EXISTS "${mirror}/${level}${entry}")
                file(CREATE_LINK "${modules}/${level}${entry}" "${mirror}/${level}${entry}" SYMBOLIC)
            endif()
        endforeach()
    endforeach()

    # Debian's file has CR LF line ends: patched as plain text, so that the patch reads as one.
    file(READ "${modules}/${arg_FILE}" original)
    string(REPLACE "\r\n" "\n" original "${original}")
    set(work "${CMAKE_BINARY_DIR}/framework-patching/${arg_FILE}")
    file(WRITE "${work}.original" "${original}")
    execute_process(
        COMMAND ${QTAVO_PATCH} --batch --quiet --no-backup-if-mismatch --reject-file=-
                -o "${work}" "${work}.original" -i "${arg_PATCH}"
        RESULT_VARIABLE failed
        OUTPUT_VARIABLE report
        ERROR_VARIABLE report)
    if(failed)
        message(FATAL_ERROR "${arg_PATCH} does not apply to ${modules}/${arg_FILE}:\n${report}")
    endif()
    file(COPY_FILE "${work}" "${mirror}/${arg_FILE}" ONLY_IF_DIFFERENT)
    set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                 "${arg_PATCH}" "${modules}/${arg_FILE}")

    # The library's sources of that module come from the mirror.
    string(REGEX MATCH "^[^/]+/" module "${arg_FILE}")
    get_target_property(sources ${arg_LIBRARY} INTERFACE_SOURCES)
    set(mirrored)
    foreach(source IN LISTS sources)
        string(FIND "${source}" "${modules}/${module}" inModule)
        if(inModule EQUAL 0)
            string(REPLACE "${modules}/" "${mirror}/" source "${source}")
        endif()
        list(APPEND mirrored "${source}")
    endforeach()
    set_property(TARGET ${arg_LIBRARY} PROPERTY INTERFACE_SOURCES ${mirrored})
endfunction()
