// Dialogs built from templates: their controls, the events their procedures receive, the calls
// by control id, modal runs, and the prompt hook.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QFileDialog>
#include <QFontMetrics>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "platform/ui/dialog_layout.h"
#include "platform/ui/window_system.h"
#include "resources/templates.h"
#include "tests/ui/scripted_prompts.h"

namespace {

// Exercises dialogs through their control ids and simulated input, and prompts through a scripted
// hook or the real Qt boxes. RecordingProc appends what it receives to the shared events list,
// which the fixture clears before each test, so index 0 is the init event once a dialog is open. A
// modal call blocks in its own event loop; a test that has to act on one starts a timer
// beforehand, which finds the running dialog, checks it and closes it. The prompt hook is global
// too, so tests of the real boxes clear it first.
struct Event {
  int event, id, code;
  bool operator==(const Event&) const = default;
};

std::vector<Event> events;
int handle_cancel = 1;  // whether the recording procedure handles command 2

// Records before it decides, so a command it ignores still shows in events. OK ends the dialog
// with 7 and cancel with 9, which tells a modal test which of them closed it. With handle_cancel
// at 0, cancel returns 0 and the dialog stays open.
int RecordingProc(WindowHandle dialog, int event, int id, int code) {
  events.push_back({event, id, code});
  if (event == DLG_INIT) return 1;
  if (id == ID_OK || (id == ID_CANCEL && handle_cancel)) {
    EndDialog(dialog, id == ID_OK ? 7 : 9);
    return 1;
  }
  return 0;
}

// Ids 1 and 2 are the commands RecordingProc ends the dialog on. The last control has NO_ID and so
// can't be reached by the calls that take an id.
constexpr ControlTemplate SMALL_CONTROLS[] = {
    {ControlKind::DEFAULT_PUSH_BUTTON, 1, "Go!", 4, 40, 30, 14, 0},
    {ControlKind::PUSH_BUTTON, 2, "Exit!", 40, 40, 30, 14, 0},
    {ControlKind::EDIT, 1004, "", 4, 4, 30, 12, CS_EDIT_NUMBER},
    {ControlKind::LIST_BOX, 1001, "", 40, 4, 40, 30, CS_LIST_CHOOSER},
    {ControlKind::AUTO_RADIO_BUTTON, 1029, "↑", 4, 20, 20, 10, 0},
    {ControlKind::AUTO_RADIO_BUTTON, 1030, "↓", 24, 20, 20, 10, 0},
    {ControlKind::STATIC_TEXT, NO_ID, "値", 4, 30, 8, 8, 0},
};
const DialogTemplate SMALL = {
    "SMALL", "小さい",      10, 10, 90, 60, DS_POPUP | DS_CAPTION | DS_SETFONT, "ＭＳ Ｐゴシック",
    9,       SMALL_CONTROLS};

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    events.clear();
    handle_cancel = 1;
  }
  // Destroys only the dialog made by Open; a test that keeps a panel or an owner in a local
  // variable has to destroy it itself.
  void TearDown() override {
    if (dialog) DestroyDialog(dialog);
  }
  WindowHandle Open() {
    dialog = CreateModelessDialog(SMALL, nullptr, RecordingProc);
    dialog->show();
    return dialog;
  }
  WindowHandle dialog = nullptr;
};

TEST_F(DialogTest, EveryTemplateBuildsEachControlWithItsIdAndText) {
  for (const DialogTemplate* tpl : AllDialogTemplates()) {
    // No procedure is given, so the texts compared below come from the template and not from an
    // init handler.
    WindowHandle d = CreateModelessDialog(*tpl, nullptr, nullptr);
    EXPECT_EQ(WindowCaption(d), tpl->caption) << tpl->name;
    for (const ControlTemplate& c : tpl->controls) {
      if (c.id == NO_ID) continue;
      QWidget* w = DialogItem(d, c.id);
      ASSERT_NE(w, nullptr) << tpl->name << " " << c.id;
      // A list box is checked by its widget type alone; the other kinds must show the template's
      // text.
      if (c.kind == ControlKind::LIST_BOX) {
        EXPECT_NE(qobject_cast<QListWidget*>(w), nullptr) << tpl->name << " " << c.id;
      } else {
        EXPECT_EQ(GetItemText(d, c.id, 128), c.text) << tpl->name << " " << c.id;
      }
      if (c.kind == ControlKind::EDIT) {
        auto* e = qobject_cast<QLineEdit*>(w);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->isReadOnly(), (c.style & CS_READ_ONLY) != 0) << tpl->name << " " << c.id;
      }
    }
    DestroyDialog(d);
  }
}

