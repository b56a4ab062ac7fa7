/*
 * Opens an empty window of fixed size and returns the event loop's exit code.
 */
#include "app/placeholder_window.h"

#include <QApplication>
#include <QWidget>

int RunMurvane(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle("Murvane");
  window.setFixedSize(700, 432);
  window.show();
  return app.exec();
}
