# The JUCE side of the build: the JUCE modules compiled once into static libraries, the
# bank library (files, no windows) and the interface library (windows, widgets, plug-in).
#
# The JUCE-free core never links any of this. The sanitizer trees of the core and the files
# build only the bank library (its parsers read user files) on top of the non-graphical
# modules; the windows and the plug-ins are built in the release tree and, under the address
# sanitizer, in one small tree of their own (scripts/test.sh).

find_package(JUCE 7.0.5 CONFIG REQUIRED)
# JUCE's faults that cost our users (cmake/juce-mends/): mended in a copy of the modules.
include(cmake/QuorvaneJuceMends.cmake)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(ZLIB REQUIRED)

# Debian strips JUCE's bundled image and compression libraries; the system ones are linked.
set(QV_JUCE_DEFINITIONS
    JUCE_INCLUDE_PNGLIB_CODE=0
    JUCE_INCLUDE_JPEGLIB_CODE=0
    JUCE_INCLUDE_ZLIB_CODE=0
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_MODAL_LOOPS_PERMITTED=0
    # Spelled as JUCE's plug-in targets spell it, so that the plug-ins, which link these
    # libraries, see the same definitions twice rather than two different ones.
    JucePlugin_Build_Standalone=0
    JUCE_STANDALONE_APPLICATION=JucePlugin_Build_Standalone
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_ALSA=0
    JUCE_JACK=0
    JUCE_USE_XRANDR=1
    JUCE_USE_XINERAMA=1
    JUCE_USE_XCURSOR=1
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0)

# Compiles the given JUCE modules into one static library whose definitions and include
# folders pass on to everything that links it.
function(qv_add_juce_modules target)
    add_library(${target} STATIC)
    target_link_libraries(${target}
        PRIVATE ${ARGN}
        PUBLIC juce::juce_recommended_config_flags PNG::PNG JPEG::JPEG ZLIB::ZLIB)
    target_compile_definitions(${target} PUBLIC ${QV_JUCE_DEFINITIONS}
        INTERFACE $<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>)
    target_include_directories(${target}
        INTERFACE $<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>)
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE TRUE)
    # JUCE's own code is not held to our warning set.
    target_compile_options(${target} PRIVATE -w)
    # A toolchain may name a header that every file compiled against JUCE reads first
    # (cmake/toolchain-win32.cmake does).
    if(QV_JUCE_FORCED_HEADER)
        target_compile_options(${target} PUBLIC -include ${QV_JUCE_FORCED_HEADER})
    endif()
endfunction()

# One library of JUCE modules per tree: the non-graphical ones where only the bank library is
# built, every module the windows and the plug-ins need where they are built too.
if(QV_BUILD_UI)
    qv_add_juce_modules(quorvane_juce
        juce::juce_core juce::juce_events juce::juce_data_structures juce::juce_graphics
        juce::juce_gui_basics juce::juce_gui_extra juce::juce_audio_basics
        juce::juce_audio_processors juce::juce_audio_formats juce::juce_audio_devices
        juce::juce_audio_utils)
else()
    qv_add_juce_modules(quorvane_juce
        juce::juce_core juce::juce_events juce::juce_data_structures juce::juce_graphics)
endif()

# A library of the files in one folder that read or write the user's files but need no
# window: every tree builds it, so the sanitizer trees test and fuzz it. Further arguments
# name the libraries it links beside the core and the JUCE modules.
function(qv_add_file_library target folder)
    file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/*.cpp)
    if(NOT sources)
        return()
    endif()
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC quorvane_core quorvane_juce ${ARGN})
    qv_configure_target(${target})
    if(QV_BUILD_FUZZ)
        target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
    endif()
endfunction()

# banks/: the bank files, the bank-file manager, the librarian's state files and the settings
# store (the librarian's windows, librarian/, belong to the interface library); widgets/formats/:
# slide files and BMP images; plugin/files/: the state record and the preset files.
qv_add_file_library(quorvane_banks banks)
qv_add_file_library(quorvane_formats widgets/formats)
if(TARGET quorvane_banks)
    qv_add_file_library(quorvane_plugin_files plugin/files quorvane_banks)
endif()

if(QV_BUILD_UI)
    file(GLOB_RECURSE QV_UI_SOURCES CONFIGURE_DEPENDS
        ${PROJECT_SOURCE_DIR}/librarian/*.cpp
        ${PROJECT_SOURCE_DIR}/widgets/*.cpp
        ${PROJECT_SOURCE_DIR}/plugin/*.cpp)
    list(FILTER QV_UI_SOURCES EXCLUDE REGEX "/widgets/formats/|/plugin/files/")
    # The interface's images, drawn by scripts/make-images.py and compiled in as data.
    file(GLOB QV_IMAGE_FILES CONFIGURE_DEPENDS
        ${PROJECT_SOURCE_DIR}/widgets/images/*.png ${PROJECT_SOURCE_DIR}/widgets/images/*.svg)
    juce_add_binary_data(quorvane_images
        HEADER_NAME QuorvaneImages.h
        NAMESPACE QuorvaneImages
        SOURCES ${QV_IMAGE_FILES})
    set_target_properties(quorvane_images PROPERTIES POSITION_INDEPENDENT_CODE TRUE)
    # The plug-in factory belongs to each plug-in target, which knows its variant.
    list(FILTER QV_UI_SOURCES EXCLUDE REGEX "/plugin/QuorvanePluginFactory\\.cpp$")
    if(QV_UI_SOURCES)
        add_library(quorvane_ui STATIC ${QV_UI_SOURCES})
        target_include_directories(quorvane_ui PUBLIC ${PROJECT_SOURCE_DIR})
        target_link_libraries(quorvane_ui PUBLIC quorvane_core quorvane_juce quorvane_images)
        foreach(library quorvane_banks quorvane_formats quorvane_plugin_files)
            if(TARGET ${library})
                target_link_libraries(quorvane_ui PUBLIC ${library})
            endif()
        endforeach()
        qv_configure_target(quorvane_ui)
        # The about panel names the product's version (only its file sees it, so a new version
        # rebuilds one file).
        set_source_files_properties(${PROJECT_SOURCE_DIR}/plugin/window/QuorvaneHelpMenu.cpp
            PROPERTIES COMPILE_DEFINITIONS "QV_VERSION_STRING=\"${PROJECT_VERSION}\"")
    endif()
endif()

if(TARGET quorvane_ui)
    include(cmake/QuorvanePlugins.cmake)
endif()
