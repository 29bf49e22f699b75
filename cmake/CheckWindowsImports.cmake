# Fails unless the Windows module FILE imports Windows system DLLs only, so that it loads on
# a machine without MinGW's runtime (libstdc++, libgcc, winpthread) or any other library of
# ours beside it, and exports each name in EXPORTS (a list).
# Run as: cmake -DOBJDUMP=... -DFILE=... -DEXPORTS=... -P CheckWindowsImports.cmake

cmake_minimum_required(VERSION 3.22)

set(system_dlls
    advapi32 bcrypt comctl32 comdlg32 crypt32 d2d1 d3d11 dwmapi dwrite dxgi gdi32 imm32
    kernel32 msvcrt ole32 oleaut32 opengl32 rpcrt4 setupapi shell32 shlwapi user32 uxtheme
    version winmm wininet winspool.drv ws2_32 wsock32)

execute_process(COMMAND ${OBJDUMP} -p ${FILE} OUTPUT_VARIABLE dump RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "${OBJDUMP} could not read ${FILE}")
endif()
string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
if(NOT imports)
    message(FATAL_ERROR "${FILE} shows no import table")
endif()
set(foreign "")
foreach(line ${imports})
    string(REGEX REPLACE "DLL Name: " "" dll "${line}")
    string(STRIP "${dll}" dll)
    string(TOLOWER "${dll}" name)
    string(REGEX REPLACE "\\.dll$" "" name "${name}")
    message(STATUS "imports ${dll}")
    if(NOT name IN_LIST system_dlls AND NOT name MATCHES "^api-ms-win-")
        list(APPEND foreign ${dll})
    endif()
endforeach()
if(foreign)
    message(FATAL_ERROR "${FILE} imports DLLs that are not part of Windows: ${foreign}")
endif()

# The export name table lists one "[ordinal] name" per line.
string(FIND "${dump}" "[Ordinal/Name Pointer] Table" start)
if(start LESS 0)
    set(dump "")
else()
    string(SUBSTRING "${dump}" ${start} -1 dump)
endif()
string(REGEX MATCHALL "\\[ *[0-9]+\\] [A-Za-z_][A-Za-z0-9_@]*" entries "${dump}")
set(exported "")
foreach(entry ${entries})
    string(REGEX REPLACE "^\\[ *[0-9]+\\] " "" name "${entry}")
    list(APPEND exported ${name})
endforeach()
message(STATUS "exports ${exported}")
string(REPLACE "," ";" EXPORTS "${EXPORTS}")
foreach(name ${EXPORTS})
    if(NOT name IN_LIST exported)
        message(FATAL_ERROR "${FILE} does not export ${name}")
    endif()
endforeach()
