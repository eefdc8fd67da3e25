/*
 * Tests that finishing a coordinator tears its subtree down depth first, cleans up, and tells its
 * parent exactly once, and that a window delegate turns a user's close into one such finish.
 * RecordingCoordinator appends each hook call to the fixture's shared log. CoordinatorTest builds
 * trees under root by adding each new coordinator to its parent's childCoordinators. The fixture's
 * finish spawns the coordinator's finish on mainQueue and runs the queue until idle, so the whole
 * log is written when it returns.
 */
#include <gtest/gtest.h>

#include "Fixture.h"
#include "Quillary/Coordinator.h"
#include "Quillary/fake/FakeWindow.h"
#include "platform/tasks/Spawn.h"

namespace quillary {
namespace {

using Lines = std::vector<std::string>;

// A coordinator that records its steps and closes its window when torn down.
class RecordingCoordinator final : public CoordinatorProtocol {
public:
    // Each coordinator gets its own fake window controller, whose window carries the coordinator's
    // name; that name is what the delegate's "windowWillClose" trace prints.
    RecordingCoordinator(std::string name, std::shared_ptr<CoordinatorProtocol> parent, Lines& log)
        : name_(std::move(name)),
          parent_(std::move(parent)),
          controller_(std::make_shared<FakeWindowController>(std::make_shared<FakeWindow>(name_))),
          log_(log) {}

    std::shared_ptr<CoordinatorProtocol> parentCoordinator() const override { return parent_; }
    std::shared_ptr<WindowController> rootController() const override { return controller_; }
    const std::shared_ptr<FakeWindow>& window() const { return controller_->fakeWindow(); }

    // The log entry comes before the close, so with a delegate attached, the close that teardown
    // causes happens while the coordinator is already finishing.
    platform::Task<void> tearDown() override {
        log_.push_back(name_ + " tearDown");
        controller_->close();
        co_return;
    }
    void cleanUp() override { log_.push_back(name_ + " cleanUp"); }
    // The cast holds only because every coordinator made in these tests is a RecordingCoordinator.
    // The log entry precedes the base behaviour, which the tests expect to remove the child from
    // childCoordinators.
    platform::Task<void> childDidFinish(std::shared_ptr<CoordinatorProtocol> child) override {
        log_.push_back(name_ + " childDidFinish " +
                       static_cast<RecordingCoordinator&>(*child).name_);
        platform::Task<void> dropped = CoordinatorProtocol::childDidFinish(std::move(child));
        co_await std::move(dropped);
    }

private:
    std::string name_;
    std::shared_ptr<CoordinatorProtocol> parent_;
    std::shared_ptr<FakeWindowController> controller_;
    // A reference to the fixture's one log, so entries from every coordinator form a single
    // ordered sequence.
    Lines& log_;
};

class CoordinatorTest : public testing::ServicesTest {
protected:
    // With a null parent the coordinator stays detached. Otherwise parent and child hold each
    // other strongly, through childCoordinators and parent_.
    std::shared_ptr<RecordingCoordinator> make(
        const std::string& name, const std::shared_ptr<RecordingCoordinator>& parent) {
        auto coordinator = std::make_shared<RecordingCoordinator>(name, parent, log);
        if (parent) parent->childCoordinators.push_back(coordinator);
        return coordinator;
    }

    void TearDown() override {
        // Children hold their parent until it drops them.
        root->childCoordinators.clear();
        // Root's children are released before the base teardown runs the run loop.
        ServicesTest::TearDown();
    }

