# Precompiled headers for the targets whose sources spend most of their compile time parsing the
# same headers: the framework's for the plug-in, its tests and the command-line host, GoogleTest's
# for the test programs.
#
# The framework's own module sources (juce_core.cpp and the like, which every framework target
# compiles) configure their module before they include it, so they must keep compiling without a
# precompiled header, and each on its own rather than merged into a unity source.

set(QTAVO_FRAMEWORK_HEADER "<juce_audio_processors/juce_audio_processors.h>")
set(QTAVO_GTEST_HEADERS "<gtest/gtest.h>" "<gmock/gmock.h>")

# Marks the framework's module sources (Debian's, and the mirror of the modules we patch), as seen
# from the given targets' directories: no precompiled header, no unity batch, and none of the
# project's warnings (they are not our code).
function(qtavo_compile_framework_modules_alone)
    get_target_property(modules_dir juce::juce_core INTERFACE_JUCE_MODULE_PATH)
    file(GLOB module_sources "${modules_dir}/*/*.cpp" "${modules_dir}/*/*.c" "${modules_dir}/*/*.mm"
                             "${QTAVO_FRAMEWORK_MIRROR}/*/*.cpp")
    set_source_files_properties(${module_sources} TARGET_DIRECTORY ${ARGN}
        PROPERTIES SKIP_PRECOMPILE_HEADERS ON SKIP_UNITY_BUILD_INCLUSION ON COMPILE_OPTIONS -w)
endfunction()

# qtavo_precompile_headers(TARGET [FRAMEWORK] [GTEST] [REUSE_FROM OTHER]): precompiles the
# framework's header, GoogleTest's headers, or both, for TARGET's sources (all C++); REUSE_FROM takes
# OTHER's precompiled header, which needs OTHER's compile settings to be TARGET's.
function(qtavo_precompile_headers target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "FRAMEWORK;GTEST" "REUSE_FROM" "")
    if(arg_REUSE_FROM)
        target_precompile_headers(${target} REUSE_FROM ${arg_REUSE_FROM})
        return()
    endif()
    set(headers)
    if(arg_FRAMEWORK)
        list(APPEND headers ${QTAVO_FRAMEWORK_HEADER})
        qtavo_compile_framework_modules_alone(${target})
    endif()
    if(arg_GTEST)
        list(APPEND headers ${QTAVO_GTEST_HEADERS})
    endif()
    target_precompile_headers(${target} PRIVATE ${headers})
endfunction()
