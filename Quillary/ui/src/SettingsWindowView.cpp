#include "QuillaryUI/SettingsWindowView.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

#include "Quillary/Preferences.h"
#include "QuillaryUI/LocalAppView.h"
#include "QuillaryUI/Spacing.h"
#include "QuillaryUI/Symbols.h"

namespace quillary::ui {
namespace {

constexpr int tabsMinimumWidth = 350;
constexpr int tabsMinimumHeight = 100;

// The picker's options: what each shows and stores.
struct Channel {
    const char* text;
    const char* stored;
};
constexpr Channel channels[] = {{"Official Release", "default"}, {"Beta", "staging"}};

QIcon symbolIcon(const char* name) {
    return QIcon(symbolPixmap(name, QSize(32, 32), QColor(0x55, 0x55, 0x55)));
}

// A label and a control side by side.
QWidget* labelledRow(const QString& text, QWidget* control, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(text, row));
    control->setParent(row);
    layout->addWidget(control);
    layout->addStretch();
    return row;
}

}  // namespace

ShortcutView::Configuration SettingsWindowView::shortcutConfiguration() {
    return ShortcutView::Configuration{
        .allowedModifierFlags = platform::ModifierFlag::shift | platform::ModifierFlag::control |
                                platform::ModifierFlag::option | platform::ModifierFlag::command,
        .requiredModifierFlags = 0,
        .allowsEmptyModifierFlags = false,
        .drawsASCIIEquivalentOfShortcut = true,
        .allowsEscapeToCancelRecording = true,
        .allowsDeleteToClearShortcutAndEndRecording = true,
        .pausesGlobalShortcutMonitorWhileRecording = true,
        .stringValueRespectsUserInterfaceLayoutDirection = false,
        .allowsModifierFlagsOnlyShortcut = true,
    };
}

SettingsWindowView::SettingsWindowView(std::shared_ptr<corvalo::DefaultsManager> defaults,
                                       std::shared_ptr<SettingsWindowViewModel> vm,
                                       std::shared_ptr<LoginLaunchController> loginLaunchController,
                                       std::weak_ptr<SettingsWindowCoordinator> coordinator,
                                       Services services, QWidget* parent)
    : QWidget(parent),
      defaults_(std::move(defaults)),
      vm_(std::move(vm)),
      loginLaunchController_(std::move(loginLaunchController)),
      coordinator_(std::move(coordinator)),
      services_(std::move(services)) {
    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    tabs_ = new QTabWidget(this);
    tabs_->setMinimumSize(tabsMinimumWidth, tabsMinimumHeight);
    tabs_->addTab(makeGeneralTab(), symbolIcon("gear"), tr("General"));
    tabs_->addTab(makeUpdatesTab(), symbolIcon("star.fill"), tr("Updates"));
    layout->addWidget(tabs_);

    defaults_->objectWillChange().connect([this] { refresh(); }).store(observations_);
    vm_->observeShortcut([this] { shortcutView_->updateControl(); }).store(observations_);
    loginLaunchController_->observeIsThinking([this] { refresh(); }).store(observations_);
    refresh();
}

QWidget* SettingsWindowView::makeGeneralTab() {
    auto* tab = new QWidget;
    auto* stack = new QVBoxLayout(tab);
    stack->setSpacing(stackSpacing);
    stack->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    shortcutView_ = new ShortcutView(
        platform::Binding<bool>([this] { return isRecording_; },
                                [this](bool recording) { isRecording_ = recording; }),
        platform::Binding<std::optional<platform::Shortcut>>(
            [this] { return vm_->shortcut(); },
            [this](std::optional<platform::Shortcut> shortcut) {
                vm_->setShortcut(std::move(shortcut));
            }),
        shortcutConfiguration(), services_.pauseShortcutMonitor);
    shortcutView_->control()->setKeyEventMonitors(services_.keyEventMonitors);
    shortcutView_->control()->setKeyboardLayout(services_.keyboardLayout);
    stack->addWidget(labelledRow(tr("Activation Shortcut"), shortcutView_, tab));

    launchAtLogin_ = new QCheckBox;
    connect(launchAtLogin_, &QCheckBox::clicked, this,
            [this](bool checked) { loginLaunchController_->setIsEnabled(checked); });
    stack->addWidget(labelledRow(tr("Launch at Login"), launchAtLogin_, tab));

    hiddenDisclosure_ = new QToolButton(tab);
    hiddenDisclosure_->setText(tr("Hidden Apps"));
    hiddenDisclosure_->setCheckable(true);
    hiddenDisclosure_->setChecked(false);
    hiddenDisclosure_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    hiddenDisclosure_->setArrowType(Qt::RightArrow);
    hiddenDisclosure_->setAutoRaise(true);
    stack->addWidget(hiddenDisclosure_);

    hiddenBox_ = new QGroupBox(tab);
    auto* boxLayout = new QVBoxLayout(hiddenBox_);
    hiddenList_ = new QWidget(hiddenBox_);
    auto* listLayout = new QVBoxLayout(hiddenList_);
    listLayout->setContentsMargins(0, 0, 0, 0);
    boxLayout->addWidget(hiddenList_);
    hiddenBox_->setVisible(false);
    stack->addWidget(hiddenBox_);
    connect(hiddenDisclosure_, &QToolButton::toggled, this, [this](bool expanded) {
        hiddenDisclosure_->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
        hiddenBox_->setVisible(expanded);
    });
    return tab;
}

