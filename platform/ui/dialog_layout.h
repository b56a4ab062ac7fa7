#pragma once
// Where a template's window and controls go on the screen: dialog units scaled from the dialog
// font, the window flags its style asks for, the style sheet its controls are drawn with, and the
// place of the window (centred on the screen, or a panel inside its owner's canvas).

#include <QRect>
#include <QString>
#include <Qt>
#include <vector>

#include "platform/ui/ui_template.h"

class QFont;
class QWidget;

// Dialog units to pixels for one font.
struct DialogUnits {
  int base_x = 7;   // pixels per four horizontal units
  int base_y = 12;  // pixels per eight vertical units
  int X(int du) const { return (du * base_x + 2) / 4; }
  int Y(int du) const { return (du * base_y + 4) / 8; }
  // Each edge is scaled on its own, so controls that meet in the template meet on the screen
  // instead of overlapping or leaving a gap by rounding.
  QRect Rect(int x, int y, int width, int height) const {
    return QRect(QPoint(X(x), Y(y)), QPoint(X(x + width) - 1, Y(y + height) - 1));
  }
};

DialogUnits UnitsFor(const QFont& font);

// The width a window needs so that a window manager shows its whole caption.
int CaptionRoom(const QWidget* window);

Qt::WindowFlags WindowFlagsFor(DialogStyle style);

QString DialogStyleSheet(const QFont& font);

// Sizes `dialog` and places `controls`, built from `tpl.controls` in the same order.
void LayOutDialog(QWidget* dialog, const DialogTemplate& tpl,
                  const std::vector<QWidget*>& controls);

// Moves the laid-out `dialog` where its template puts it.
void PlaceDialog(QWidget* dialog, const DialogTemplate& tpl, QWidget* owner);
