// The table of screens walked row by row: every template is one screen with a procedure, the
// menu and the table agree, every dialog opens offscreen the way the program opens it, and the
// panels are the ones the table makes.

#include <QTimer>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/screens/screens.h"
#include "app/screens/windows.h"
#include "platform/ui/frame_window.h"
#include "resources/templates.h"
#include "tests/app/app_fixture.h"

namespace {

std::vector<int> MenuCommands() {
  std::vector<int> ids;
  for (const MenuPositionTemplate& p : MURVANE_MENU.positions) {
    if (p.items.empty()) ids.push_back(p.command_id);
    for (const MenuItemTemplate& item : p.items) {
      if (item.id != 0) ids.push_back(item.id);  // 0 is a separator
    }
  }
  return ids;
}

TEST(ScreenTable, EveryTemplateIsOneScreenWithAProcedure) {
  EXPECT_EQ(AllScreens().size(), AllDialogTemplates().size());
  for (const DialogTemplate* tpl : AllDialogTemplates()) {
    SCOPED_TRACE(tpl->name);
    const auto rows = std::count_if(AllScreens().begin(), AllScreens().end(),
                                    [tpl](const Screen& s) { return s.tpl == tpl; });
    EXPECT_EQ(rows, 1);
    const Screen* s = ScreenOf(*tpl);
    ASSERT_NE(s, nullptr);
    EXPECT_NE(s->proc, nullptr);
    EXPECT_EQ(ProcedureOf(*tpl), s->proc);
    // A panel is shown as soon as it is made and opened by no command.
    EXPECT_EQ(s->panel != nullptr, (tpl->style & DS_VISIBLE) != 0);
    if (s->panel) {
      EXPECT_EQ(s->command, NO_COMMAND);
    }
  }
}

TEST(ScreenTable, TheMenuAndTheTableAgree) {
  const std::vector<int> menu = MenuCommands();
  std::set<int> row_commands;
  for (const Screen& s : AllScreens()) {
    if (s.command == NO_COMMAND) continue;
    SCOPED_TRACE(s.tpl->name);
    EXPECT_TRUE(row_commands.insert(s.command).second) << "two rows share " << s.command;
    EXPECT_NE(std::find(menu.begin(), menu.end(), s.command), menu.end());
    EXPECT_EQ(ScreenOfCommand(s.command), &s);
  }
  // Every menu entry does something: it opens a screen or is one of the shell's commands,
  // never both.
  std::set<int> shell_commands;
  for (const ShellCommand& c : ShellCommands()) {
    EXPECT_NE(std::find(menu.begin(), menu.end(), c.id), menu.end()) << c.id;
    EXPECT_NE(c.run, nullptr);
    shell_commands.insert(c.id);
  }
  for (int id : menu) {
    EXPECT_EQ(row_commands.count(id) + shell_commands.count(id), 1u) << id;
  }
  EXPECT_EQ(ScreenOfCommand(NO_COMMAND), nullptr);
}

using Screens = ShellTest;

TEST_F(Screens, EveryDialogOpensAsTheProgramOpensIt) {
  for (const Screen& s : AllScreens()) {
    if (s.panel) continue;
    SCOPED_TRACE(s.tpl->name);
    bool opened = false;
    QTimer::singleShot(0, [&] {
      WindowHandle dlg = ActiveModalDialog();
      if (!dlg) return;
      opened = true;
      EXPECT_EQ(WindowCaption(dlg), s.tpl->caption);
      for (const ControlTemplate& c : s.tpl->controls) {
        if (c.id != NO_ID) {
          EXPECT_NE(DialogItem(dlg, c.id), nullptr) << c.id;
        }
      }
      EndDialog(dlg, 0);
    });
    if (s.command != NO_COMMAND) {
      EXPECT_EQ(TriggerMenuCommand(main_window, s.command), 1);
    } else {
      RunDialogScreen(*s.tpl);
    }
    EXPECT_TRUE(opened);
    EXPECT_EQ(ActiveModalDialog(), nullptr);
  }
}

TEST_F(Screens, ThePanelsAreTheOnesTheTableMakes) {
  std::vector<WindowHandle> made;
  for (const Screen& s : AllScreens()) {
    if (!s.panel) continue;
    SCOPED_TRACE(s.tpl->name);
    ASSERT_NE(*s.panel, nullptr);
    EXPECT_EQ(WindowCaption(*s.panel), s.tpl->caption);
    EXPECT_TRUE(IsWindowVisible(*s.panel));
    made.push_back(*s.panel);
  }
  // Each template shown as soon as it is made is one panel the table made.
  const auto shown = std::count_if(AllDialogTemplates().begin(), AllDialogTemplates().end(),
                                   [](const DialogTemplate* t) { return t->style & DS_VISIBLE; });
  EXPECT_EQ(made.size(), size_t(shown));
  EXPECT_EQ(Panels(), made);
  EXPECT_EQ(*ScreenOf(PLAYER)->panel, player_panel);
  EXPECT_EQ(*ScreenOf(TRACK)->panel, track_panel);
  // A panel is no dialog to run.
  EXPECT_EQ(RunDialogScreen(PLAYER), 0);
  EXPECT_EQ(ActiveModalDialog(), nullptr);
}

}  // namespace
