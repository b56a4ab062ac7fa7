#pragma once
// Templates of dialogs, panels and menus: plain tables that the window-system layer turns into
// widgets. Positions and sizes are dialog units (a quarter of the dialog font's average letter
// width horizontally, an eighth of its em vertically; see platform/ui/dialog_layout.h). No Qt
// here, so the tables in resources/ compile without it.

#include <cstdint>
#include <span>

enum class ControlKind : uint8_t {
  PUSH_BUTTON,
  DEFAULT_PUSH_BUTTON,
  AUTO_RADIO_BUTTON,
  EDIT,
  STATIC_TEXT,
  GROUP_BOX,
  LIST_BOX,
  AUTO_CHECK_BOX,
};

// Control style flags.
using ControlStyle = uint32_t;
constexpr ControlStyle CS_NONE = 0;
constexpr ControlStyle CS_BORDER = 1 << 0;
constexpr ControlStyle CS_NUMBER = 1 << 1;              // edit: digits only
constexpr ControlStyle CS_READ_ONLY = 1 << 2;           // edit
constexpr ControlStyle CS_CENTRE = 1 << 3;              // edit: centred text
constexpr ControlStyle CS_RIGHT = 1 << 4;               // edit: right-aligned text
constexpr ControlStyle CS_EX_RIGHT = 1 << 5;            // extended style: right-aligned window
constexpr ControlStyle CS_VSCROLL = 1 << 6;             // list: vertical scroll bar
constexpr ControlStyle CS_DISABLE_NO_SCROLL = 1 << 7;   // list: scroll bar always shown
constexpr ControlStyle CS_NO_INTEGRAL_HEIGHT = 1 << 8;  // list: height exactly as given
constexpr ControlStyle CS_NOTIFY = 1 << 9;              // list: reports selection changes
// Every edit box of the program has these.
constexpr ControlStyle CS_EDIT_NUMBER = CS_BORDER | CS_NUMBER;
constexpr ControlStyle CS_READ_OUT = CS_BORDER | CS_NUMBER | CS_READ_ONLY | CS_CENTRE;
constexpr ControlStyle CS_LIST_CHOOSER =
    CS_BORDER | CS_VSCROLL | CS_DISABLE_NO_SCROLL | CS_NO_INTEGRAL_HEIGHT | CS_NOTIFY;

// A control without an id (statics, group boxes).
constexpr int NO_ID = -1;
// The ids of a dialog's OK and Cancel buttons: Esc and the close box send ID_CANCEL.
constexpr int ID_OK = 1;
constexpr int ID_CANCEL = 2;

struct ControlTemplate {
  ControlKind kind;
  int id;
  const char* text;  // UTF-8
  int x, y, width, height;
  ControlStyle style;
  const char* tip = nullptr;  // UTF-8, shown while the pointer rests on the control
};

// Dialog window style flags.
using DialogStyle = uint32_t;
constexpr DialogStyle DS_POPUP = 1 << 0;
constexpr DialogStyle DS_VISIBLE = 1 << 1;
constexpr DialogStyle DS_CAPTION = 1 << 2;
constexpr DialogStyle DS_SYSMENU = 1 << 3;  // close box
constexpr DialogStyle DS_MODALFRAME = 1 << 4;
constexpr DialogStyle DS_CENTRE = 1 << 5;  // centred on the screen's work area
constexpr DialogStyle DS_SETFONT = 1 << 6;

struct DialogTemplate {
  const char* name;     // resource name, e.g. "DLGSETTING"
  const char* caption;  // UTF-8
  // Without DS_CENTRE: position relative to the owner's client area.
  int x, y, width, height;  // the size is the client area's
  DialogStyle style;
  const char* font_face;
  int font_points;
  std::span<const ControlTemplate> controls;
};

struct MenuItemTemplate {
  int id;            // 0 for a separator
  const char* text;  // nullptr for a separator
  // The keys that trigger it from the window, in the portable text of key sequences
  // ("Ctrl+Z"), separated by "|"; the first is shown beside the text. nullptr: none.
  const char* shortcuts = nullptr;
  // Shows a check mark, which the program sets (CheckMenuCommand).
  bool checkable = false;
};

// A top-level position: a pop-up with items, or (no items) a command of its own.
struct MenuPositionTemplate {
  const char* text;
  int command_id;  // used when `items` is empty
  std::span<const MenuItemTemplate> items;
};

struct MenuTemplate {
  const char* name;
  std::span<const MenuPositionTemplate> positions;
};
