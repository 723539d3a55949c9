#pragma once
// For tests that drive the real Qt widgets: lets Qt and the program's threads run until a
// condition holds, as a person waits for a window to appear.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <functional>

namespace razazo {

// True once `done` holds; false when it still does not after `ms` milliseconds.
inline bool WaitFor(const std::function<bool()>& done, int ms = 5000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(2);
  }
  return true;
}

}  // namespace razazo
