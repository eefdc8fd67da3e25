#pragma once

#include <QWidget>

namespace quillary::ui {

// The list panel's top-level widget: a window the window manager leaves alone, which never
// takes the focus.
//
// Where the focus follows the pointer, a window that unmaps under the pointer hands the
// window below an entering of the pointer, and the window manager gives that window the
// focus: the panel closing after a click on a row would take the focus from the window the
// click chose. So the panel unmaps while the pointer is held by this application for the
// moment, and the hold ends on the window below: that window sees the pointer taken by a
// grab, which window managers do not take for the user's pointing, and nothing as the
// hold ends. The pointer is not moved and the keyboard is not touched; where a button is
// held, or a menu of ours holds the pointer, the panel simply unmaps.
class ListPanelWidget final : public QWidget {
public:
    ListPanelWidget();

    void setVisible(bool visible) override;
};

}  // namespace quillary::ui
