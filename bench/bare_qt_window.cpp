// The yardstick for the start-up benchmark: the least a Qt program with an MDI frame, a menu and
// a status bar does to show its main window and end. With RAZAZO_BENCH_QUIT=1 it closes itself
// as soon as the window has been drawn once, as the program's frame is before it closes under the
// same variable (closing straight after show() would end before anything is on screen).
#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QMdiArea>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>
#include <cstdlib>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QMainWindow frame;
  frame.setWindowTitle(QStringLiteral("Razazo - Kalkulation"));
  auto* area = new QMdiArea(&frame);
  frame.setCentralWidget(area);
  QMenu* menu = frame.menuBar()->addMenu(QStringLiteral("ENDE"));
  menu->addAction(QStringLiteral("ENDE"), &frame, &QWidget::close);
  frame.statusBar()->showMessage(QString());
  frame.resize(800, 600);
  frame.show();
  const char* quit = std::getenv("RAZAZO_BENCH_QUIT");
  struct CloseWhenDrawn : QObject {
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (event->type() == QEvent::Paint) {
        watched->removeEventFilter(this);
        QTimer::singleShot(0, static_cast<QWidget*>(watched), &QWidget::close);
      }
      return false;
    }
  } close_when_drawn;
  if (quit != nullptr && *quit == '1') frame.installEventFilter(&close_when_drawn);
  QObject::connect(&app, &QApplication::lastWindowClosed, &app, &QApplication::quit);
  return app.exec();
}
