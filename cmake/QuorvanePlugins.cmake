# The VST 2.4 plug-ins: the instrument and the effect, built from the same sources by JUCE's
# VST wrapper over fst's declarations of the binary interface (through plugin/vst2shim).
#
# The processor, its parameters, the editor and the main component live in quorvane_ui. Each
# variant is a JUCE plug-in target of its own: its shared-code library holds only the factory
# (plugin/QuorvanePluginFactory.cpp, which reads the variant from the build) and links
# quorvane_ui; JUCE's VST client, which needs the variant's identity macros, is compiled into
# the variant's module only. The JUCE modules themselves are compiled once, in quorvane_juce.

juce_set_vst2_sdk_path(${PROJECT_SOURCE_DIR}/plugin/vst2shim)

# The identity that JUCE's wrapper puts into the VST descriptor. The descriptor's version and
# the vendor version are the project's version in VST's decimal form (0.1.0 reads 100).
math(EXPR QV_VST_VERSION
    "${PROJECT_VERSION_MAJOR} * 1000 + ${PROJECT_VERSION_MINOR} * 100 + ${PROJECT_VERSION_PATCH} * 10")
function(qv_add_vst_variant target)
    cmake_parse_arguments(ARG "" "NAME;CODE;SYNTH;CATEGORY" "" ${ARGN})
    juce_add_plugin(${target}
        FORMATS VST
        PRODUCT_NAME ${ARG_NAME}
        PLUGIN_NAME ${ARG_NAME}
        DESCRIPTION ${ARG_NAME}
        VERSION ${PROJECT_VERSION}
        COMPANY_NAME velmora
        PLUGIN_MANUFACTURER_CODE Vlmr
        PLUGIN_CODE ${ARG_CODE}
        IS_SYNTH ${ARG_SYNTH}
        NEEDS_MIDI_INPUT TRUE
        NEEDS_MIDI_OUTPUT FALSE
        IS_MIDI_EFFECT FALSE
        EDITOR_WANTS_KEYBOARD_FOCUS TRUE
        VST2_CATEGORY ${ARG_CATEGORY}
        COPY_PLUGIN_AFTER_BUILD FALSE)
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/plugin/QuorvanePluginFactory.cpp)
    target_compile_definitions(${target} PUBLIC JucePlugin_VSTChunkStructureVersion=${QV_VST_VERSION})
    target_link_libraries(${target} PRIVATE quorvane_ui)
    qv_configure_target(${target})
    # The wrapper is JUCE's code on fst's declarations: not held to our warning set.
    target_compile_options(${target}_VST PRIVATE -w)
    if(QV_SANITIZE STREQUAL "address+undefined" AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        # It calls the host back through its own declaration of VST's C interface, which is
        # not the host's: the same call by the ABI, another function type to clang's check.
        target_compile_options(${target}_VST PRIVATE -fno-sanitize=function)
    endif()
    target_link_libraries(${target}_VST PRIVATE quorvane_juce)
    if(QV_HOST_FST_HEADERS)
        # Cross builds find fst's declarations where the toolchain lends them.
        target_include_directories(${target}_VST SYSTEM PRIVATE ${QV_HOST_FST_HEADERS})
    endif()
    # Named like the deliverable (iQuorvane64.so, iQuorvane64.dll), exporting only the entry
    # points: on Windows the wrapper's dllexport marks do that.
    set_target_properties(${target}_VST PROPERTIES PREFIX "")
    if(WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 4)
        target_sources(${target}_VST PRIVATE ${PROJECT_SOURCE_DIR}/cmake/QuorvanePlugins32.def)
    elseif(NOT WIN32)
        target_link_options(${target}_VST PRIVATE
            -Wl,--version-script=${PROJECT_SOURCE_DIR}/cmake/QuorvanePlugins.map)
        set_property(TARGET ${target}_VST APPEND PROPERTY LINK_DEPENDS
            ${PROJECT_SOURCE_DIR}/cmake/QuorvanePlugins.map)
    endif()
    list(APPEND QV_VST_PLUGIN_TARGETS ${target}_VST)
    set(QV_VST_PLUGIN_TARGETS ${QV_VST_PLUGIN_TARGETS} PARENT_SCOPE)
endfunction()

set(QV_VST_PLUGIN_TARGETS "")
# The word size of the build picks the pair of deliverables; both export VSTPluginMain and
# the legacy entry point main.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    qv_add_vst_variant(iQuorvane32 NAME iQuorvane32 CODE qvi3 SYNTH TRUE CATEGORY kPlugCategSynth)
    qv_add_vst_variant(Quorvane32 NAME Quorvane32 CODE qve3 SYNTH FALSE CATEGORY kPlugCategEffect)
else()
    qv_add_vst_variant(iQuorvane64 NAME iQuorvane64 CODE qvi6 SYNTH TRUE CATEGORY kPlugCategSynth)
    qv_add_vst_variant(Quorvane64 NAME Quorvane64 CODE qve6 SYNTH FALSE CATEGORY kPlugCategEffect)
endif()
# QV_VST_PLUGIN_TARGETS now names every plug-in module, for the tests' host and installing.
add_custom_target(quorvane_plugins DEPENDS ${QV_VST_PLUGIN_TARGETS})
# The built plug-in files, one per line, for scripts/build.sh to install.
set(qv_plugin_files "")
foreach(plugin ${QV_VST_PLUGIN_TARGETS})
    list(APPEND qv_plugin_files "$<TARGET_FILE:${plugin}>")
endforeach()
file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/vst_plugins.txt
    CONTENT "$<JOIN:${qv_plugin_files},\n>\n")
