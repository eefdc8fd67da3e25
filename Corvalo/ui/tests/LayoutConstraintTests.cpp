/*
 * Tests for constrain, activate and LayoutConstraint, which pin a child widget's edges to a
 * container or any ancestor. Each test builds a fresh Fixture, makes constraints that start
 * inactive, activates them, and then lets posted layout requests run through settleLayout before
 * it checks geometry. Edge lists follow the order top, leading, bottom, trailing throughout. The
 * tests also cover priorities that compete on one edge, right-to-left layout, refused activations,
 * and a widget that is reparented while it is constrained.
 */
#include "CorvaloUI/LayoutConstraint.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <stdexcept>

namespace {

using namespace corvalo;

// What the event loop does on its next turn: the layouts asked for.
void settleLayout() { QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest); }

// A container inside a shown window: a window's own resizes reach it only through the event
// loop, a child's at once.
struct Fixture {
    // The reference is bound to a widget that window owns, so window must stay declared before
    // container: members are built in declaration order.
    Fixture() : container(*new QWidget(&window)) {
        container.resize(200, 100);
        // Left 10, top 5, right 20, bottom 15, so the safe area spans x 10 to 180 and y 5 to 85.
        container.setContentsMargins(10, 5, 20, 15);  // the safe area
        child = new QWidget(&container);
        child->resize(30, 20);
        window.show();
    }
    QWidget window;
    QWidget& container;
    QWidget* child;
};

// The expected rectangles assume the eight preset is 8 on every side. For example, "all, safe
// area" gives x 10+8 = 18, y 5+8 = 13, width 200−10−20−16 = 154 and height 100−5−15−16 = 64.
TEST(LayoutConstraintTest, PinsTheChildByTheSelectedEdges) {
    struct Case {
        const char* name;
        DirectionalToggles edges;
        DirectionalToggles safe;
        QRect expected;
        std::size_t count;
    };
    // The top edge alone is measured from the container's bounds, which gives y 8; the bottom
    // still ends at 100−15−8 = 77, hence a height of 69.
    const DirectionalToggles allButTopSafe{directions::skip, directions::create, directions::create,
                                           directions::create};
    for (const Case& c : {
             // Edges that are not selected keep the child's own position and size. "bottom only"
             // puts y at 77−20 = 57, and "trailing only" puts x at 200−20−8−30 = 142.
             Case{"all, safe area", directions::all, directions::all, QRect(18, 13, 154, 64), 4},
             Case{"all, bounds", directions::all, directions::none, QRect(8, 8, 184, 84), 4},
             Case{"top from bounds", directions::all, allButTopSafe, QRect(18, 8, 154, 69), 4},
             Case{"horizontal", directions::horizontal, directions::all, QRect(18, 0, 154, 20), 2},
             Case{"bottom only", directions::bottom, directions::all, QRect(0, 57, 30, 20), 1},
             Case{"trailing only", directions::trailing, directions::all, QRect(142, 0, 30, 20), 1},
         }) {
        Fixture f;
        LayoutConstraints made = constrain(&f.container, f.child, DirectionalEdgeInsets::eight,
                                           c.safe, priorities::required, c.edges);
        ASSERT_EQ(made.size(), c.count) << c.name;
        // constrain hands back constraints that are not yet active, so activate must be called
        // before any geometry changes.
        EXPECT_FALSE(made.front()->isActive()) << c.name;
        activate(made);
        settleLayout();
        EXPECT_EQ(f.child->geometry(), c.expected) << c.name;
    }
}

