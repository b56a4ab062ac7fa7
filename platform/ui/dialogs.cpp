// Dialogs and panels built from templates, and the calls on their controls by id.
//
// Sections, in order: the dialog and edit box widgets (TemplateDialog, FittingLineEdit); building
// a dialog from its template (BuildControl, BuildDialog); blocking the owner of a modal dialog
// (Block, BlockOwner, ModalDepth); the dialog font; making, running and ending dialogs; text and
// number calls by control id; enabling and captions; list boxes; latched buttons; radio buttons.

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDialog>
#include <QEventLoop>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimer>
#include <algorithm>
#include <limits>
#include <span>
#include <unordered_map>
#include <vector>

#include "platform/ui/dialog_layout.h"
#include "platform/ui/modal_depth.h"
#include "platform/ui/ui_font.h"
#include "platform/ui/window_system.h"

namespace {

class TemplateDialog : public QDialog {
 public:
  TemplateDialog(const DialogTemplate& tpl, QWidget* owner, DialogProc proc)
      : QDialog(owner), tpl_(tpl), proc_(proc) {}

  const DialogTemplate tpl_;
  DialogProc proc_;
  std::unordered_map<int, QWidget*> controls;
  int default_id = ID_OK;
  int result = 0;
  bool ended = false;
  QEventLoop* loop = nullptr;
  QWidget* blocked_owner = nullptr;

  int Send(int event, int id, int code) { return proc_ ? proc_(this, event, id, code) : 0; }

 protected:
  void keyPressEvent(QKeyEvent* e) override {
    if (e->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier)) {
      QDialog::keyPressEvent(e);
      return;
    }
    switch (e->key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter:
        Send(DLG_COMMAND, default_id, NOTIFY_CLICKED);
        return;
      case Qt::Key_Escape:
        // Only a procedure that handles the cancel command closes the dialog.
        Send(DLG_COMMAND, ID_CANCEL, NOTIFY_CLICKED);
        return;
      default:
        QDialog::keyPressEvent(e);
    }
  }

  void closeEvent(QCloseEvent* e) override {
    // The window stays until the procedure ends it; the close box means "cancel".
    e->ignore();
    if (tpl_.style & DS_SYSMENU) Send(DLG_COMMAND, ID_CANCEL, NOTIFY_CLICKED);
  }
};

// An edit box as narrow as its template. The dialog font's digits are wider than the
// template's boxes were drawn for, so a text wider than the box is drawn condensed (down to
// 70 %) rather than cut off: a wait of "2000" stays readable in its 16-unit box.
class FittingLineEdit : public QLineEdit {
 public:
  FittingLineEdit(const QString& text, QWidget* parent) : QLineEdit(text, parent) {
    connect(this, &QLineEdit::textChanged, this, [this] { Fit(); });
  }

  // The width the text may take: the contents rectangle less Qt's own 2 px on each side.
  int TextRoom() const {
    QStyleOptionFrame option;
    initStyleOption(&option);
    return style()->subElementRect(QStyle::SE_LineEditContents, &option, this).width() - 4;
  }

 protected:
  void resizeEvent(QResizeEvent* e) override {
    QLineEdit::resizeEvent(e);
    Fit();
  }
  void changeEvent(QEvent* e) override {
    QLineEdit::changeEvent(e);
    if (e->type() == QEvent::ParentChange) Fit();
  }

 private:
  void Fit() {
    QFont wanted = font();
    wanted.setStretch(100);
    const int needed = QFontMetrics(wanted).horizontalAdvance(text());
    const int room = TextRoom();
    int stretch = 100;
    if (needed > room && room > 0) stretch = std::max(70, room * 100 / needed);
    if (font().stretch() == stretch) return;
    wanted.setStretch(stretch);
    setFont(wanted);
  }
};

TemplateDialog* AsDialog(WindowHandle w) {
  return dynamic_cast<TemplateDialog*>(w);
}

std::vector<QPointer<TemplateDialog>>& ModalStack() {
  static std::vector<QPointer<TemplateDialog>> stack;
  return stack;
}

