#pragma once

#include <QApplication>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleFactory>

namespace quillary::ui {

// A style that changes a little of the application's: a proxy takes its base style for its
// own, so the base is another style of the application's kind.
class ApplicationStyleProxy : public QProxyStyle {
public:
    ApplicationStyleProxy() : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {}
};

// The one style of its kind for every widget that asks, made on first use; the application
// deletes it as it ends.
template <class Style>
QStyle* sharedStyle() {
    static QPointer<QStyle> style;
    if (!style) {
        style = new Style;
        style->setParent(qApp);
    }
    return style;
}

}  // namespace quillary::ui
