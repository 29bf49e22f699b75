// The VST 2.4 binary interface as Debian's fst-dev declares it, with four opcodes that fst
// leaves as placeholders (values far past any real opcode) given the values hosts use: the
// plug-in answers the tail-size and bypass requests, asks the host to refresh its display and
// tells it when its initial delay changed.
// The placeholders are renamed before fst's header is read, so the real names stay free.
#pragma once

#define audioMasterUpdateDisplay qvFstPlaceholderUpdateDisplay
#define audioMasterIOChanged qvFstPlaceholderIOChanged
#define effSetBypass qvFstPlaceholderSetBypass
#define effGetTailSize qvFstPlaceholderGetTailSize
#include <pluginterfaces/fst/aeffectx.h>
#undef audioMasterUpdateDisplay
#undef audioMasterIOChanged
#undef effSetBypass
#undef effGetTailSize

constexpr t_fstHostOpcode audioMasterIOChanged = static_cast<t_fstHostOpcode>(13);
constexpr t_fstHostOpcode audioMasterUpdateDisplay = static_cast<t_fstHostOpcode>(42);
constexpr t_fstPluginOpcode effSetBypass = static_cast<t_fstPluginOpcode>(44);
constexpr t_fstPluginOpcode effGetTailSize = static_cast<t_fstPluginOpcode>(52);
