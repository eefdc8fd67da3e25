#pragma once

#include "platform/accessibility/QueuedAXObserver.h"
#include "platform/accessibility/fake/FakeAccessibility.h"