TEST_F(DialogTest, InitComesFirstAndButtonsSendTheirIds) {
  Open();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front(), (Event{DLG_INIT, 0, 0}));
  QTest::mouseClick(qobject_cast<QPushButton*>(DialogItem(dialog, 2)), Qt::LeftButton);
  QTest::mouseClick(qobject_cast<QRadioButton*>(DialogItem(dialog, 1030)), Qt::LeftButton);
  EXPECT_EQ(events[1], (Event{DLG_COMMAND, ID_CANCEL, NOTIFY_CLICKED}));
  EXPECT_EQ(events[2], (Event{DLG_COMMAND, 1030, NOTIFY_CLICKED}));
}

TEST_F(DialogTest, EnterIsTheDefaultButtonAndEscIsCancel) {
  Open();
  QWidget* edit = DialogItem(dialog, 1004);
  edit->setFocus();
  // Both keys go to the edit box, so the dialog has to turn them into button commands. It is
  // modeless, and Escape is still expected to arrive after Return has made the procedure call
  // EndDialog.
  QTest::keyClick(edit, Qt::Key_Return);
  QTest::keyClick(edit, Qt::Key_Escape);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[1], (Event{DLG_COMMAND, 1, NOTIFY_CLICKED}));
  EXPECT_EQ(events[2], (Event{DLG_COMMAND, ID_CANCEL, NOTIFY_CLICKED}));
}

TEST_F(DialogTest, EscDoesNothingWhereTheProcedureIgnoresCancel) {
  handle_cancel = 0;
  WindowHandle owner = new QWidget;
  int result = -1;
  QTimer::singleShot(0, [&] {
    WindowHandle d = ActiveModalDialog();
    ASSERT_NE(d, nullptr);
    // The procedure returns 0 for this command, so the dialog has to stay up until Enter sends OK
    // and ends the run with 7.
    QTest::keyClick(DialogItem(d, 1004), Qt::Key_Escape);
    EXPECT_EQ(ActiveModalDialog(), d);  // still open
    QTest::keyClick(DialogItem(d, 1004), Qt::Key_Enter);
  });
  result = RunModalDialog(SMALL, owner, RecordingProc);
  EXPECT_EQ(result, 7);
  EXPECT_EQ(ActiveModalDialog(), nullptr);
  delete owner;
}

TEST_F(DialogTest, UserSelectionChangesNotifyButOursDoNot) {
  Open();
  for (const char* s : {"Wave-00", "Wave-01", "Wave-02"})
    ListAddString(dialog, 1001, s);
  ListSetSelection(dialog, 1001, 1);
  EXPECT_EQ(ListGetSelection(dialog, 1001), 1);
  EXPECT_EQ(events.size(), 1u);  // only the init

  auto* list = qobject_cast<QListWidget*>(DialogItem(dialog, 1001));
  list->setFocus();
  // Row 1 was selected by code, so Down moves to row 2 and adds the one event after init.
  QTest::keyClick(list, Qt::Key_Down);
  EXPECT_EQ(ListGetSelection(dialog, 1001), 2);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1], (Event{DLG_COMMAND, 1001, NOTIFY_SELECTION_CHANGE}));
  EXPECT_EQ(ListCount(dialog, 1001), 3);
  EXPECT_EQ(ListItemText(dialog, 1001, 2), "Wave-02");
}

TEST_F(DialogTest, TextIsCutToTheLimitAndNumbersReadAsLeadingDigits) {
  Open();
  SetItemText(dialog, 1004, "12345678");
  // The limit counts one place more than the text it lets through: 7 gives six characters, and 4
  // gives the three digits read as 123.
  EXPECT_EQ(GetItemText(dialog, 1004, 7), "123456");
  EXPECT_EQ(GetItemNumber(dialog, 1004, 4), 123);
  SetItemNumber(dialog, 1004, 0);
  EXPECT_EQ(GetItemText(dialog, 1004, 128), "0");
  // Typed text: digits only.
  SetItemText(dialog, 1004, "");
  QTest::keyClicks(DialogItem(dialog, 1004), "4a2");
  EXPECT_EQ(GetItemText(dialog, 1004, 128), "42");
}