    Lines log;
    // Initialized after log, because members initialize in declaration order and make binds the
    // new coordinator to log.
    std::shared_ptr<RecordingCoordinator> root = make("root", nullptr);
};

// Each coordinator tears down before its children finish, and cleans up only after they are
// dropped. For example, first's tearDown precedes grandchild's steps, and "first cleanUp" follows
// "first childDidFinish grandchild". second starts only after first has completely finished.
TEST_F(CoordinatorTest, FinishingGoesDepthFirstThenTellsTheParentOnce) {
    auto first = make("first", root);
    auto grandchild = make("grandchild", first);
    auto second = make("second", root);
    auto other = make("other", nullptr);

    finish(first);
    finish(second);
    EXPECT_EQ(
        log, (Lines{"first tearDown", "grandchild tearDown", "grandchild cleanUp",
                    "first childDidFinish grandchild", "first cleanUp", "root childDidFinish first",
                    "second tearDown", "second cleanUp", "root childDidFinish second"}));
    EXPECT_TRUE(root->childCoordinators.empty());
    EXPECT_TRUE(first->childCoordinators.empty());

    // Dropping what is not (or no longer) a child changes nothing.
    root->childCoordinators.push_back(other);
    // first is no longer in root's list, which now holds only other, so the size stays 1.
    platform::spawn(root->childDidFinish(first), {.executor = &mainQueue});
    mainQueue.runUntilIdle();
    EXPECT_EQ(root->childCoordinators.size(), 1u);
}

TEST_F(CoordinatorTest, FinishingTwiceIsHarmless) {
    auto child = make("child", root);
    finish(child);
    // The second finish adds nothing to the log.
    finish(child);
    EXPECT_EQ(log, (Lines{"child tearDown", "child cleanUp", "root childDidFinish child"}));
}

TEST_F(CoordinatorTest, ClosingTheWindowFinishesItsCoordinatorOnceAfterTheClose) {
    auto child = make("Settings", root);
    // The delegate is attached before the window is shown, so the user's close reaches it.
    attachWindowDelegate(true, child, mainQueue);
    child->window()->makeKeyAndOrderFront();

    // The user closes the window: the trace at once, the finish later; closing it again while
    // tearing down reports nothing more, so no second finish is posted.
    Lines lines = testing::printedLines([&] { child->window()->close(); });
    EXPECT_EQ(lines, Lines{"[Activation] windowWillClose: Settings"});
    EXPECT_TRUE(log.empty());
    lines = testing::printedLines([&] { mainQueue.runUntilIdle(); });
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(log,
              (Lines{"Settings tearDown", "Settings cleanUp", "root childDidFinish Settings"}));
    EXPECT_EQ(child->window()->closeCount, 1);
    // An empty queue shows that no second finish was posted by the close inside tearDown.
    EXPECT_EQ(mainQueue.pendingCount(), 0u);
}

TEST_F(CoordinatorTest, FinishingWithTheWindowOpenPostsNoSecondFinish) {
    auto child = make("About", root);
    attachWindowDelegate(true, child, mainQueue);
    child->window()->makeKeyAndOrderFront();

    // The close inside tearDown still prints its trace, but because the finish is already under
    // way, nothing is queued.
    Lines lines = testing::printedLines([&] { finish(child); });
    EXPECT_EQ(lines, Lines{"[Activation] windowWillClose: About"});
    EXPECT_EQ(log, (Lines{"About tearDown", "About cleanUp", "root childDidFinish About"}));
    EXPECT_EQ(mainQueue.pendingCount(), 0u);
}

TEST_F(CoordinatorTest, CloseNoticesWithoutAWindowOrWithoutACoordinator) {
    auto child = make("child", root);
    attachWindowDelegate(true, child, mainQueue);
    auto delegate = child->windowDelegate;

    Lines lines = testing::printedLines([&] {
        // A nil window still finishes the coordinator, because the delegate reaches it through its
        // own link rather than through the window.
        delegate->windowWillClose(nullptr);
        mainQueue.runUntilIdle();
    });
    EXPECT_EQ(lines, Lines{"[Activation] windowWillClose: <nil>"});
    EXPECT_EQ(log.back(), "root childDidFinish child");

    // Once the coordinator is gone, a close only traces.
    log.clear();
    // root already dropped child, so this releases the last strong reference; the delegate's weak
    // parent then expires.
    child.reset();
    lines = testing::printedLines([&] {
        delegate->windowWillClose(nullptr);
        mainQueue.runUntilIdle();
    });
    EXPECT_EQ(lines, Lines{"[Activation] windowWillClose: <nil>"});
    EXPECT_TRUE(log.empty());
}

TEST_F(CoordinatorTest, AttachingAWindowDelegate) {
    auto child = make("child", root);
    attachWindowDelegate(true, child, mainQueue);
    auto delegate = child->windowDelegate;
    ASSERT_TRUE(delegate);
    // The delegate holds its coordinator weakly, hence lock().
    EXPECT_EQ(delegate->parent.lock(), child);
    EXPECT_EQ(child->window()->delegate(), delegate);

    // Attaching again keeps the same delegate; passing false removes it.
    attachWindowDelegate(true, child, mainQueue);
    EXPECT_EQ(child->windowDelegate, delegate);
    attachWindowDelegate(false, child, mainQueue);
    EXPECT_FALSE(child->windowDelegate);
}

}  // namespace
}  // namespace quillary