QWidget* SettingsWindowView::makeUpdatesTab() {
    auto* tab = new QWidget;
    auto* stack = new QVBoxLayout(tab);
    stack->setSpacing(stackSpacing);
    stack->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    automaticChecks_ = new QCheckBox(tr("Automatically Check for Updates"), tab);
    connect(automaticChecks_, &QCheckBox::clicked, this,
            [this](bool checked) { vm_->setAutomaticallyChecksForUpdates(checked); });
    stack->addWidget(automaticChecks_);

    releaseChannel_ = new QComboBox;
    for (const Channel& channel : channels) {
        releaseChannel_->addItem(tr(channel.text), QString::fromLatin1(channel.stored));
    }
    connect(releaseChannel_, &QComboBox::activated, this, [this](int index) {
        const QString stored = releaseChannel_->itemData(index).toString();
        defaults_->setValue(stored.toStdString(), preferences::releaseChannel());
    });
    stack->addWidget(labelledRow(tr("Release Channel"), releaseChannel_, tab));

    checkNow_ = new QPushButton(tr("Check Now"), tab);
    connect(checkNow_, &QPushButton::clicked, this, [this] {
        if (auto coordinator = coordinator_.lock()) coordinator->checkForUpdates();
    });
    stack->addWidget(checkNow_, 0, Qt::AlignLeft);
    return tab;
}

void SettingsWindowView::refresh() {
    shortcutView_->updateControl();

    launchAtLogin_->setEnabled(!loginLaunchController_->isThinking());
    launchAtLogin_->setChecked(loginLaunchController_->isEnabled());

    automaticChecks_->setChecked(vm_->automaticallyChecksForUpdates());

    const std::string channel = defaults_->getValue(preferences::releaseChannel());
    // A stored text that is no option shows no option.
    releaseChannel_->setCurrentIndex(
        releaseChannel_->findData(QString::fromStdString(channel)));

    refreshHiddenApps();
}

void SettingsWindowView::refreshHiddenApps() {
    const preferences::BundleIdentifiers hidden = defaults_->getValue(preferences::hiddenApps());
    std::vector<std::string> identifiers(hidden.begin(), hidden.end());
    std::sort(identifiers.begin(), identifiers.end());

    std::vector<std::pair<std::string, platform::Bundle>> rows;
    for (const std::string& identifier : identifiers) {
        // An application that cannot be found or read is left out; it stays hidden.
        std::optional<std::filesystem::path> location =
            services_.bundles->applicationURL(identifier);
        if (!location) continue;
        std::optional<platform::Bundle> bundle = services_.bundles->bundle(*location);
        if (!bundle) continue;
        rows.emplace_back(identifier, std::move(*bundle));
    }
    std::vector<std::string> listed;
    for (const auto& row : rows) listed.push_back(row.first);
    if (listed == hiddenRows_) return;
    hiddenRows_ = std::move(listed);

    // A click on "Unhide" may have led here: the old rows go once it has returned.
    for (QWidget* old : hiddenList_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        old->hide();
        old->deleteLater();
    }
    for (const auto& [identifier, bundle] : rows) {
        auto* row = new QWidget(hiddenList_);
        row->setObjectName(QString::fromStdString(identifier));
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new LocalAppView(bundle, *services_.bundles, *services_.images, row));
        layout->addStretch();
        auto* unhide = new QPushButton(tr("Unhide"), row);
        unhide->setObjectName("unhide");
        connect(unhide, &QPushButton::clicked, this, [this, identifier] {
            if (auto coordinator = coordinator_.lock()) coordinator->unhideApp(identifier);
        });
        layout->addWidget(unhide);
        hiddenList_->layout()->addWidget(row);
    }
}

QPushButton* SettingsWindowView::unhideButton(const std::string& bundleIdentifier) const {
    for (QWidget* row : hiddenList_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (row->isHidden()) continue;  // going
        if (row->objectName().toStdString() == bundleIdentifier) {
            return row->findChild<QPushButton*>("unhide");
        }
    }
    return nullptr;
}

}  // namespace quillary::ui
