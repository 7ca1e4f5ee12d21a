# Warnings for the project's own code. The plug-in and the host harness also compile the framework's
# module sources: those targets take the warnings as a whole and their module sources switch them
# off again (qtavo_compile_framework_modules_alone). Options on the own sources themselves would
# keep them out of the unity batches.
set(QTAVO_CXX_WARNINGS -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Wconversion -Wno-sign-conversion)

add_library(qtavo_warnings INTERFACE)
target_compile_options(qtavo_warnings INTERFACE
    $<$<COMPILE_LANGUAGE:CXX>:${QTAVO_CXX_WARNINGS}>
    $<$<COMPILE_LANGUAGE:C>:-Wall -Wextra -pedantic>)

# Adds the project's own sources to the plug-in's shared-code target, which takes the warnings above.
function(qtavo_plugin_sources)
    target_sources(QTavo PRIVATE ${ARGN})
endfunction()

# Adds plug-in sources that compile on their own, out of the unity batches: they read headers in an
# order of their own, or keep file-local names that another source of the target also uses.
function(qtavo_plugin_sources_alone)
    target_sources(QTavo PRIVATE ${ARGN})
    set_source_files_properties(${ARGN} TARGET_DIRECTORY QTavo PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()