TEST(LayoutConstraintTest, ConstraintsComeInEdgeOrderWithTheirInsetsAndPriorities) {
    Fixture f;
    LayoutConstraints made = constrain(&f.container, f.child, {10, 1, 20, 2}, directions::all,
                                       priorities::defaultLow, directions::all);
    ASSERT_EQ(made.size(), 4u);
    const LayoutEdge order[] = {LayoutEdge::top, LayoutEdge::leading, LayoutEdge::bottom,
                                LayoutEdge::trailing};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(made[i]->firstAnchor().edge, order[i]);
        // 250 is the value that priorities::defaultLow must carry.
        EXPECT_EQ(made[i]->priority(), 250.0f);
    }
    EXPECT_EQ(made[0]->firstAnchor().widget, f.child);  // the child first for top and leading
    EXPECT_EQ(made[0]->constant(), 10);
    // The bottom constraint reads container minus child, so its inset of 20 stays positive rather
    // than −20.
    EXPECT_EQ(made[2]->firstAnchor().widget, &f.container);  // the container first for bottom
    EXPECT_EQ(made[2]->constant(), 20);

    Fixture none;
    EXPECT_TRUE(translatesAutoresizingMaskIntoConstraints(none.child));
    // Even with no edges selected, constrain turns off the child's autoresizing-mask translation.
    EXPECT_TRUE(constrain(&none.container, none.child, DirectionalEdgeInsets::zero, directions::all,
                          priorities::required, directions::none)
                    .empty());
    EXPECT_FALSE(translatesAutoresizingMaskIntoConstraints(none.child));

    auto fromAxes = DirectionalMeasurement<double>::fromAxes(4, 12);
    // The first argument goes to leading and trailing, the second to top and bottom.
    EXPECT_EQ(fromAxes, (DirectionalMeasurement<double>{12, 4, 12, 4}));
}

TEST(LayoutConstraintTest, FollowsResizesAndTheLayoutDirection) {
    Fixture f;
    activate(constrain(&f.container, f.child, {0, 4, 0, 0}, directions::none, priorities::required,
                       directions::leading));
    settleLayout();
    EXPECT_EQ(f.child->geometry(), QRect(4, 0, 30, 20));
    f.container.setLayoutDirection(Qt::RightToLeft);
    // Here the container's own resizes and its direction changes reach the child without
    // settleLayout, unlike the window's. Right to left, the child sits at 200−4−30 = 166.
    EXPECT_EQ(f.child->geometry(), QRect(166, 0, 30, 20));  // leading is the right side
    f.container.resize(300, 100);
    EXPECT_EQ(f.child->geometry(), QRect(266, 0, 30, 20));

    Fixture g;
    activate(constrain(&g.container, g.child, DirectionalEdgeInsets::zero, directions::none,
                       priorities::required, directions::all));
    settleLayout();
    g.container.resize(120, 60);
    EXPECT_EQ(g.child->geometry(), QRect(0, 0, 120, 60));
}

// Low pins top at 30 and high pins it at 10. Raising low to 1000, then dropping it to 1, flips the
// winner each time, with no resize needed to trigger the change.
TEST(LayoutConstraintTest, TheHigherPriorityWinsOnOneEdgeAsSoonAsItChanges) {
    Fixture f;
    LayoutConstraints low = constrain(&f.container, f.child, {30, 0, 0, 0}, directions::none,
                                      priorities::defaultLow, directions::top);
    LayoutConstraints high = constrain(&f.container, f.child, {10, 0, 0, 0}, directions::none,
                                       priorities::defaultHigh, directions::top);
    activate(low);
    activate(high);
    settleLayout();
    EXPECT_EQ(f.child->y(), 10);
    withPriority(low[0], 1000);  // no resize follows
    settleLayout();
    EXPECT_EQ(f.child->y(), 30);
    withPriority(low[0], 1);
    settleLayout();
    EXPECT_EQ(f.child->y(), 10);
    high[0]->setActive(false);
    settleLayout();
    // With the high constraint inactive, the low one is left alone on the edge.
    EXPECT_EQ(f.child->y(), 30);
}

TEST(LayoutConstraintTest, AWidgetIsPlacedAgainstAnyOfItsAncestors) {
    // outer > middle (at 20, 10) > child: the child is pinned to outer's edges.
    QWidget outer;
    outer.resize(200, 100);
    auto* middle = new QWidget(&outer);
    middle->setGeometry(20, 10, 150, 80);
    auto* child = new QWidget(middle);
    outer.show();
    activate(constrain(&outer, child, {5, 6, 7, 8}, directions::none, priorities::required,
                       directions::all));
    settleLayout();
    // In outer's coordinates the child is at x 6 and y 5, with right 200−8 = 192 and bottom 100−7
    // = 93. Subtracting middle's offset of (20, 10) gives (−14, −5).
    EXPECT_EQ(child->geometry(), QRect(-14, -5, 186, 88));  // in middle's coordinates
    outer.resize(300, 100);
    settleLayout();
    EXPECT_EQ(child->geometry(), QRect(-14, -5, 286, 88));
    middle->move(0, 0);
    settleLayout();
    // Moving middle alone re-places the child, so the constraint follows the chain of parents and
    // not only outer.
    EXPECT_EQ(child->geometry(), QRect(6, 5, 286, 88));
}

