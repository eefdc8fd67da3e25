// Pinning 100, 400 and 1600 views to the edges of one container with CorvaloUI's edge
// constraints (made, activated, then laid out), against Qt's own grid layout given the same
// views in one cell with the same margins, and against placing each view by hand, measured in
// the same run on Qt's offscreen platform. The same once 10 000 other views were placed in the
// container the same way and deleted (as a list's rows come and go), and 50 resizes of the
// container with 1600 views in it, before and after such a churn: what is gone must cost
// nothing.
#include <stdlib.h>

#include <QApplication>
#include <QGridLayout>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "CorvaloUI/LayoutConstraint.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRounds = 5;
constexpr int kChurn = 10000;
constexpr int kResizes = 50;
const QRect kPinned(8, 8, 784, 584);

// A way of placing a container's children: it places them, and whether it follows the
// container's resizes by itself (else it places them again after each).
struct Method {
    std::function<void(QWidget& container, const std::vector<QWidget*>& children)> place;
    bool followsResizes;
};

// A shown container of 800 × 600 with `count` child views, made before the clock starts, after
// `churn` other views were placed in it by the same method and deleted.
struct Views {
    Views(int count, int churn, const Method& method) {
        container.resize(800, 600);
        // All made before the container shows, which shows them with it.
        std::vector<QWidget*> gone;
        for (int i = 0; i < churn; ++i) gone.push_back(new QWidget(&container));
        for (int i = 0; i < count; ++i) children.push_back(new QWidget(&container));
        container.show();
        if (churn > 0) method.place(container, gone);
        QApplication::processEvents();
        for (QWidget* view : gone) delete view;
        QApplication::processEvents();
    }
    void check() const {
        for (const QWidget* child : children) {
            if (child->geometry() != kPinned) throw std::runtime_error("a view is misplaced");
        }
    }
    QWidget container;
    std::vector<QWidget*> children;
};

template <class Body>
double millisecondsOf(Body&& body) {
    const auto start = Clock::now();
    body();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Placing `count` views.
double placing(int count, int churn, const Method& method) {
    Views views(count, churn, method);
    const double milliseconds =
        millisecondsOf([&] { method.place(views.container, views.children); });
    views.check();
    return milliseconds;
}

// Resizing the container with `count` views placed in it.
double resizing(int count, int churn, const Method& method) {
    Views views(count, churn, method);
    method.place(views.container, views.children);
    const double milliseconds = millisecondsOf([&] {
        for (int i = 0; i < kResizes; ++i) {
            views.container.resize(i % 2 == 0 ? QSize(780, 590) : QSize(800, 600));
            if (!method.followsResizes) method.place(views.container, views.children);
            // What the event loop does next: the layouts the resizes asked for.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        }
    });
    views.check();
    return milliseconds;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void byConstraints(QWidget& container, const std::vector<QWidget*>& children) {
    for (QWidget* child : children) {
        corvalo::activate(corvalo::constrain(&container, child,
                                             corvalo::DirectionalEdgeInsets::eight,
                                             corvalo::directions::none));
    }
    // What the event loop does next: the layout the activations asked for.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

void byGrid(QWidget& container, const std::vector<QWidget*>& children) {
    auto* grid = qobject_cast<QGridLayout*>(container.layout());
    if (!grid) {
        grid = new QGridLayout(&container);
        grid->setContentsMargins(8, 8, 8, 8);
    }
    for (QWidget* child : children) grid->addWidget(child, 0, 0);
    grid->activate();
}

void byHand(QWidget&, const std::vector<QWidget*>& children) {
    for (QWidget* child : children) child->setGeometry(kPinned);
}

struct Figures {
    double constraints, grid, hand;
};

Figures figures(const std::function<double(const Method&)>& measure) {
    const Method constraints{byConstraints, true}, grid{byGrid, true}, hand{byHand, false};
    std::vector<double> c, g, h;
    for (int round = 0; round < kRounds; ++round) {
        c.push_back(measure(constraints));
        g.push_back(measure(grid));
        h.push_back(measure(hand));
    }
    return {median(c), median(g), median(h)};
}

void print(const char* what, const Figures& f, const char* note = "") {
    std::printf("  %-46s constraints %8.2f ms, QGridLayout %7.2f ms (ratio %.2f), by hand %6.2f ms%s\n",
                what, f.constraints, f.grid, f.constraints / f.grid, f.hand, note);
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The offscreen platform's remarks on what it cannot do are no figures.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type == QtCriticalMsg || type == QtFatalMsg) {
            std::fprintf(stderr, "%s\n", qPrintable(message));
        }
    });
    QApplication application(argc, argv);
    std::printf("constraint layout, views pinned to one container's edges, median of %d\n",
                kRounds);
    try {
        for (int count : {100, 400, 1600}) {
            const std::string what = std::to_string(count) + " views";
            print(what.c_str(), figures([&](const Method& m) { return placing(count, 0, m); }),
                  count == 1600 ? "  (target: constraints < 50 ms)" : "");
        }
        const std::string churned = "1600 views after " + std::to_string(kChurn) + " deleted";
        print(churned.c_str(), figures([](const Method& m) { return placing(1600, kChurn, m); }));
        const std::string resizes = std::to_string(kResizes) + " resizes with 1600 views";
        print(resizes.c_str(), figures([](const Method& m) { return resizing(1600, 0, m); }));
        const std::string churnedResizes = resizes + " after " + std::to_string(kChurn) + " deleted";
        print(churnedResizes.c_str(),
              figures([](const Method& m) { return resizing(1600, kChurn, m); }));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "constraint layout bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
