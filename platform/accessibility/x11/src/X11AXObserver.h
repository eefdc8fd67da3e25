#pragma once

#include "X11AccessibilityBackend.h"
#include "platform/accessibility/QueuedAXObserver.h"