TEST_F(DialogTest, ASelectedTextIsReplacedByWhatIsTyped) {
  Open();
  SetItemText(dialog, 1004, "1");
  DialogItem(dialog, 1004)->setFocus();
  // The box holds "1"; without the selection that character would remain beside the typed "25".
  SelectItemText(dialog, 1004);
  QTest::keyClicks(DialogItem(dialog, 1004), "25");
  EXPECT_EQ(GetItemText(dialog, 1004, 128), "25");
  SelectItemText(dialog, 1001);  // no edit box: nothing happens
  // SMALL has no control with this id, and the call has to put up with that as well.
  SelectItemText(dialog, 4711);
}

// Leading spaces and tabs are skipped, one sign may follow, and reading stops at the first
// character that is not a digit. Without digits the result is 0: in "- 3" the space parts the sign
// from the digit. Leading zeros do not mean octal, so "0060" is 60.
TEST(ParseLeadingNumber, ReadsLikeTheClassicConversion) {
  const struct {
    const char* text;
    long value;
  } cases[] = {{"", 0},    {"0060", 60},  {"  42", 42}, {"-5", -5}, {"+7x", 7},
               {"abc", 0}, {"12 34", 12}, {"- 3", 0},   {"\t9", 9}, {"2000", 2000}};
  for (const auto& c : cases)
    EXPECT_EQ(ParseLeadingNumber(c.text), c.value) << c.text;
}

// The panels' number boxes are narrower than the dialog font's digits: a long number is drawn
// condensed to fit instead of losing its last digit, and a short one keeps the normal width.
TEST_F(DialogTest, ANumberWiderThanItsBoxIsCondensedToFit) {
  WindowHandle panel = CreateModelessDialog(TRACK, nullptr, RecordingProc);
  auto* wait = qobject_cast<QLineEdit*>(DialogItem(panel, 1004));
  ASSERT_NE(wait, nullptr);
  SetItemText(panel, 1004, "2000");
  EXPECT_LT(wait->font().stretch(), 100);
  // Measured with the condensed font, the number has to fit the box less 4 pixels.
  EXPECT_LE(QFontMetrics(wait->font()).horizontalAdvance("2000"), wait->width() - 4);
  // The same box is used again, so the narrowing made for "2000" has to be undone for a short
  // number.
  SetItemText(panel, 1004, "60");
  EXPECT_EQ(wait->font().stretch(), 100);
  DestroyDialog(panel);
}

// A panel's buttons are worked with the mouse: a click sends its command but leaves no button
// with keyboard focus or the default button's look, either of which draws a frame that reads as
// "this one is chosen" beside the button the track panel holds down.
TEST_F(DialogTest, APanelsButtonsTakeNoFocusAndNoneLooksDefault) {
  WindowHandle panel = CreateModelessDialog(TRACK, nullptr, RecordingProc);
  panel->show();
  panel->activateWindow();
  // Runs events until the window system has exposed the panel, so that focus is judged on a window
  // that is really up.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
  auto* three = qobject_cast<QPushButton*>(DialogItem(panel, TRACK_BUTTON_IDS[3]));
  ASSERT_NE(three, nullptr);
  QTest::mouseClick(three, Qt::LeftButton);
  // The click is looked for anywhere in the list, so events sent while the panel opens do not
  // matter.
  EXPECT_NE(std::find(events.begin(), events.end(),
                      Event{DLG_COMMAND, TRACK_BUTTON_IDS[3], NOTIFY_CLICKED}),
            events.end());
  // Covers the button just clicked as well as the ones never touched.
  for (QPushButton* b : panel->findChildren<QPushButton*>()) {
    EXPECT_FALSE(b->hasFocus()) << b->text().toStdString();
    EXPECT_FALSE(b->isDefault()) << b->text().toStdString();
  }
  DestroyDialog(panel);
}

TEST_F(DialogTest, CheckingOneRadioButtonClearsTheOther) {
  Open();
  // One button is checked by code and the other by a click; the two have to exclude each other
  // across both ways.
  CheckRadio(dialog, 1029, true);
  EXPECT_TRUE(IsRadioChecked(dialog, 1029));
  QTest::mouseClick(qobject_cast<QRadioButton*>(DialogItem(dialog, 1030)), Qt::LeftButton);
  EXPECT_TRUE(IsRadioChecked(dialog, 1030));
  EXPECT_FALSE(IsRadioChecked(dialog, 1029));
}

