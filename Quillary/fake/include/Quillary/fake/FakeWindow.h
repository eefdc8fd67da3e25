#pragma once

#include <memory>
#include <string>
#include <utility>

#include "Quillary/Window.h"

namespace quillary {

// A window that keeps what it is told and reports its closing to its delegate, like a real
// one: only when it was shown.
class FakeWindow final : public Window {
public:
    explicit FakeWindow(std::string title = "Window", platform::CGRect frame = {{0, 0}, {200, 100}})
        : title_(std::move(title)), frame_(frame) {}

    int closeCount = 0;       // closes that hid the window
    int orderFrontCount = 0;  // makeKeyAndOrderFront calls

    std::string title() const override { return title_; }
    platform::CGRect frame() const override { return frame_; }
    void setFrameOrigin(platform::CGPoint origin) override { frame_.origin = origin; }
    void keepWithin(std::optional<platform::CGRect> area) override { keptWithin = area; }
    // The last area given to keep within.
    std::optional<platform::CGRect> keptWithin;
    double alphaValue() const override { return alpha_; }
    void setAlphaValue(double alpha) override { alpha_ = alpha; }
    bool isVisible() const override { return visible_; }
    void makeKeyAndOrderFront() override {
        ++orderFrontCount;
        visible_ = true;
    }
    void close() override {
        if (!visible_) return;
        if (auto delegate = delegate_.lock()) delegate->windowWillClose(this);
        visible_ = false;
        ++closeCount;
    }
    void setDelegate(std::weak_ptr<WindowDelegate> delegate) override {
        delegate_ = std::move(delegate);
    }

    std::shared_ptr<WindowDelegate> delegate() const { return delegate_.lock(); }
    void setFrame(platform::CGRect frame) { frame_ = frame; }
    // The content takes another size, keeping the origin; a shown window tells its delegate
    // of a change.
    void resize(platform::CGSize size) {
        const bool changed = size.width != frame_.size.width || size.height != frame_.size.height;
        frame_.size = size;
        if (!changed || !visible_) return;
        if (auto delegate = delegate_.lock()) delegate->windowDidResize(this);
    }
    void setVisible(bool visible) { visible_ = visible; }

private:
    std::string title_;
    platform::CGRect frame_;
    double alpha_ = 1.0;
    bool visible_ = false;
    std::weak_ptr<WindowDelegate> delegate_;
};

// A controller of one fake window (or of none).
class FakeWindowController final : public WindowController {
public:
    explicit FakeWindowController(std::shared_ptr<FakeWindow> window = nullptr)
        : window_(std::move(window)) {}

    int showCount = 0;

    std::shared_ptr<Window> window() const override { return window_; }
    void showWindow() override {
        ++showCount;
        if (window_) window_->makeKeyAndOrderFront();
    }
    void close() override {
        if (window_) window_->close();
    }

    const std::shared_ptr<FakeWindow>& fakeWindow() const { return window_; }

private:
    std::shared_ptr<FakeWindow> window_;
};

}  // namespace quillary
