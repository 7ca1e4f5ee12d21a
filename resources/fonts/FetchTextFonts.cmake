# Brings the two Poppins faces out of their npm package and checks them against the sums they were
# designed with, so a changed upstream file can never slip into the plug-in unnoticed.
#   cmake -DNPM=... -DCACHE_DIR=... -DWORK_DIR=... -DOUT_DIR=... -P FetchTextFonts.cmake
set(package_spec "@expo-google-fonts/poppins@0.4.1")
set(tarball "${CACHE_DIR}/expo-google-fonts-poppins-0.4.1.tgz")

# member in the package, file name in the plug-in, SHA-256
set(faces
    "package/400Regular/Poppins_400Regular.ttf|Poppins-Regular.ttf|707fdc5c8bab57a90061c6a8ed7b70d5ffb82fc810e994e79f90bace890c255a"
    "package/600SemiBold/Poppins_600SemiBold.ttf|Poppins-SemiBold.ttf|248c0244b350ec68880996aa6be6d7796274b49992d5fcbbefe251906aa4ea36")

if(NOT EXISTS "${tarball}")
    file(MAKE_DIRECTORY "${CACHE_DIR}")
    execute_process(COMMAND "${NPM}" pack "${package_spec}" --pack-destination "${CACHE_DIR}" --silent
                    RESULT_VARIABLE npm_result OUTPUT_QUIET)
    if(NOT npm_result EQUAL 0 OR NOT EXISTS "${tarball}")
        message(FATAL_ERROR "npm pack ${package_spec} failed (${npm_result}): the Poppins fonts are needed to build the plug-in")
    endif()
endif()

set(members)
foreach(face IN LISTS faces)
    string(REPLACE "|" ";" face "${face}")
    list(GET face 0 member)
    list(APPEND members "${member}")
endforeach()
file(REMOVE_RECURSE "${WORK_DIR}")
file(ARCHIVE_EXTRACT INPUT "${tarball}" DESTINATION "${WORK_DIR}" PATTERNS ${members})

foreach(face IN LISTS faces)
    string(REPLACE "|" ";" face "${face}")
    list(GET face 0 member)
    list(GET face 1 name)
    list(GET face 2 expected)
    file(SHA256 "${WORK_DIR}/${member}" actual)
    if(NOT actual STREQUAL expected)
        message(FATAL_ERROR "${member} in ${tarball} has SHA-256 ${actual}, expected ${expected}: "
                            "the package is not the one the artwork was made with (delete the file to fetch it again)")
    endif()
    file(COPY_FILE "${WORK_DIR}/${member}" "${OUT_DIR}/${name}")
endforeach()
