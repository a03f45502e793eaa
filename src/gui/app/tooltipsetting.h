#pragma once

// The tool-tip switch lives in common/ so that every folder may use it; this name still works.
#include "common/tooltipsetting.h"
