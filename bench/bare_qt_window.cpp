// The yardstick for the start-up benchmark: the least a Qt program with an MDI frame, a menu and
// a status bar does to show its main window and end. With RAZAZO_BENCH_QUIT=1 it closes itself
// as soon as the window is shown, as the program does under the same variable.
#include <QApplication>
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
  if (quit != nullptr && *quit == '1') QTimer::singleShot(0, &frame, &QWidget::close);
  QObject::connect(&app, &QApplication::lastWindowClosed, &app, &QApplication::quit);
  return app.exec();
}
