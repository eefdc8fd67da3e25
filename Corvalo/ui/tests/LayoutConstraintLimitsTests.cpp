// The edge-constraint layout at its limits: containers squeezed to nothing and grown back, views
// that come and go by the thousand, constants beyond what a widget's geometry holds.
#include "CorvaloUI/LayoutConstraint.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

using namespace corvalo;

// Delivers every pending layout request at once, so constraints are applied before the next check.
void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest); }

// Toggles run top, leading, bottom, trailing, as the clamping test's topLeading and bottomTrailing
// show.
const DirectionalToggles kTopAndBottom{directions::create, directions::skip, directions::create,
                                       directions::skip};

// Two opposite edges set the length: 200 - 8 - 8 = 184. Squeezed to 10, the length would be 10 -
// 16 = -6, so it is held at 0 with the start still at 8; grown back, it is 184 again. The
// untouched axis keeps the child's own size and position.
TEST(LayoutConstraintLimitsTest, ALengthNoConstraintGivesSurvivesASqueeze) {
    struct Case {
        const char* name;
        DirectionalToggles edges;
        QSize squeezed;
        QRect whenSqueezed;
        QRect whenGrown;
    };
    // A child of 120 × 184 in a container of 200 × 200, pinned 8 inside by two opposite edges.
    for (const Case& c : {
             Case{"top and bottom", kTopAndBottom, {200, 10}, {0, 8, 120, 0}, {0, 8, 120, 184}},
             Case{"leading and trailing", directions::horizontal, {10, 200}, {8, 0, 0, 184},
                  {8, 0, 184, 184}},
             Case{"all four, squeezed both ways", directions::all, {5, 5}, {8, 8, 0, 0},
                  {8, 8, 184, 184}},
         }) {
        QWidget container;
        container.resize(200, 200);
        auto* child = new QWidget(&container);
        child->resize(120, 184);
        container.show();
        activate(constrain(&container, child, DirectionalEdgeInsets::eight, directions::none,
                           priorities::required, c.edges));
        settle();
        container.resize(c.squeezed);
        settle();
        EXPECT_EQ(child->geometry(), c.whenSqueezed) << c.name;
        container.resize(200, 200);
        settle();
        EXPECT_EQ(child->geometry(), c.whenGrown) << c.name;
        // And once more: nothing is lost on the way.
        container.resize(c.squeezed);
        container.resize(200, 200);
        settle();
        EXPECT_EQ(child->geometry(), c.whenGrown) << c.name;
    }
}

// A label never resized gets its size hint's width on the unconstrained axis; one resized to 0 × 0
// keeps a width of 0, and both get 300 - 16 = 184 across.
TEST(LayoutConstraintLimitsTest, OnlyAViewThatNeverHadASizeTakesItsHint) {
    QWidget container;
    container.resize(300, 200);
    container.show();
    auto* label = new QLabel("A label of some width", &container);  // never sized
    auto* sized = new QLabel("Sized", &container);
    sized->resize(0, 0);  // sized, to nothing
    const QSize hint = label->sizeHint();
    activate(constrain(&container, label, DirectionalEdgeInsets::eight, directions::none,
                       priorities::required, kTopAndBottom));
    activate(constrain(&container, sized, DirectionalEdgeInsets::eight, directions::none,
                       priorities::required, kTopAndBottom));
    settle();
    EXPECT_EQ(label->geometry(), QRect(0, 8, hint.width(), 184));
    EXPECT_EQ(sized->geometry(), QRect(0, 8, 0, 184));
}

