// Forced ahead of every file that compiles against JUCE in the 32-bit MinGW tree
// (cmake/toolchain-win32.cmake names it, cmake/QuorvaneJuce.cmake passes it on with the JUCE
// modules).
//
// JUCE 7.0.5 replaces MinGW's __uuidof on 32-bit MinGW with a template of its own that knows
// only the interfaces JUCE declares: GCC refuses the declarations JUCE makes in its nested
// accessibility namespace and MinGW's IID_PPV_ARGS, which passes an expression rather than a
// type, and every Windows interface JUCE did not declare (the file dialogs, DirectWrite, the
// accessibility providers) would get the null interface id at run time. MinGW-w64's own
// __uuidof serves 32-bit code exactly as it serves 64-bit code, and JUCE declares each of its
// interfaces for it too, so the 32-bit tree takes the 64-bit tree's path.
//
// JUCE picks its path by JUCE_32BIT alone, so the word-size macro is withdrawn once JUCE's
// platform header has set it. In the modules this build compiles nothing else reads it: the
// CPUID helper tests it together with __pic__, which Windows code never defines, and FLAC is
// off (JUCE_USE_FLAC=0). JUCE_64BIT stays undefined, as it is on 32-bit MinGW anyway.
#pragma once

#if defined(__cplusplus) && defined(__MINGW32__) && !defined(__MINGW64__)
#include <juce_core/system/juce_TargetPlatform.h>
#undef JUCE_32BIT
#endif