TEST(LayoutConstraintTest, ActivatingBetweenUnrelatedWidgetsIsRefused) {
    Fixture f;
    QWidget loose;  // not yet in the container
    LayoutConstraints early = constrain(&f.container, &loose, DirectionalEdgeInsets::eight,
                                        directions::none, priorities::required, directions::top);
    // A failed activation leaves the constraint inactive, so the same object can be activated
    // later.
    EXPECT_THROW(activate(early), std::logic_error);
    EXPECT_FALSE(early[0]->isActive());

    QWidget* sibling = new QWidget(&f.container);
    // Siblings share a parent, but neither is an ancestor of the other, so activation is refused.
    auto between = std::make_shared<LayoutConstraint>(LayoutAnchor{f.child, LayoutEdge::top},
                                                      LayoutAnchor{sibling, LayoutEdge::bottom}, 0);
    EXPECT_THROW(between->setActive(true), std::logic_error);
    EXPECT_FALSE(between->isActive());

    // Once inside, the same constraint activates and places.
    loose.setParent(&f.container);
    activate(early);
    settleLayout();
    EXPECT_TRUE(early[0]->isActive());
    EXPECT_EQ(loose.y(), 8);
    // The stack widget leaves the container again before the end of the test.
    loose.setParent(nullptr);
}

TEST(LayoutConstraintTest, ActivatingBetweenEdgesOfDifferentAxesIsRefused) {
    Fixture f;
    f.child->move(3, 4);
    const std::pair<LayoutEdge, LayoutEdge> mixed[] = {
        {LayoutEdge::leading, LayoutEdge::bottom}, {LayoutEdge::leading, LayoutEdge::top},
        {LayoutEdge::trailing, LayoutEdge::top},   {LayoutEdge::trailing, LayoutEdge::bottom},
        {LayoutEdge::top, LayoutEdge::leading},    {LayoutEdge::bottom, LayoutEdge::trailing},
    };
    for (const auto& [own, theirs] : mixed) {
        // leading == container.bottom - 20, and the like, either way round.
        for (const bool childFirst : {true, false}) {
            const LayoutAnchor child{f.child, childFirst ? own : theirs};
            // The third field is set on the container's anchor only.
            const LayoutAnchor container{&f.container, childFirst ? theirs : own, true};
            auto constraint = childFirst
                                  ? std::make_shared<LayoutConstraint>(child, container, -20)
                                  : std::make_shared<LayoutConstraint>(container, child, -20);
            const char* const names[] = {"top", "leading", "bottom", "trailing"};
            // The indexes into names follow the values of LayoutEdge: top, leading, bottom,
            // trailing.
            EXPECT_THROW(constraint->setActive(true), std::logic_error)
                << names[static_cast<int>(own)] << " to " << names[static_cast<int>(theirs)]
                << (childFirst ? ", child first" : ", container first");
            EXPECT_FALSE(constraint->isActive());
        }
    }
    settleLayout();
    // None of the refused constraints moved the child away from the spot where the test placed it.
    EXPECT_EQ(f.child->geometry(), QRect(3, 4, 30, 20));
}

TEST(LayoutConstraintTest, ADeactivatedConstraintNoLongerPlacesAWidgetThatMovedAwayAndBack) {
    Fixture f;
    QWidget elsewhere;
    LayoutConstraints made = constrain(&f.container, f.child, {40, 0, 0, 0}, directions::none,
                                       priorities::required, directions::top);
    activate(made);
    settleLayout();
    EXPECT_EQ(f.child->y(), 40);

    f.child->setParent(&elsewhere);
    // The constraint is deactivated while the child has a different parent.
    made[0]->setActive(false);
    f.child->setParent(&f.container);
    f.child->move(0, 3);
    f.container.resize(220, 120);
    settleLayout();
    EXPECT_FALSE(made[0]->isActive());
    // After the child returns, the inactive constraint must not react to the container's resize.
    EXPECT_EQ(f.child->y(), 3);

    // An active one places it again once it is back.
    activate(made);
    settleLayout();
    EXPECT_EQ(f.child->y(), 40);
    f.child->setParent(&elsewhere);
    // A round trip away and back while the constraint is active keeps it working, so the move to y
    // 3 is undone at the next settle.
    f.child->setParent(&f.container);
    f.child->move(0, 3);
    settleLayout();
    EXPECT_EQ(f.child->y(), 40);
}

}  // namespace
