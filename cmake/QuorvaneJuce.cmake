# The JUCE side of the build: the JUCE modules compiled once into static libraries, the
# bank library (files, no windows) and the interface library (windows, widgets, plug-in).
#
# The JUCE-free core never links any of this. The sanitizer trees build only the bank
# library (its parsers read user files) on top of the non-graphical modules; the windows and
# the plug-ins are built once, in the release tree.

find_package(JUCE 7.0.5 CONFIG REQUIRED)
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
    JUCE_MODAL_LOOPS_PERMITTED=1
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

# banks/: the bank files, the bank-file manager, the librarian's state files and the settings
# store; banks/librarian/ (the windows) belongs to the interface library.
file(GLOB QV_BANK_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/banks/*.cpp)
if(QV_BANK_SOURCES)
    add_library(quorvane_banks STATIC ${QV_BANK_SOURCES})
    target_include_directories(quorvane_banks PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(quorvane_banks PUBLIC quorvane_core quorvane_juce)
    qv_configure_target(quorvane_banks)
    if(QV_BUILD_FUZZ)
        target_compile_options(quorvane_banks PRIVATE -fsanitize=fuzzer-no-link)
    endif()
endif()

# widgets/formats/: the interface's file formats (slide files, BMP images). They read the
# user's files but need no window, so every tree builds them and the sanitizer trees test and
# fuzz them.
file(GLOB QV_FORMAT_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/widgets/formats/*.cpp)
if(QV_FORMAT_SOURCES)
    add_library(quorvane_formats STATIC ${QV_FORMAT_SOURCES})
    target_include_directories(quorvane_formats PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(quorvane_formats PUBLIC quorvane_core quorvane_juce)
    qv_configure_target(quorvane_formats)
    if(QV_BUILD_FUZZ)
        target_compile_options(quorvane_formats PRIVATE -fsanitize=fuzzer-no-link)
    endif()
endif()

# plugin/files/: the plug-in's state record and preset files. Hosts and users hand them over
# and no window is needed, so every tree builds them and the sanitizer trees test and fuzz them.
file(GLOB QV_PLUGIN_FILE_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/plugin/files/*.cpp)
if(QV_PLUGIN_FILE_SOURCES AND TARGET quorvane_banks)
    add_library(quorvane_plugin_files STATIC ${QV_PLUGIN_FILE_SOURCES})
    target_include_directories(quorvane_plugin_files PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(quorvane_plugin_files PUBLIC quorvane_core quorvane_juce quorvane_banks)
    qv_configure_target(quorvane_plugin_files)
    if(QV_BUILD_FUZZ)
        target_compile_options(quorvane_plugin_files PRIVATE -fsanitize=fuzzer-no-link)
    endif()
endif()

if(QV_BUILD_UI)
    file(GLOB_RECURSE QV_UI_SOURCES CONFIGURE_DEPENDS
        ${PROJECT_SOURCE_DIR}/banks/librarian/*.cpp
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
    endif()
endif()

if(TARGET quorvane_ui)
    include(cmake/QuorvanePlugins.cmake)
endif()