QWidget* BuildControl(TemplateDialog* dlg, const ControlTemplate& c, QButtonGroup** radio_group) {
  const QString text = QString::fromUtf8(c.text ? c.text : "");
  QWidget* w = nullptr;
  if (c.kind != ControlKind::AUTO_RADIO_BUTTON) *radio_group = nullptr;
  switch (c.kind) {
    case ControlKind::PUSH_BUTTON:
    case ControlKind::DEFAULT_PUSH_BUTTON: {
      auto* b = new QPushButton(text, dlg);
      if (c.kind == ControlKind::DEFAULT_PUSH_BUTTON) {
        b->setDefault(true);
        dlg->default_id = c.id;
      }
      const int id = c.id;
      QObject::connect(b, &QPushButton::clicked, dlg,
                       [dlg, id] { dlg->Send(DLG_COMMAND, id, NOTIFY_CLICKED); });
      w = b;
      break;
    }
    case ControlKind::AUTO_RADIO_BUTTON: {
      auto* r = new QRadioButton(text, dlg);
      // Consecutive radio buttons form one group.
      if (!*radio_group) *radio_group = new QButtonGroup(dlg);
      (*radio_group)->addButton(r);
      const int id = c.id;
      QObject::connect(r, &QRadioButton::clicked, dlg,
                       [dlg, id] { dlg->Send(DLG_COMMAND, id, NOTIFY_CLICKED); });
      w = r;
      break;
    }
    case ControlKind::AUTO_CHECK_BOX: {
      auto* box = new QCheckBox(text, dlg);
      const int id = c.id;
      QObject::connect(box, &QCheckBox::clicked, dlg,
                       [dlg, id] { dlg->Send(DLG_COMMAND, id, NOTIFY_CLICKED); });
      w = box;
      break;
    }
    case ControlKind::EDIT: {
      auto* e = new FittingLineEdit(text, dlg);
      e->setFrame(c.style & CS_BORDER);
      e->setReadOnly(c.style & CS_READ_ONLY);
      if (c.style & CS_NUMBER) {
        e->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), e));
      }
      if (c.style & CS_CENTRE)
        e->setAlignment(Qt::AlignCenter);
      else if (c.style & (CS_RIGHT | CS_EX_RIGHT))
        e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      e->setTextMargins(0, 0, 0, 0);
      w = e;
      break;
    }
    case ControlKind::STATIC_TEXT: {
      auto* l = new QLabel(text, dlg);
      l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      w = l;
      break;
    }
    case ControlKind::GROUP_BOX:
      w = new QGroupBox(text, dlg);
      break;
    case ControlKind::LIST_BOX: {
      auto* l = new QListWidget(dlg);
      l->setSelectionMode(QAbstractItemView::SingleSelection);
      l->setVerticalScrollBarPolicy((c.style & CS_DISABLE_NO_SCROLL) ? Qt::ScrollBarAlwaysOn
                                                                     : Qt::ScrollBarAsNeeded);
      l->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      if (!(c.style & CS_BORDER)) l->setFrameShape(QFrame::NoFrame);
      if (c.style & CS_NOTIFY) {
        const int id = c.id;
        QObject::connect(l, &QListWidget::currentRowChanged, dlg,
                         [dlg, id](int) { dlg->Send(DLG_COMMAND, id, NOTIFY_SELECTION_CHANGE); });
      }
      // A list one row high is a chooser: the entry its arrows or the wheel bring into view is
      // the one the user means, so it becomes the chosen one (and notifies like a click).
      QObject::connect(l->verticalScrollBar(), &QScrollBar::valueChanged, l, [l](int top) {
        if (top < 0 || top >= l->count()) return;
        if (l->sizeHintForRow(top) < l->viewport()->height()) return;  // shows several rows
        if (l->currentRow() != top) l->setCurrentRow(top);
      });
      w = l;
      break;
    }
  }
  if (c.id != NO_ID && !dlg->controls.count(c.id)) dlg->controls[c.id] = w;
  w->setProperty("control_id", c.id);
  if (c.tip) w->setToolTip(QString::fromUtf8(c.tip));
  return w;
}

