#pragma once

#include <QWidget>
#include <functional>

namespace quillary::ui {

// Runs `action` once the toolkit has handed its widgets all the input the window system sent
// to this process's windows before now, or never when `window` goes first.
//
// For what is heard elsewhere than through the toolkit: the keys observed on the desktop come
// on an X connection of their own, and input of the same moment that goes through the toolkit
// (the wheel over a panel) may not have reached its widgets yet. Acted on at once, such a key
// would overtake the input that came before it.
//
// On X11, a mark sent through the toolkit's connection to `window` comes back behind that
// input; where the toolkit has no X connection (offscreen), the action runs at once. Main
// thread only.
void afterWindowInputSoFar(QWidget& window, std::function<void()> action);

}  // namespace quillary::ui
