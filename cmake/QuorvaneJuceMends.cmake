# Our mends to JUCE's module sources: each cmake/juce-mends/*.patch is a unified diff against
# JUCE 7.0.5's modules (paths from the modules folder, a/ and b/ prefixes, LF line ends), with
# the fault it mends told above the diff.
#
# At configure time every module a patch touches is copied under the build tree, the files
# the patches name get LF line ends (JUCE ships CRLF), the patches are applied, and JUCE's
# targets are pointed at the copies: the module libraries (quorvane_juce) and the plug-in
# wrappers compile the mended sources, and every file compiled after this reads a mended
# module's headers from the copy too, whose folder comes first in the include path. A header
# must be read from one place only: clang tells two copies of a header by their paths, not
# their contents, and meets every definition in it twice. A patch that no longer applies
# stops the configuration with the reason.

file(GLOB qv_juce_mends CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/juce-mends/*.patch)
list(SORT qv_juce_mends)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${qv_juce_mends})

# The modules and files each patch touches, from its "+++ b/<module>/<path>" lines.
set(qv_mended_modules "")
set(qv_mended_files "")
set(qv_mends_text "")
foreach(mend IN LISTS qv_juce_mends)
    file(STRINGS ${mend} targets REGEX "^\\+\\+\\+ b/")
    file(READ ${mend} text)
    string(APPEND qv_mends_text "${text}")
    foreach(line IN LISTS targets)
        string(REGEX REPLACE "^\\+\\+\\+ b/([^\t ]+).*$" "\\1" path "${line}")
        string(REGEX REPLACE "/.*$" "" module "${path}")
        list(APPEND qv_mended_modules ${module})
        list(APPEND qv_mended_files ${path})
    endforeach()
endforeach()
list(REMOVE_DUPLICATES qv_mended_modules)
list(REMOVE_DUPLICATES qv_mended_files)

set(QV_JUCE_MENDED_DIR ${PROJECT_BINARY_DIR}/juce-mended)
string(SHA256 qv_mends_stamp "${JUCE_MODULES_DIR};${qv_mends_text}")
set(qv_stamp_file ${QV_JUCE_MENDED_DIR}/stamp.txt)
set(qv_old_stamp "")
if(EXISTS ${qv_stamp_file})
    file(READ ${qv_stamp_file} qv_old_stamp)
endif()

if(NOT qv_old_stamp STREQUAL qv_mends_stamp)
    file(REMOVE_RECURSE ${QV_JUCE_MENDED_DIR})
    file(MAKE_DIRECTORY ${QV_JUCE_MENDED_DIR})
    foreach(module IN LISTS qv_mended_modules)
        file(COPY ${JUCE_MODULES_DIR}/${module} DESTINATION ${QV_JUCE_MENDED_DIR})
    endforeach()
    foreach(path IN LISTS qv_mended_files)
        file(READ ${QV_JUCE_MENDED_DIR}/${path} text)
        string(REPLACE "\r\n" "\n" text "${text}")
        file(WRITE ${QV_JUCE_MENDED_DIR}/${path} "${text}")
    endforeach()
    find_program(QV_PATCH patch REQUIRED)
    foreach(mend IN LISTS qv_juce_mends)
        execute_process(
            COMMAND ${QV_PATCH} --batch --forward --no-backup-if-mismatch -p1 -i ${mend}
            WORKING_DIRECTORY ${QV_JUCE_MENDED_DIR}
            RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
        if(NOT result EQUAL 0)
            message(FATAL_ERROR "${mend} does not apply to JUCE in ${JUCE_MODULES_DIR}:\n${output}")
        endif()
    endforeach()
    file(WRITE ${qv_stamp_file} "${qv_mends_stamp}")
endif()

# JUCE's interface targets name their sources by full path: those of a mended module move to
# its copy.
get_property(qv_juce_targets GLOBAL PROPERTY _juce_module_names)
foreach(format VST VST3 LV2 Standalone Unity AU AUv3 AAX utils)
    list(APPEND qv_juce_targets juce_audio_plugin_client_${format})
endforeach()
foreach(target IN LISTS qv_juce_targets)
    if(NOT TARGET ${target})
        continue()
    endif()
    get_target_property(sources ${target} INTERFACE_SOURCES)
    if(NOT sources)
        continue()
    endif()
    set(moved "")
    foreach(source IN LISTS sources)
        foreach(module IN LISTS qv_mended_modules)
            string(REPLACE "${JUCE_MODULES_DIR}/${module}/" "${QV_JUCE_MENDED_DIR}/${module}/"
                source "${source}")
        endforeach()
        list(APPEND moved "${source}")
    endforeach()
    set_property(TARGET ${target} PROPERTY INTERFACE_SOURCES "${moved}")
endforeach()

if(qv_mended_modules)
    include_directories(BEFORE ${QV_JUCE_MENDED_DIR})
endif()