// `type`: Qt::Dialog, or Qt::Tool for a panel. Set before the layout, which depends on it.
TemplateDialog* BuildDialog(const DialogTemplate& tpl, QWidget* owner, DialogProc proc,
                            Qt::WindowType type = Qt::Dialog) {
  auto* dlg = new TemplateDialog(tpl, owner, proc);
  dlg->setObjectName(QString::fromUtf8(tpl.name));
  dlg->setWindowTitle(QString::fromUtf8(tpl.caption));
  dlg->setWindowFlags((WindowFlagsFor(tpl.style) & ~Qt::WindowType_Mask) | type);
  dlg->setModal(false);
  dlg->setFont(DialogFont(tpl.font_face, tpl.font_points));
  dlg->setStyleSheet(DialogStyleSheet(dlg->font()));
  // The panels sit beside the main window, which usually has the focus: their tips show anyway.
  dlg->setAttribute(Qt::WA_AlwaysShowToolTips);

  QButtonGroup* radio_group = nullptr;
  std::vector<QWidget*> controls;
  for (const ControlTemplate& c : tpl.controls)
    controls.push_back(BuildControl(dlg, c, &radio_group));
  LayOutDialog(dlg, tpl, controls);
  PlaceDialog(dlg, tpl, owner);
  return dlg;
}

// While a modal dialog runs its owner takes no input: its own controls (menu bar, canvas,
// scroll bars) are disabled, and so are the other windows the caller names (panels). A
// blocked window keeps what the program asks of it meanwhile (EnableWindow) and gets exactly
// that back when the last block ends, not the state it had when the dialog opened: a panel
// or menu disabled while the dialog was open stays disabled.
constexpr const char* BLOCKS_PROPERTY = "murvane_blocks";
constexpr const char* WANTED_PROPERTY = "murvane_wanted_enabled";

int Blocks(const QWidget* w) {
  return w->property(BLOCKS_PROPERTY).toInt();
}

void Block(QWidget* w) {
  const int blocks = Blocks(w);
  if (blocks == 0) w->setProperty(WANTED_PROPERTY, !w->testAttribute(Qt::WA_ForceDisabled));
  w->setProperty(BLOCKS_PROPERTY, blocks + 1);
  w->setEnabled(false);
}

void Unblock(QWidget* w) {
  const int blocks = Blocks(w) - 1;
  w->setProperty(BLOCKS_PROPERTY, blocks > 0 ? blocks : 0);
  if (blocks <= 0) w->setEnabled(w->property(WANTED_PROPERTY).toBool());
}

std::unordered_map<QWidget*, std::vector<QPointer<QWidget>>>& BlockedWindows() {
  static std::unordered_map<QWidget*, std::vector<QPointer<QWidget>>> blocked;
  return blocked;
}

// The count rides on the owner itself, so it goes with the owner.
constexpr const char* MODAL_DEPTH_PROPERTY = "murvane_modal_depth";

void SetModalDepth(QWidget* owner, int depth) {
  owner->setProperty(MODAL_DEPTH_PROPERTY, depth);
}

// The outermost dialog decides what is blocked; one opened over it changes nothing more.
void BlockOwner(QWidget* owner, bool block, std::span<const WindowHandle> also = {}) {
  if (!owner) return;
  auto& blocked = BlockedWindows();
  if (block) {
    const int depth = ModalDepth(owner);
    SetModalDepth(owner, depth + 1);
    if (depth > 0) return;
    std::vector<QPointer<QWidget>>& list = blocked[owner];
    for (QObject* o : owner->children()) {
      auto* w = qobject_cast<QWidget*>(o);
      if (w && !w->isWindow()) list.emplace_back(w);
    }
    for (WindowHandle w : also) {
      if (w) list.emplace_back(w);
    }
    for (QPointer<QWidget>& w : list)
      Block(w);
  } else {
    const int depth = ModalDepth(owner) - 1;
    SetModalDepth(owner, depth > 0 ? depth : 0);
    if (depth > 0) return;
    auto it = blocked.find(owner);
    if (it == blocked.end()) return;
    for (QPointer<QWidget>& w : it->second) {
      if (w) Unblock(w);
    }
    blocked.erase(it);
  }
}

}  // namespace

int ModalDepth(const QWidget* owner) {
  return owner ? owner->property(MODAL_DEPTH_PROPERTY).toInt() : 0;
}

QFont DialogFont(const char* face, int points) {
  // The templates name a Japanese Gothic face; use it, or the first such face this system has.
  static const char* const fallbacks[] = {"IPAPGothic",   "IPAGothic",  "Noto Sans CJK JP",
                                          "Noto Sans JP", "VL PGothic", "TakaoPGothic"};
  const QStringList families = QFontDatabase::families();
  QString family;
  if (face && families.contains(QString::fromUtf8(face))) family = QString::fromUtf8(face);
  for (const char* f : fallbacks) {
    if (!family.isEmpty()) break;
    if (families.contains(QString::fromUtf8(f))) family = QString::fromUtf8(f);
  }
  QFont font = family.isEmpty() ? QGuiApplication::font() : QFont(family);
  font.setPointSize(points > 0 ? points : 9);
  return font;
}

