#include "QuillaryUI/PermissionRequestView.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "QuillaryUI/Symbols.h"

namespace quillary::ui {
namespace {

QLabel* headline(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    font.setItalic(true);
    label->setFont(font);
    return label;
}

}  // namespace

// Green with a check while the permission is granted, red with a cross otherwise.
class PermissionRequestView::Seal final : public QWidget {
public:
    explicit Seal(QWidget* parent) : QWidget(parent) {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    bool granted = false;

    std::string symbol() const { return granted ? "checkmark.seal.fill" : "xmark.seal.fill"; }
    QColor color() const { return granted ? QColor(0x28, 0xC8, 0x40) : QColor(0xFF, 0x3B, 0x30); }
    QSize sizeHint() const override { return {20, 20}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        paintSymbol(painter, QRectF(rect()), symbol(), color());
    }
};

PermissionRequestView::PermissionRequestView(
    std::shared_ptr<PermissionRequestViewModel> viewModel, std::function<void()> relaunch,
    QWidget* parent)
    : QWidget(parent), viewModel_(std::move(viewModel)) {
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(8);
    layout->setAlignment(Qt::AlignHCenter);
    layout->addWidget(headline(tr("Step 1"), this), 0, Qt::AlignHCenter);
    // What stands for the permission here is a window manager that speaks EWMH; the check
    // goes on by itself while there is none.
    explanation_ = new QLabel(this);
    explanation_->setTextFormat(Qt::PlainText);
    explanation_->setAlignment(Qt::AlignHCenter);
    layout->addWidget(explanation_, 0, Qt::AlignHCenter);

    // There is nothing to grant: the button looks for the window manager now, and the
    // explanation says what it found.
    auto* request = new QHBoxLayout;
    seal_ = new Seal(this);
    permissionButton_ = new QPushButton(tr("Check for Window Manager"), this);
    request->addWidget(seal_, 0, Qt::AlignVCenter);
    request->addWidget(permissionButton_, 0, Qt::AlignVCenter);
    layout->addLayout(request);
    layout->setAlignment(request, Qt::AlignHCenter);

    layout->addWidget(headline(tr("Step 2"), this), 0, Qt::AlignHCenter);
    relaunchButton_ = new QPushButton(tr("Relaunch App"), this);
    layout->addWidget(relaunchButton_, 0, Qt::AlignHCenter);

    connect(permissionButton_, &QPushButton::clicked, this,
            [model = viewModel_] { model->requestPermission(); });
    connect(relaunchButton_, &QPushButton::clicked, this,
            [relaunch = std::move(relaunch)] { relaunch(); });
    observations_ = viewModel_->observe([this] { showState(); });
    showState();
}

std::string PermissionRequestView::sealSymbol() const { return seal_->symbol(); }

void PermissionRequestView::showState() {
    seal_->granted = viewModel_->hasAccessibilityPermissions();
    seal_->update();
    // Once the button was pressed in this run, what the last check found.
    if (!viewModel_->isPolling()) {
        explanation_->setText(tr("Quillary needs an EWMH window manager (such as openbox) to "
                                 "properly function.\nThis page turns green when one runs."));
    } else if (seal_->granted) {
        explanation_->setText(tr("An EWMH window manager runs: Quillary can list and act on "
                                 "windows."));
    } else {
        explanation_->setText(
            tr("No EWMH window manager runs on this display. Quillary looks for one that\n"
               "names itself in _NET_SUPPORTING_WM_CHECK, such as openbox;\nthis page turns "
               "green when one runs."));
    }
    relaunchButton_->setEnabled(viewModel_->needsRelaunch() &&
                                viewModel_->hasAccessibilityPermissions());
}

}  // namespace quillary::ui
