#pragma once
// The program's calls on the window system: dialogs and panels built from templates, their
// controls by id, message boxes and file dialogs through one replaceable hook, scroll bars, the
// cursor and invalidation. Windows are QWidgets passed by pointer, so callers need no Qt header.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/ui_template.h"

class QWidget;
using WindowHandle = QWidget*;

// The two events a dialog procedure receives.
constexpr int DLG_INIT = 1;
constexpr int DLG_COMMAND = 2;
// Notification codes of DLG_COMMAND.
constexpr int NOTIFY_CLICKED = 0;
constexpr int NOTIFY_SELECTION_CHANGE = 1;  // a list box's selection was changed by the user
// Presses other than the left one, on a button that asked for them (DeliverOtherPresses).
constexpr int NOTIFY_RIGHT_PRESS = 2;
constexpr int NOTIFY_SHIFT_RIGHT_PRESS = 3;
constexpr int NOTIFY_MIDDLE_PRESS = 4;
// Enter sends the default button's id, Esc ID_CANCEL (ID_OK and ID_CANCEL are in ui_template.h).

// A dialog's procedure: `id` and `code` are meaningful for DLG_COMMAND. Returns 1 when it
// handled the event, 0 otherwise.
using DialogProc = int (*)(WindowHandle dialog, int event, int id, int code);

// A modeless dialog (a panel): built, given DLG_INIT, shown when the template says visible.
// Its position is relative to the owner's client area unless the template centres it.
WindowHandle CreateModelessDialog(const DialogTemplate& tpl, WindowHandle owner, DialogProc proc);
// A modal dialog: its owner takes no input until `EndDialog`, nor do the windows in
// `also_blocked` (the owner's panels, say); returns EndDialog's result. What the program
// enables or disables meanwhile (EnableWindow, EnableMenuPosition) holds when it ends.
int RunModalDialog(const DialogTemplate& tpl, WindowHandle owner, DialogProc proc,
                   std::span<const WindowHandle> also_blocked = {});
// Ends a modal dialog with `result` (hides a modeless one).
void EndDialog(WindowHandle dialog, int result);
// The innermost modal dialog now running, or nullptr.
WindowHandle ActiveModalDialog();
// Delivers a command to the dialog's procedure exactly as a click, Enter or Esc would;
// returns the procedure's result.
int SendDialogCommand(WindowHandle dialog, int id, int code);
void DestroyDialog(WindowHandle dialog);

// The control with that id, or nullptr.
WindowHandle DialogItem(WindowHandle dialog, int id);
void SetItemText(WindowHandle dialog, int id, std::string_view text);
void SetItemNumber(WindowHandle dialog, int id, long value);
// The control's text cut to `limit` - 1 characters, as a text buffer of `limit` would hold.
std::string GetItemText(WindowHandle dialog, int id, int limit);
// The number at the start of the control's text, read as `ParseLeadingNumber` does.
long GetItemNumber(WindowHandle dialog, int id, int limit);
// Every edit box of the dialog takes at most `limit` - 1 characters, as many as `GetItemText`
// with that limit reads, so no typed character is silently left out of the value.
void LimitEditBoxes(WindowHandle dialog, int limit);
// Selects the whole text of an edit box, so that what is typed next replaces it.
void SelectItemText(WindowHandle dialog, int id);
// Skips leading blanks, takes an optional sign and the digits up to the first other character;
// no digits give 0.
long ParseLeadingNumber(std::string_view text);

void EnableWindow(WindowHandle window, bool enable);
bool IsWindowEnabled(WindowHandle window);
bool IsWindowVisible(WindowHandle window);
std::string WindowCaption(WindowHandle window);
// Puts the top left corner of a window's client area at (x, y) on the screen (its frame, if a
// window manager adds one, goes around it), as the user had it: a panel is from then on left
// there, not brought inside its owner's client area when it gets its frame.
void MoveWindowTo(WindowHandle window, int x, int y);

// List boxes. Changing the selection from here does not notify the procedure.
int ListAddString(WindowHandle dialog, int id, std::string_view text);  // the new index
void ListSetSelection(WindowHandle dialog, int id, int index);          // -1 clears it
int ListGetSelection(WindowHandle dialog, int id);                      // -1 when none
int ListCount(WindowHandle dialog, int id);
std::string ListItemText(WindowHandle dialog, int id, int index);
// The tip shown while the pointer rests on an entry.
void ListSetItemTip(WindowHandle dialog, int id, int index, std::string_view tip);
std::string ListItemTip(WindowHandle dialog, int id, int index);

