#pragma once
// The shell started offscreen (ShellTest) with a menu dialog driven as a user drives it:
// typing into its real edit boxes, pressing its real buttons and keys, the message boxes
// answered and recorded by the prompt hook.

#include <QAbstractButton>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <map>
#include <string>

#include "app/screens/windows.h"
#include "platform/ui/frame_window.h"
#include "tests/app/app_fixture.h"

class DialogTest : public ShellTest {
 protected:
  // Opens the dialog of a menu command and runs `body` in it. A dialog the body leaves open is
  // closed afterwards (and `left_open` says so), so a test never hangs in a modal loop.
  void InDialog(int command, const std::function<void(WindowHandle)>& body) {
    left_open = false;
    bool ran = false;
    QTimer::singleShot(0, [&] {
      WindowHandle dlg = ActiveModalDialog();
      if (!dlg) return;
      ran = true;
      body(dlg);
      if (ActiveModalDialog() == dlg) {
        left_open = true;
        EndDialog(dlg, 0);
      }
    });
    ASSERT_EQ(TriggerMenuCommand(main_window, command), 1);
    ASSERT_TRUE(ran) << "no dialog opened for command " << command;
    EXPECT_EQ(ActiveModalDialog(), nullptr);
  }

  static QLineEdit* Edit(WindowHandle dlg, int id) {
    auto* e = qobject_cast<QLineEdit*>(DialogItem(dlg, id));
    EXPECT_NE(e, nullptr) << "no edit box " << id;
    return e;
  }

  // Replaces the field's text by typing, as a user selects it and types over it.
  static void Type(WindowHandle dlg, int id, const std::string& text) {
    QLineEdit* e = Edit(dlg, id);
    if (!e) return;
    e->setFocus();
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Backspace);
    QTest::keyClicks(e, QString::fromStdString(text));
  }

  using Fields = std::map<int, std::string>;  // control id -> typed text
  static void TypeAll(WindowHandle dlg, const Fields& fields) {
    for (const auto& [id, text] : fields)
      Type(dlg, id, text);
  }

  static std::string Text(WindowHandle dlg, int id) {
    QLineEdit* e = Edit(dlg, id);
    return e ? e->text().toStdString() : std::string();
  }

  static void Press(WindowHandle dlg, int id) {
    auto* b = qobject_cast<QAbstractButton*>(DialogItem(dlg, id));
    ASSERT_NE(b, nullptr) << "no button " << id;
    QTest::mouseClick(b, Qt::LeftButton);
  }

  // Clicks a list's entry, scrolled into view first, as a user picks it.
  static void ClickListRow(WindowHandle dlg, int id, int row) {
    auto* list = qobject_cast<QListWidget*>(DialogItem(dlg, id));
    ASSERT_NE(list, nullptr) << "no list " << id;
    list->scrollToItem(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(row)).center());
  }

  // The message boxes shown since the last call, as "caption|text".
  std::vector<std::string> TakeMessages() {
    std::vector<std::string> out;
    for (const Prompt& p : asked)
      out.push_back(p.caption + "|" + p.text);
    asked.clear();
    return out;
  }

  bool left_open = false;
};