TEST_F(DialogTest, AModalDialogBlocksItsOwnerButNotTheOwnersPanels) {
  WindowHandle owner = new QWidget;
  auto* owner_button = new QPushButton("x", owner);
  auto* already_off = new QPushButton("y", owner);
  // Disabled beforehand to show that the end of the modal run restores earlier states and does not
  // simply enable everything.
  already_off->setEnabled(false);
  WindowHandle panel = CreateModelessDialog(SMALL, owner, nullptr);
  QTimer::singleShot(0, [&] {
    EXPECT_FALSE(owner_button->isEnabled());
    EXPECT_TRUE(IsWindowEnabled(panel));
    EXPECT_TRUE(IsWindowEnabled(DialogItem(panel, 1)));
    // Cancel makes RecordingProc end the run with 9, which lets the blocking call below return.
    SendDialogCommand(ActiveModalDialog(), ID_CANCEL, NOTIFY_CLICKED);
  });
  EXPECT_EQ(RunModalDialog(SMALL, owner, RecordingProc), 9);
  EXPECT_TRUE(owner_button->isEnabled());
  EXPECT_FALSE(already_off->isEnabled());  // put back as it was
  delete owner;
}

TEST_F(DialogTest, ADialogEndedDuringInitDoesNotRun) {
  // Ends the dialog on its first event. If the modal loop started all the same, nothing here would
  // end it, so the test would hang instead of getting 3.
  auto ends_at_once = [](WindowHandle d, int event, int, int) {
    if (event == DLG_INIT) EndDialog(d, 3);
    return 1;
  };
  EXPECT_EQ(RunModalDialog(SMALL, nullptr, ends_at_once), 3);
}

// The prompt hook answers from a script and records what was asked.
struct ScriptedPrompts {
  std::vector<Prompt> asked;
  std::vector<std::pair<int, std::string>> answers;  // answer, chosen path
  // The tests fill answers and read asked after this call, so the hook works on these two members
  // themselves. The object therefore has to outlive every prompt it serves.
  ScriptedPrompts() { SetPromptHook(ScriptedPromptHook(asked, answers)); }
  // Runs before the members are destroyed, so no later prompt can reach them through the hook.
  ~ScriptedPrompts() { SetPromptHook(nullptr); }
};

std::string AskToCreate(std::string_view path) {
  return "create " + std::string(path) + "?";
}

TEST(Prompts, ANewNameIsConfirmedAndNoChoosesAgain) {
  const std::string dir = testing::TempDir();
  const std::string missing = dir + "/missing_song.mrv";
  const std::string existing = dir + "/existing_song.mrv";
  // Opening for writing and closing leaves an empty file, which is enough for the name to exist.
  // The other name is removed in case an earlier run left it behind.
  std::fclose(std::fopen(existing.c_str(), "wb"));
  std::filesystem::remove(missing);

  ScriptedPrompts prompts;
  // Picks the missing name, answers no to creating it, then picks the existing file, which raises
  // no question: three prompts in all.
  prompts.answers = {{1, missing}, {0, ""}, {1, existing}};
  std::string path = "start.mrv";
  EXPECT_EQ(ChooseFileName(PromptKind::SAVE_FILE, nullptr, "題", {{"M", "*.mrv"}}, "mrv", path,
                           AskToCreate),
            1);
  EXPECT_EQ(path, existing);
  ASSERT_EQ(prompts.asked.size(), 3u);
  EXPECT_EQ(prompts.asked[0].kind, PromptKind::SAVE_FILE);
  EXPECT_EQ(prompts.asked[0].path, "start.mrv");
  EXPECT_EQ(prompts.asked[0].default_suffix, "mrv");
  EXPECT_EQ(prompts.asked[1].kind, PromptKind::YES_NO);
  EXPECT_EQ(prompts.asked[1].text, AskToCreate(missing));
  EXPECT_EQ(prompts.asked[1].caption, "題");
  EXPECT_EQ(prompts.asked[2].path, missing);  // the dialog opens again on the refused name

  prompts.asked.clear();
  // Yes accepts the missing name at once, so the file dialog does not open again and two prompts
  // are asked.
  prompts.answers = {{1, missing}, {1, ""}};
  EXPECT_EQ(ChooseFileName(PromptKind::OPEN_FILE, nullptr, "題", {}, "mrv", path, AskToCreate), 1);
  EXPECT_EQ(path, missing);
  EXPECT_EQ(prompts.asked.size(), 2u);

  // Without a question a new name is taken as it is.
  std::filesystem::remove(missing);
  prompts.asked.clear();
  prompts.answers = {{1, missing}};
  path = "start.wav";
  EXPECT_EQ(ChooseFileName(PromptKind::SAVE_FILE, nullptr, "題", {}, "wav", path), 1);
  EXPECT_EQ(path, missing);
  ASSERT_EQ(prompts.asked.size(), 1u);
  EXPECT_EQ(prompts.asked[0].kind, PromptKind::SAVE_FILE);

  prompts.answers = {{0, ""}};
  EXPECT_EQ(ChooseFileName(PromptKind::OPEN_FILE, nullptr, "題", {}, "mrv", path), 0);
  EXPECT_EQ(path, missing);  // a cancelled dialog leaves the name alone
}

