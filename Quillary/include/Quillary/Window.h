#pragma once

// The application's own windows are the package's window interfaces; the views implement them
// with CorvaloUI's QtWindow, and tests use the fakes in Quillary/fake.
#include "Corvalo/Window.h"

namespace quillary {

using corvalo::Window;
using corvalo::WindowController;
using corvalo::WindowDelegate;

}  // namespace quillary