TEST(LayoutConstraintLimitsTest, ConstraintsOfDestroyedViewsAreDeactivatedAndReleased) {
    QWidget container;
    container.resize(400, 300);
    container.show();
    auto* survivor = new QWidget(&container);
    activate(constrain(&container, survivor, DirectionalEdgeInsets::eight, directions::none));

    // Rows that come and go as a list's do, twice over: what the container holds of them is
    // counted through references to their constraints, which nothing else keeps.
    constexpr int kRows = 10000;
    for (int round = 0; round < 2; ++round) {
        std::vector<QWidget*> rows;
        std::vector<std::weak_ptr<LayoutConstraint>> made;
        LayoutConstraints keptByCaller;
        for (int i = 0; i < kRows; ++i) {
            auto* row = new QWidget(&container);
            LayoutConstraints constraints = constrain(&container, row, {double(i), 0, 0, 0},
                                                      directions::none, priorities::required,
                                                      directions::all);
            activate(constraints);
            for (const auto& constraint : constraints) made.push_back(constraint);
            // Keeps the first constraint of every thousandth row: 10 per round, which must be the
            // only ones still alive once the rows are deleted, all of them inactive.
            if (i % 1000 == 0) keptByCaller.push_back(constraints.front());
            rows.push_back(row);
        }
        settle();
        // Row 5: top inset 5, so 300 - 5 = 295 high, and 400 wide from x 0.
        ASSERT_EQ(rows[5]->geometry(), QRect(0, 5, 400, 295));
        for (QWidget* row : rows) delete row;

        std::size_t held = 0;
        for (const auto& constraint : made) held += constraint.expired() ? 0 : 1;
        EXPECT_EQ(held, keptByCaller.size()) << round;
        for (const auto& constraint : keptByCaller) EXPECT_FALSE(constraint->isActive()) << round;
    }

    // The container still places the view that stayed.
    container.resize(500, 300);
    settle();
    // Inset 8 on all sides of 500 × 300 gives 484 × 284 at 8, 8.
    EXPECT_EQ(survivor->geometry(), QRect(8, 8, 484, 284));

    // A view's constraints go with the container too, wherever the view is then.
    auto* outer = new QWidget;
    auto* view = new QWidget(outer);
    LayoutConstraints pinned = constrain(outer, view, DirectionalEdgeInsets::eight);
    activate(pinned);
    ASSERT_TRUE(pinned[0]->isActive());
    // The view leaves the container first, so only the container's deletion can deactivate the
    // constraints.
    view->setParent(nullptr);
    delete outer;
    for (const auto& constraint : pinned) EXPECT_FALSE(constraint->isActive());
    delete view;
}

// The insets go top, leading, bottom, trailing. Positions clamp to ±QWIDGETSIZE_MAX and lengths to
// between 0 and it, with infinities clamped like any huge value; for example, a bottom inset of
// 3e9 alone places the child at -QWIDGETSIZE_MAX, while its own 30 × 20 size is kept.
TEST(LayoutConstraintLimitsTest, PositionsAndLengthsAreClampedToWhatAWidgetHolds) {
    constexpr double kHuge = 3e9;
    constexpr int kMost = QWIDGETSIZE_MAX;
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        DirectionalEdgeInsets inset;
        DirectionalToggles edges;
        QRect expected;
    };
    const DirectionalToggles topLeading{directions::create, directions::create, directions::skip,
                                        directions::skip};
    const DirectionalToggles bottomTrailing{directions::skip, directions::skip, directions::create,
                                            directions::create};
    for (const Case& c : {
             Case{"far along", {kHuge, kHuge, 0, 0}, topLeading, {kMost, kMost, 30, 20}},
             Case{"far back", {-kHuge, -kHuge, 0, 0}, topLeading, {-kMost, -kMost, 30, 20}},
             Case{"infinitely far", {infinity, -infinity, 0, 0}, topLeading, {-kMost, kMost, 30, 20}},
             Case{"from the far end", {0, 0, kHuge, kHuge}, bottomTrailing,
                  {-kMost, -kMost, 30, 20}},
             Case{"longer than any widget", {0, 0, -kHuge, -kHuge}, directions::all,
                  {0, 0, kMost, kMost}},
             Case{"ends before it starts", {kHuge, kHuge, kHuge, kHuge}, directions::all,
                  {kMost, kMost, 0, 0}},
         }) {
        QWidget container;
        container.resize(200, 100);
        auto* child = new QWidget(&container);
        child->resize(30, 20);
        container.show();
        activate(constrain(&container, child, c.inset, directions::none, priorities::required,
                           c.edges));
        settle();
        EXPECT_EQ(child->geometry(), c.expected) << c.name;
    }
}

}  // namespace
