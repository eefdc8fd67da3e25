#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "Handwell/Application.h"
#include "Handwell/Desktop.h"
#include "Handwell/Observer.h"
#include "Handwell/UIElement.h"
#include "platform/desktop/fake/FakeDesktop.h"

namespace handwell::testing {

// A fake desktop with the layer's view of it.
class DesktopTest : public ::testing::Test {
protected:
    platform::FakeDesktop fake;
    Desktop desktop{fake.accessibility, fake.workspace};

    std::shared_ptr<UIElement> wrap(const platform::AXElementRef& ref) const {
        return std::make_shared<UIElement>(ref, fake.workspace);
    }
    std::shared_ptr<Application::Window> window(const platform::AXElementRef& ref) const {
        return std::make_shared<Application::Window>(ref, fake.workspace);
    }
};

}  // namespace handwell::testing