// A push button drawn held down (latched) or released, e.g. to mark which of several is chosen.
void SetButtonLatched(WindowHandle dialog, int id, bool latched);
bool IsButtonLatched(WindowHandle dialog, int id);
// From now on a right or middle press on the button sends DLG_COMMAND with one of the
// NOTIFY_*_PRESS codes; without it those presses do nothing, so no procedure mistakes them
// for a click.
void DeliverOtherPresses(WindowHandle dialog, int id);
// A mark on a button that leaves its caption whole, so it reads at every scale: a red face with a
// dark red caption (muted), a yellow face with a bold underlined caption (soloed), or a greyed
// caption (silenced by another button's solo).
enum class ButtonMark { NONE, MUTED, SOLOED, SILENCED };
void SetButtonMark(WindowHandle dialog, int id, ButtonMark mark);
ButtonMark GetButtonMark(WindowHandle dialog, int id);

// Radio buttons; checking one clears the others of its group.
void CheckRadio(WindowHandle dialog, int id, bool checked);
bool IsRadioChecked(WindowHandle dialog, int id);

// Check boxes; a click toggles the box and then notifies.
void CheckBox(WindowHandle dialog, int id, bool checked);
bool IsBoxChecked(WindowHandle dialog, int id);

// Message boxes and file dialogs all go through one hook.
enum class PromptKind { MESSAGE, YES_NO, OPEN_FILE, SAVE_FILE };

struct FileFilter {
  std::string label;    // what the user sees
  std::string pattern;  // e.g. "*.mrv"
};

struct Prompt {
  PromptKind kind = PromptKind::MESSAGE;
  WindowHandle owner = nullptr;
  std::string text;     // message text
  std::string caption;  // message caption or file dialog title
  std::vector<FileFilter> filters;
  std::string default_suffix;  // added to a typed name without an extension
  std::string path;            // file dialogs: the name shown at first; the chosen path after
};

// Returns for MESSAGE 1; YES_NO 1 for yes, 0 for no; file dialogs 1 when a name was chosen
// (in `path`), 0 when cancelled or failed.
using PromptHook = std::function<int(Prompt& prompt)>;
// Makes Qt's own texts Japanese, whatever the user's locale (file dialogs, the buttons of
// message boxes, a scroll bar's menu), so that they speak the program's language; call once
// after the application object exists. 1, or 0 when Qt's Japanese translations are missing.
int UseJapaneseQtTexts();
// Replaces the real dialogs (tests answer them); an empty hook puts the real ones back.
void SetPromptHook(PromptHook hook);
int AskUser(Prompt& prompt);
void ShowMessage(WindowHandle owner, std::string_view text, std::string_view caption);
int AskYesNo(WindowHandle owner, std::string_view text, std::string_view caption);
// The yes/no question asked about a chosen name that does not exist yet.
using CreateQuestion = std::string (*)(std::string_view path);
// A file dialog. With a `create_question`, a chosen name that does not exist is confirmed with
// it first (titled like the dialog); "no" opens the dialog again. Returns 1 with the chosen
// path in `path`, 0 (path untouched) when cancelled.
int ChooseFileName(PromptKind kind, WindowHandle owner, std::string_view title,
                   const std::vector<FileFilter>& filters, std::string_view default_suffix,
                   std::string& path, CreateQuestion create_question = nullptr);

// A progress window for a long task over `owner`: application-modal, with a cancel button.
// It appears only once `delay_ms` have passed since it was opened, so a short task shows none.
struct ProgressSpec {
  std::string caption;
  std::string label;
  std::string cancel_text;
  int delay_ms = 0;
};
struct ProgressWindow;
ProgressWindow* OpenProgressWindow(WindowHandle owner, const ProgressSpec& spec);
// How far the task is; at most every 50 ms the window is redrawn and takes input (its cancel
// button), and only here, so the task runs on between two calls.
void SetProgress(ProgressWindow* progress, uint64_t done, uint64_t total);
// Whether its cancel button has been pressed.
bool ProgressCancelled(const ProgressWindow* progress);
// The window once it has appeared, else nullptr.
WindowHandle ProgressWindowHandle(const ProgressWindow* progress);
// Closes the window and frees `progress`.
void CloseProgressWindow(ProgressWindow* progress);

// Scroll bars, cursor and invalidation of a frame window (frame_window.h).
constexpr int SCROLL_HORZ = 0;
constexpr int SCROLL_VERT = 1;
void SetScrollRange(WindowHandle frame, int bar, int minimum, int maximum);
void SetScrollPosition(WindowHandle frame, int bar, int position);
int GetScrollPosition(WindowHandle frame, int bar);
// How far a click in the bar's trough moves it (1 at first).
void SetScrollPageStep(WindowHandle frame, int bar, int step);
// The mouse cursor in the client coordinates of the window (for a frame: of its canvas). While
// a press on a frame's canvas is handed to its callback, the point of that press: at any
// screen scale it is the step and key the user pointed at.
void CursorClientPos(WindowHandle window, int* x, int* y);
// Schedules a repaint of the rectangle (right and bottom exclusive) of the client area.
void InvalidateRect(WindowHandle window, int left, int top, int right, int bottom);
