#pragma once

#include <memory>
#include <mutex>

#include "Handwell/UIElement.h"
#include "platform/accessibility/Accessibility.h"
#include "platform/desktop/Workspace.h"

namespace handwell {

// The desktop the layer works on: its accessibility interface and its workspace, plus the
// one system-wide element shared by everything on this desktop. The program makes one for
// the real desktop; tests make one per fake.
class Desktop {
public:
    Desktop(std::shared_ptr<platform::Accessibility> accessibility,
            std::shared_ptr<const platform::Workspace> workspace);
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    const std::shared_ptr<platform::Accessibility>& accessibility() const { return accessibility_; }
    const std::shared_ptr<const platform::Workspace>& workspace() const { return workspace_; }

    // Made on first use, exactly once even when first used from several threads at once.
    const std::shared_ptr<SystemWideElement>& systemWideElement() const;

private:
    std::shared_ptr<platform::Accessibility> accessibility_;
    std::shared_ptr<const platform::Workspace> workspace_;
    mutable std::once_flag systemWideOnce_;
    mutable std::shared_ptr<SystemWideElement> systemWide_;
};

}  // namespace handwell
