#pragma once

// The GUI test helpers live in tests/support, shared by every GUI test folder.
#include "tests/support/GuiTestSupport.h"
