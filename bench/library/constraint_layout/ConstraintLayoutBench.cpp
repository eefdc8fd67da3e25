// Pinning 100, 400 and 1600 views to the edges of one container with CorvaloUI's edge
// constraints (made, activated, then laid out), against Qt's own grid layout given the same
// views in one cell with the same margins, and against placing each view by hand, measured in
// the same run on Qt's offscreen platform.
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
#include <vector>

#include "CorvaloUI/LayoutConstraint.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRounds = 5;
const QRect kPinned(8, 8, 784, 584);

// A shown container of 800 × 600 with `count` child views, made before the clock starts.
struct Views {
    explicit Views(int count) {
        container.resize(800, 600);
        for (int i = 0; i < count; ++i) children.push_back(new QWidget(&container));
        container.show();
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

double millisecondsOf(int count, const std::function<void(Views&)>& place) {
    Views views(count);
    const auto start = Clock::now();
    place(views);
    const double milliseconds =
        std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    views.check();
    return milliseconds;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void byConstraints(Views& views) {
    for (QWidget* child : views.children) {
        corvalo::activate(corvalo::constrain(&views.container, child,
                                             corvalo::DirectionalEdgeInsets::eight,
                                             corvalo::directions::none));
    }
    // What the event loop does next: the layout the activations asked for.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

void byGrid(Views& views) {
    auto* grid = new QGridLayout(&views.container);
    grid->setContentsMargins(8, 8, 8, 8);
    for (QWidget* child : views.children) grid->addWidget(child, 0, 0);
    grid->activate();
}

void byHand(Views& views) {
    for (QWidget* child : views.children) child->setGeometry(kPinned);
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
            std::vector<double> constraints, grid, hand;
            for (int round = 0; round < kRounds; ++round) {
                constraints.push_back(millisecondsOf(count, byConstraints));
                grid.push_back(millisecondsOf(count, byGrid));
                hand.push_back(millisecondsOf(count, byHand));
            }
            std::printf("  %4d views: constraints %8.2f ms, QGridLayout %7.2f ms (ratio %.2f), "
                        "by hand %6.2f ms%s\n",
                        count, median(constraints), median(grid),
                        median(constraints) / median(grid), median(hand),
                        count == 1600 ? "  (target: constraints < 50 ms)" : "");
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "constraint layout bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
