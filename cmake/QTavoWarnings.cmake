# Warnings for the project's own code. The plug-in target also compiles JUCE's module sources,
# which keep JUCE's own settings, so its own files get the flags per source file.
set(QTAVO_CXX_WARNINGS -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Wconversion -Wno-sign-conversion)

add_library(qtavo_warnings INTERFACE)
target_compile_options(qtavo_warnings INTERFACE
    $<$<COMPILE_LANGUAGE:CXX>:${QTAVO_CXX_WARNINGS}>
    $<$<COMPILE_LANGUAGE:C>:-Wall -Wextra -pedantic>)

# Adds the project's own sources to the plug-in's shared-code target, with the warnings above.
# Source properties belong to a directory: they are set where the target is defined, or its
# compilations never see them.
function(qtavo_plugin_sources)
    target_sources(QTavo PRIVATE ${ARGN})
    set_source_files_properties(${ARGN} TARGET_DIRECTORY QTavo PROPERTIES COMPILE_OPTIONS "${QTAVO_CXX_WARNINGS}")
endfunction()