namespace {

// A panel is worked with the mouse and keeps none of the keyboard: whenever it becomes the
// active window (the window manager activates what is pressed, its title bar included, and
// so does Qt itself on a press, even on a disabled panel), it hands the keyboard back once the
// press is done: to the modal dialog that is open, so that its Enter and Esc still work, else
// to its owner, so that no key meant for the main window reaches the panel.
class KeyboardBackToOwner : public QObject {
 public:
  KeyboardBackToOwner(QWidget* panel, QWidget* owner) : QObject(panel), owner_(owner) {
    retry_.setInterval(RETRY_MS);
    connect(&retry_, &QTimer::timeout, this, [this] { GiveBack(); });
  }

  bool eventFilter(QObject* watched, QEvent* e) override {
    // Every widget of the window hears of its activation; the window's own event is enough.
    if ((e->type() == QEvent::WindowActivate && watched == parent()) ||
        e->type() == QEvent::MouseButtonRelease) {
      tries_left_ = RETRIES;
      retry_.start();
    }
    return false;
  }

 private:
  // The window manager's activation of the pressed panel may reach it after the release, and
  // an activation asked for takes effect later: the panel is asked again until it has let go.
  static constexpr int RETRY_MS = 25;
  static constexpr int RETRIES = 20;

  void GiveBack() {
    auto* panel = qobject_cast<QWidget*>(parent());
    const bool held = QGuiApplication::mouseButtons() != Qt::NoButton;
    if (!held && --tries_left_ <= 0) retry_.stop();
    if (!owner_ || !owner_->isVisible() || !panel) {
      retry_.stop();
      return;
    }
    // A press still held (a drag by the title bar) is waited for.
    if (held || !panel->isActiveWindow()) return;
    QWidget* to = owner_;
    if (ModalDepth(owner_) > 0) to = ActiveModalDialog();
    if (QWidget* box = QApplication::activeModalWidget()) to = box;  // a message box over all
    if (to) to->activateWindow();
  }

  QPointer<QWidget> owner_;
  QTimer retry_;
  int tries_left_ = 0;
};

// A window manager may offer to minimise a panel on its own (openbox draws the box whatever
// the window's type), and nothing would bring it back but the manager's own window list. A
// panel minimised while its owner is not is shown again; one that goes with its owner comes
// back with it.
class NeverHiddenAlone : public QObject {
 public:
  NeverHiddenAlone(QWidget* panel, QWidget* owner) : QObject(panel), owner_(owner) {}

  bool eventFilter(QObject* watched, QEvent* e) override {
    auto* panel = qobject_cast<QWidget*>(parent());
    if (watched == panel && e->type() == QEvent::WindowStateChange && panel->isMinimized())
      // The manager minimises the owner's tool windows with it, not always before it.
      QTimer::singleShot(OWNER_SETTLE_MS, this, [this] { ShowAgain(); });
    return false;
  }

 private:
  static constexpr int OWNER_SETTLE_MS = 250;

  void ShowAgain() {
    auto* panel = qobject_cast<QWidget*>(parent());
    if (!panel || !owner_ || !panel->isMinimized()) return;
    if (owner_->isVisible() && !owner_->isMinimized()) panel->showNormal();
  }

  QPointer<QWidget> owner_;
};

}  // namespace

WindowHandle CreateModelessDialog(const DialogTemplate& tpl, WindowHandle owner, DialogProc proc) {
  // A tool window of its owner: where the window manager honours the type it has no minimise
  // or maximise box and goes with its owner when that is minimised, so it is never hidden
  // alone; it is shown without taking the keyboard from the main window.
  TemplateDialog* dlg = BuildDialog(tpl, owner, proc, Qt::Tool);
  dlg->setAttribute(Qt::WA_ShowWithoutActivating);
  // Nothing in a panel takes the keyboard focus: its buttons carry no focus frame that reads
  // as "chosen" beside the button the panel holds down, and its read-outs take no keys.
  dlg->setFocusPolicy(Qt::NoFocus);
  for (QWidget* w : dlg->findChildren<QWidget*>())
    w->setFocusPolicy(Qt::NoFocus);
  for (QPushButton* b : dlg->findChildren<QPushButton*>())
    b->setAutoDefault(false);
  if (owner) {
    auto* back = new KeyboardBackToOwner(dlg, owner);
    dlg->installEventFilter(back);
    for (QWidget* w : dlg->findChildren<QWidget*>())
      w->installEventFilter(back);
    dlg->installEventFilter(new NeverHiddenAlone(dlg, owner));
  }
  dlg->Send(DLG_INIT, 0, 0);
  if (tpl.style & DS_VISIBLE) dlg->show();
  return dlg;
}

