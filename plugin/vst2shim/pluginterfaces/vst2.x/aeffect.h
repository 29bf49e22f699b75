// Both VST 2.4 headers read the same declarations.
#pragma once
#include "aeffectx.h"
