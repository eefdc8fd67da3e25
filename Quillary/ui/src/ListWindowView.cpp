#include "QuillaryUI/ListWindowView.h"

#include <QFrame>
#include <QVBoxLayout>

namespace quillary::ui {
namespace {

// Around the whole list, and around a message that stands alone.
constexpr int scenePadding = 20;
constexpr int defaultPadding = 16;
constexpr int outerSpacing = 16;
constexpr int rowSpacing = 4;
constexpr int emptyMessageMinimumWidth = 250;
constexpr int menuIconSide = 16;

}  // namespace

ListWindowView::ListWindowView(std::shared_ptr<ListWindowViewModel> vm,
                               std::shared_ptr<PermissionRequestViewModel> permission,
                               std::weak_ptr<ListRowCoordinator> coordinator, const Images& images,
                               std::function<void()> relaunch, QWidget* parent)
    : QWidget(parent),
      vm_(std::move(vm)),
      permission_(std::move(permission)),
      coordinator_(std::move(coordinator)),
      images_(images),
      relaunch_(std::move(relaunch)) {
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(outerSpacing);
    layout->setAlignment(Qt::AlignHCenter);

    menuButton_ = new QToolButton(this);
    menuButton_->setObjectName("appMenuButton");
    menuButton_->setPopupMode(QToolButton::InstantPopup);
    menuButton_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    menuButton_->setFocusPolicy(Qt::NoFocus);
    menu_ = new AppMenu(menuButton_);
    // The divider stays even at the top, where there are no favourites.
    menu_->setSeparatorsCollapsible(false);
    menuButton_->setMenu(menu_);
    // Built as it opens: the menu shows the groups of the state at that moment, and nothing of
    // it is replaced while it is open.
    connect(menu_, &QMenu::aboutToShow, this, [this] { fillMenu(); });
    layout->addWidget(menuButton_, 0, Qt::AlignHCenter);

    stateObservation_ = vm_->observeState([this] { rebuild(); });
    rebuild();
}

void ListWindowView::rebuild() {
    content_ = ListWindowContent::of(vm_->state());
    rows_.clear();
    dividers_ = 0;
    emptyLabel_ = nullptr;
    errorLabel_ = nullptr;
    permissionView_ = nullptr;
    if (body_) {
        // A row's own click may have led here: the old body goes once that has returned.
        layout()->removeWidget(body_);
        body_->hide();
        body_->deleteLater();
        body_ = nullptr;
    }

    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    switch (content_.kind) {
        case ListWindowContent::Kind::permissionRequest:
            layout->setContentsMargins(defaultPadding, defaultPadding, defaultPadding,
                                       defaultPadding);
            menuButton_->hide();
            permissionView_ = new PermissionRequestView(permission_, relaunch_, this);
            body_ = permissionView_;
            break;
        case ListWindowContent::Kind::errorText:
            layout->setContentsMargins(0, 0, 0, 0);
            menuButton_->hide();
            errorLabel_ = new QLabel(QString::fromStdString(content_.errorText), this);
            errorLabel_->setTextFormat(Qt::PlainText);
            body_ = errorLabel_;
            break;
        case ListWindowContent::Kind::windows:
            layout->setContentsMargins(scenePadding, scenePadding, scenePadding, scenePadding);
            menuButton_->setText(QString::fromStdString(content_.menuLabel));
            menuButton_->show();
            if (content_.emptyText) {
                emptyLabel_ = new QLabel(QString::fromStdString(*content_.emptyText), this);
                emptyLabel_->setTextFormat(Qt::PlainText);
                emptyLabel_->setAlignment(Qt::AlignCenter);
                emptyLabel_->setMinimumWidth(emptyMessageMinimumWidth);
                emptyLabel_->setContentsMargins(defaultPadding, defaultPadding, defaultPadding,
                                                defaultPadding);
                QFont callout = emptyLabel_->font();
                callout.setPointSizeF(callout.pointSizeF() * 0.9);
                emptyLabel_->setFont(callout);
                body_ = emptyLabel_;
            } else {
                body_ = makeRows();
            }
            break;
    }
    layout->addWidget(body_);
}

QWidget* ListWindowView::makeRows() {
    auto* list = new QWidget(this);
    auto* layout = new QVBoxLayout(list);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(rowSpacing);
    for (std::size_t i = 0; i < content_.windows.size(); ++i) {
        if (i > 0) {
            auto* divider = new QFrame(list);
            divider->setObjectName("divider");
            divider->setFrameShape(QFrame::HLine);
            divider->setFrameShadow(QFrame::Sunken);
            layout->addWidget(divider);
            ++dividers_;
        }
        auto* row = new ListRowView(content_.windows[i], coordinator_, list);
        layout->addWidget(row);
        rows_.append(row);
    }
    return list;
}

void ListWindowView::fillMenu() {
    // The submenus of the last opening are closed by now.
    for (QMenu* old : menu_->findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) delete old;
    menu_->clear();
    const auto* listed = std::get_if<ListWindowViewModel::Windows>(&vm_->state());
    if (!listed) return;
    const AppMenuContent entries = AppMenuContent::of(listed->apps, *vm_->appsMonitor());
    auto add = [this](const AppMenuEntry& entry) {
        auto* submenu = new QMenu(QString::fromStdString(entry.name), menu_);
        submenu->setIcon(QIcon(images_.pixmap(entry.icon, QSize(menuIconSide, menuIconSide))));
        const std::weak_ptr<ListWindowViewModel> weak = vm_;
        for (const AppMenuEntry::Choice& choice : entry.choices) {
            QAction* action = submenu->addAction(QString::fromStdString(choice.title));
            connect(action, &QAction::triggered, this,
                    [weak, application = entry.application, target = choice.target] {
                        if (auto vm = weak.lock()) chooseGrouping(*vm, *application, target);
                    });
        }
        QAction* select = menu_->addMenu(submenu);
        connect(select, &QAction::triggered, this, [weak, application = entry.application] {
            if (auto vm = weak.lock()) vm->selectApp(application);
        });
    };
    for (const AppMenuEntry& entry : entries.favorites) add(entry);
    menu_->addSeparator();
    for (const AppMenuEntry& entry : entries.tracked) add(entry);
}

}  // namespace quillary::ui