int RunModalDialog(const DialogTemplate& tpl, WindowHandle owner, DialogProc proc,
                   std::span<const WindowHandle> also_blocked) {
  QPointer<TemplateDialog> dlg = BuildDialog(tpl, owner, proc);
  BlockOwner(owner, true, also_blocked);
  dlg->blocked_owner = owner;
  ModalStack().push_back(dlg);
  dlg->Send(DLG_INIT, 0, 0);
  if (dlg && !dlg->ended) {
    dlg->show();
    dlg->activateWindow();
    QEventLoop loop;
    dlg->loop = &loop;
    loop.exec(QEventLoop::DialogExec);
  }
  int result = 0;
  if (dlg) {
    result = dlg->result;
    dlg->loop = nullptr;
  }
  auto& stack = ModalStack();
  std::erase_if(stack, [&](const QPointer<TemplateDialog>& d) { return !d || d == dlg; });
  BlockOwner(owner, false);
  delete dlg.data();
  // The keyboard goes back to the owner, not to whichever window (a panel) comes next.
  if (owner && owner->isVisible() && ModalDepth(owner) == 0) owner->activateWindow();
  return result;
}

void EndDialog(WindowHandle dialog, int result) {
  TemplateDialog* dlg = AsDialog(dialog);
  if (!dlg) return;
  dlg->result = result;
  dlg->ended = true;
  dlg->hide();
  if (dlg->loop) dlg->loop->quit();
}

WindowHandle ActiveModalDialog() {
  auto& stack = ModalStack();
  for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
    if (*it && !(*it)->ended) return it->data();
  }
  return nullptr;
}

int SendDialogCommand(WindowHandle dialog, int id, int code) {
  TemplateDialog* dlg = AsDialog(dialog);
  return dlg ? dlg->Send(DLG_COMMAND, id, code) : 0;
}

void DestroyDialog(WindowHandle dialog) {
  delete AsDialog(dialog);
}

WindowHandle DialogItem(WindowHandle dialog, int id) {
  TemplateDialog* dlg = AsDialog(dialog);
  if (!dlg) return nullptr;
  auto it = dlg->controls.find(id);
  return it == dlg->controls.end() ? nullptr : it->second;
}

void SetItemText(WindowHandle dialog, int id, std::string_view text) {
  QWidget* w = DialogItem(dialog, id);
  const QString t = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  if (auto* e = qobject_cast<QLineEdit*>(w))
    e->setText(t);
  else if (auto* l = qobject_cast<QLabel*>(w))
    l->setText(t);
  else if (auto* b = qobject_cast<QAbstractButton*>(w))
    b->setText(t);
  else if (auto* g = qobject_cast<QGroupBox*>(w))
    g->setTitle(t);
}

void SetItemNumber(WindowHandle dialog, int id, long value) {
  SetItemText(dialog, id, std::to_string(value));
}

std::string GetItemText(WindowHandle dialog, int id, int limit) {
  QWidget* w = DialogItem(dialog, id);
  QString t;
  if (auto* e = qobject_cast<QLineEdit*>(w))
    t = e->text();
  else if (auto* l = qobject_cast<QLabel*>(w))
    t = l->text();
  else if (auto* b = qobject_cast<QAbstractButton*>(w))
    t = b->text();
  else if (auto* g = qobject_cast<QGroupBox*>(w))
    t = g->title();
  if (limit <= 0) return {};
  return t.left(limit - 1).toStdString();
}

void SelectItemText(WindowHandle dialog, int id) {
  if (auto* e = qobject_cast<QLineEdit*>(DialogItem(dialog, id))) e->selectAll();
}

long ParseLeadingNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
    ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    if (value > (std::numeric_limits<long>::max() - 9) / 10)
      break;  // longer than any field can hold
    value = value * 10 + (text[i] - '0');
  }
  return negative ? -value : value;
}

long GetItemNumber(WindowHandle dialog, int id, int limit) {
  return ParseLeadingNumber(GetItemText(dialog, id, limit));
}

