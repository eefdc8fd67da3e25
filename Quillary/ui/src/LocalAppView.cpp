/*
 * Builds a horizontal row showing an application bundle's icon, when one can be loaded, beside its
 * display name, which comes from the bundle's name, then its identifier, then its file name.
 */
#include "QuillaryUI/LocalAppView.h"

#include <QHBoxLayout>

#include "Quillary/AppInfo.h"

namespace quillary::ui {

// For example, a bundle with neither a name nor an identifier whose last path component is
// "Viewer.app" yields "Viewer", since stem drops the last extension.
std::string LocalAppView::appName(const platform::Bundle& bundle) {
    if (std::optional<std::string> name = bundleName(bundle)) return *name;
    if (bundle.bundleIdentifier) return *bundle.bundleIdentifier;
    return std::filesystem::path(lastPathComponent(bundle.url)).stem().string();
}

LocalAppView::LocalAppView(const platform::Bundle& bundle, const platform::Bundles& bundles,
                           const Images& images, QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (std::optional<platform::Image> image = bundles.iconForFile(bundle.url)) {
        const QPixmap pixmap = images.pixmap(*image, QSize(iconSide, iconSide));
        // A pixmap that fails to render adds no icon label, so the name then stands alone in the
        // row.
        if (!pixmap.isNull()) {
            icon_ = new QLabel(this);
            icon_->setPixmap(pixmap);
            layout->addWidget(icon_, 0, Qt::AlignVCenter);
        }
    }
    // Shown as it is: a name is never a rich text.
    name_ = new QLabel(QString::fromStdString(appName(bundle)), this);
    name_->setTextFormat(Qt::PlainText);
    layout->addWidget(name_, 0, Qt::AlignVCenter);
}

}  // namespace quillary::ui
