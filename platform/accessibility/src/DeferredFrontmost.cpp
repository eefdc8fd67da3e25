#include "platform/accessibility/DeferredFrontmost.h"

#include <utility>

namespace platform {

DeferredFrontmost::DeferredFrontmost(std::function<void()> atTurnEnd)
    : source_(std::make_shared<RunLoopSource>(std::move(atTurnEnd))) {
    std::shared_ptr<RunLoop> loop = RunLoop::current();
    loop->addSource(source_);
    loop_ = loop;
}

DeferredFrontmost::~DeferredFrontmost() {
    if (auto loop = loop_.lock()) loop->removeSource(source_);
}

void DeferredFrontmost::defer(pid_t application) {
    waiting_ = application;
    source_->signal();
}

std::optional<pid_t> DeferredFrontmost::take() { return std::exchange(waiting_, std::nullopt); }

bool DeferredFrontmost::takeOver(pid_t application) {
    if (waiting_ != application) return false;
    waiting_.reset();
    return true;
}

}  // namespace platform