TEST(Prompts, MessagesAndQuestionsReachTheHook) {
  ScriptedPrompts prompts;
  // A message uses up an answer too: the 1 goes to ShowMessage and the 0 to the question, which
  // returns it.
  prompts.answers = {{1, ""}, {0, ""}};
  ShowMessage(nullptr, "初期化しました", "Message");
  EXPECT_EQ(AskYesNo(nullptr, "上書きしますか？", "同じ名前のファイルがあります"), 0);
  ASSERT_EQ(prompts.asked.size(), 2u);
  EXPECT_EQ(prompts.asked[0].kind, PromptKind::MESSAGE);
  EXPECT_EQ(prompts.asked[0].text, "初期化しました");
  EXPECT_EQ(prompts.asked[1].kind, PromptKind::YES_NO);
  EXPECT_EQ(prompts.asked[1].caption, "同じ名前のファイルがあります");
}

TEST(Prompts, RealMessageBoxesShowTheirCaptionTextAndButtonsWithNoIcon) {
  SetPromptHook(nullptr);
  // Holds copies taken while a box is up, because the boxes have closed by the time the checks
  // run.
  struct Seen {
    QString title, text;
    QMessageBox::Icon icon;
    qsizetype buttons;
    int width, caption_room;
  };
  std::vector<Seen> seen;
  // Answers the next message box with `button` once it is up.
  auto answer = [&seen](QMessageBox::StandardButton button) {
    // The timer is started before the blocking call and ticks inside the box's own event loop,
    // passing until a message box is active.
    auto* poll = new QTimer;
    // `button` is captured by value because answer has returned before the first tick; seen
    // belongs to the test and lives through all four boxes.
    QObject::connect(poll, &QTimer::timeout, [poll, &seen, button] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      seen.push_back({box->windowTitle(), box->text(), box->icon(), box->buttons().size(),
                      box->width(), CaptionRoom(box)});
      // Asks for the timer's deletion before the click that closes the box, so each call of answer
      // deals with one box.
      poll->deleteLater();
      box->button(button)->click();
    });
    poll->start(5);
  };

  answer(QMessageBox::Ok);
  ShowMessage(nullptr, "ファイルにアクセスできません", "");
  answer(QMessageBox::No);
  EXPECT_EQ(AskYesNo(nullptr, "上書きしますか？", "同じ名前のファイルがあります"), 0);
  answer(QMessageBox::Ok);
  ShowMessage(nullptr, "初期化しました", "Message");
  answer(QMessageBox::Yes);
  EXPECT_EQ(AskYesNo(nullptr, "上書きしますか？", "同じ名前のファイルがあります"), 1);

  // The entries are in call order: 0 is the message with the empty caption, 1 and 3 are the
  // questions.
  ASSERT_EQ(seen.size(), 4u);
  // An empty caption is shown blank, not replaced by the program's name.
  EXPECT_FALSE(seen[0].title.isEmpty());
  EXPECT_TRUE(seen[0].title.trimmed().isEmpty());
  EXPECT_EQ(seen[0].text, QStringLiteral("ファイルにアクセスできません"));
  EXPECT_EQ(seen[0].buttons, 1);
  EXPECT_EQ(seen[1].title, QStringLiteral("同じ名前のファイルがあります"));
  EXPECT_EQ(seen[1].buttons, 2);
  for (const Seen& s : seen) {
    EXPECT_EQ(s.icon, QMessageBox::NoIcon);
    // A short text does not leave the caption cut short by the window manager.
    EXPECT_GE(s.width, s.caption_room) << s.title.toStdString();
  }
}