void EnableWindow(WindowHandle window, bool enable) {
  if (!window) return;
  // A window a modal dialog blocks takes the change when the dialog ends.
  if (Blocks(window) > 0)
    window->setProperty(WANTED_PROPERTY, enable);
  else
    window->setEnabled(enable);
}

bool IsWindowEnabled(WindowHandle window) {
  return window && window->isEnabled();
}

bool IsWindowVisible(WindowHandle window) {
  return window && window->isVisible();
}

std::string WindowCaption(WindowHandle window) {
  return window ? window->windowTitle().toStdString() : std::string();
}

int ListAddString(WindowHandle dialog, int id, std::string_view text) {
  auto* l = qobject_cast<QListWidget*>(DialogItem(dialog, id));
  if (!l) return -1;
  auto* item =
      new QListWidgetItem(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
  // The rows share the list's height evenly, each at least a line and a little more, so the
  // list shows whole rows only: a chooser one row high shows exactly one, with no part of the next.
  const int view_height = l->height() - 2 * l->frameWidth();
  const int rows = std::max(1, view_height / (l->fontMetrics().height() + 2));
  item->setSizeHint(QSize(0, view_height / rows));
  l->addItem(item);
  return l->count() - 1;
}

void ListSetSelection(WindowHandle dialog, int id, int index) {
  auto* l = qobject_cast<QListWidget*>(DialogItem(dialog, id));
  if (!l) return;
  const bool was_blocked = l->blockSignals(true);
  if (index >= 0 && index < l->count()) {
    l->setCurrentRow(index);
    l->scrollToItem(l->item(index), QAbstractItemView::PositionAtTop);
  } else {
    l->setCurrentRow(-1);
    l->clearSelection();
  }
  l->blockSignals(was_blocked);
}

int ListGetSelection(WindowHandle dialog, int id) {
  auto* l = qobject_cast<QListWidget*>(DialogItem(dialog, id));
  return l ? l->currentRow() : -1;
}

int ListCount(WindowHandle dialog, int id) {
  auto* l = qobject_cast<QListWidget*>(DialogItem(dialog, id));
  return l ? l->count() : 0;
}

std::string ListItemText(WindowHandle dialog, int id, int index) {
  auto* l = qobject_cast<QListWidget*>(DialogItem(dialog, id));
  if (!l || index < 0 || index >= l->count()) return {};
  return l->item(index)->text().toStdString();
}

void ListSetItemTip(WindowHandle dialog, int id, int index, std::string_view tip) {
  auto* l = qobject_cast<QListWidget*>(DialogItem(dialog, id));
  if (!l || index < 0 || index >= l->count()) return;
  l->item(index)->setToolTip(QString::fromUtf8(tip.data(), static_cast<qsizetype>(tip.size())));
}

std::string ListItemTip(WindowHandle dialog, int id, int index) {
  auto* l = qobject_cast<QListWidget*>(DialogItem(dialog, id));
  if (!l || index < 0 || index >= l->count()) return {};
  return l->item(index)->toolTip().toStdString();
}

void SetButtonLatched(WindowHandle dialog, int id, bool latched) {
  auto* b = qobject_cast<QPushButton*>(DialogItem(dialog, id));
  if (!b) return;
  // A latched button does not toggle itself on a click: the procedure says what is chosen.
  b->setCheckable(latched || b->isChecked());
  b->setChecked(latched);
  b->setCheckable(latched);
}

bool IsButtonLatched(WindowHandle dialog, int id) {
  auto* b = qobject_cast<QPushButton*>(DialogItem(dialog, id));
  return b && b->isChecked();
}

void CheckRadio(WindowHandle dialog, int id, bool checked) {
  if (auto* r = qobject_cast<QRadioButton*>(DialogItem(dialog, id))) r->setChecked(checked);
}

bool IsRadioChecked(WindowHandle dialog, int id) {
  auto* r = qobject_cast<QRadioButton*>(DialogItem(dialog, id));
  return r && r->isChecked();
}

void CheckBox(WindowHandle dialog, int id, bool checked) {
  if (auto* b = qobject_cast<QCheckBox*>(DialogItem(dialog, id))) b->setChecked(checked);
}

bool IsBoxChecked(WindowHandle dialog, int id) {
  auto* b = qobject_cast<QCheckBox*>(DialogItem(dialog, id));
  return b && b->isChecked();
}
