#pragma once
// The scripted prompt moved beside the prompt itself; tests of the main window keep this name.
#include "WindowServices/tests/TestPrompt.h"
