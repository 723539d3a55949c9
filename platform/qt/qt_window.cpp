/*
 * Looks up drawn widgets and the still-open model window, and applies the model's visibility to
 * widgets.
 */
#include "platform/qt/qt_window.h"

namespace razazo {

QWidget* QtWindow::Widget(int control) const {
  auto it = widgets.find(control);
  return it == widgets.end() ? nullptr : it->second.data();
}

Window* ModelOf(const QtWindow& drawn) {
  Window* w = WindowSystem::Get().FindWindow(drawn.id);
  return w && !w->closed() ? w : nullptr;
}

void ShowVisibility(const Window& window, const QtWindow& drawn) {
  for (auto& [n, wid] : drawn.widgets) {
    // Skips destroyed widgets and numbers the model does not have.
    if (!wid || n <= 0 || !window.HasControl(n)) continue;
    wid->setVisible(window.IsVisible(n));
  }
}

}  // namespace razazo
