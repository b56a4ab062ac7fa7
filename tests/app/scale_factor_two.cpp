// Makes the test program's screen a high-density one (two device px to every px): set before
// main() makes the QApplication.

#include <QByteArray>
#include <QtGlobal>

namespace {
[[maybe_unused]] const bool scaled = qputenv("QT_SCALE_FACTOR", QByteArray("2"));
}