// Some files block the reader forever (/proc/kmsg as root). The dialog must list such a folder
// without reading its files, or the program freezes for good.
TEST(Prompts, TheRealFileDialogListsAFolderWhoseFilesBlockTheirReader) {
  // Without the right to read this file a reader would fail instead of blocking, and the test
  // would prove nothing.
  if (::access("/proc/kmsg", R_OK) != 0) GTEST_SKIP() << "/proc/kmsg cannot be read here";
  SetPromptHook(nullptr);
  // Shared with the watchdog, which may still wake once after the test has returned.
  auto answered_flag = std::make_shared<std::atomic<bool>>(false);
  std::atomic<bool>& answered = *answered_flag;
  // A frozen dialog also stops the main thread's timers, so only another thread can end the test.
  // It checks up to 300 times, 100 ms apart, and so gives the dialog about 30 seconds.
  std::thread([answered_flag] {
    const std::atomic<bool>& answered = *answered_flag;
    for (int i = 0; i < 300 && !answered; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!answered) {
      std::fprintf(stderr, "The file dialog froze while listing /proc\n");
      // Leaves without running destructors or exit handlers, which might wait for the frozen main
      // thread.
      std::_Exit(1);
    }
  }).detach();
  int listed = 0;
  auto* poll = new QTimer;
  QObject::connect(poll, &QTimer::timeout, [&, poll] {
    auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dlg) return;
    // The list is found by the object name it has in Qt's own file dialog.
    auto* view = dlg->findChild<QAbstractItemView*>(QStringLiteral("listView"));
    // Counts the rows under the view's root, which is the folder being shown; with no view or
    // model yet the count is 0 and the next tick tries again.
    listed = view && view->model() ? view->model()->rowCount(view->rootIndex()) : 0;
    if (listed < 5) return;  // still being listed
    // Gives work queued for the new rows a chance to run while the dialog is still up, before it
    // is rejected.
    QApplication::processEvents();
    poll->deleteLater();
    dlg->reject();
  });
  poll->start(20);
  Prompt p;
  p.kind = PromptKind::SAVE_FILE;
  p.caption = "別名で保存";
  p.filters = {{"全ての形式 [*.*]", "*.*"}};
  // The folder part is what matters here: it makes the dialog open on /proc.
  p.path = "/proc/x.mrv";
  EXPECT_EQ(AskUser(p), 0);
  // Set once the dialog has returned, so the watchdog stops at its next wake instead of ending the
  // process.
  answered = true;
  EXPECT_GE(listed, 5);
}

TEST(Prompts, TheRealFileDialogOpensOnTheNameWithItsFiltersAndAllFilesMeansAll) {
  SetPromptHook(nullptr);
  // The process id keeps test runs that overlap in time in separate folders.
  const std::filesystem::path dir =
      std::filesystem::path(testing::TempDir()) / ("file_dialog_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  QStringList filters;
  QString shown_dir, suffix, title;
  auto* poll = new QTimer;
  QObject::connect(poll, &QTimer::timeout, [&, poll] {
    auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dlg) return;
    // The settings are copied out while the dialog exists; reject then makes AskUser return 0.
    filters = dlg->nameFilters();
    shown_dir = dlg->directory().absolutePath();
    suffix = dlg->defaultSuffix();
    title = dlg->windowTitle();
    poll->deleteLater();
    dlg->reject();
  });
  poll->start(5);
  Prompt p;
  p.kind = PromptKind::OPEN_FILE;
  p.caption = "曲データの読み込み";
  p.filters = {{"MurvaneData[*.mrv]", "*.mrv"}, {"全ての形式 [*.*]", "*.*"}};
  p.default_suffix = "mrv";
  // song.mrv is never created; the dialog has to open on its folder all the same.
  p.path = (dir / "song.mrv").string();
  EXPECT_EQ(AskUser(p), 0);  // cancelled

  EXPECT_EQ(title, QStringLiteral("曲データの読み込み"));
  EXPECT_EQ(shown_dir, QString::fromStdString(dir.string()));
  EXPECT_EQ(suffix, QStringLiteral("mrv"));
  // Each filter shows its label followed by the pattern in brackets. The pattern *.* is turned
  // into *, which also matches names without a dot.
  EXPECT_EQ(filters.join(QStringLiteral(" | ")).toStdString(),
            "MurvaneData[*.mrv] (*.mrv) | 全ての形式 [*.*] (*)");
  std::filesystem::remove_all(dir);
}

}  // namespace
