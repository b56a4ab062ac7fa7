// The progress window of a long task: hidden until its delay has passed, then showing the part
// done with its caption and label, application-modal; its cancel button is reported; closing
// it removes the window.

#include <gtest/gtest.h>

#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <thread>

#include "platform/ui/window_system.h"

namespace {

const ProgressSpec SPEC = {"書き出し", "書き出しています…", "中止", 0};

QProgressDialog* Shown(const ProgressWindow* progress) {
  return qobject_cast<QProgressDialog*>(ProgressWindowHandle(progress));
}

TEST(ProgressWindow, ShowsOnlyOnceItsDelayHasPassed) {
  ProgressSpec spec = SPEC;
  spec.delay_ms = 60'000;
  ProgressWindow* progress = OpenProgressWindow(nullptr, spec);
  SetProgress(progress, 1, 2);
  EXPECT_EQ(ProgressWindowHandle(progress), nullptr);
  EXPECT_FALSE(ProgressCancelled(progress));
  CloseProgressWindow(progress);

  spec.delay_ms = 20;
  progress = OpenProgressWindow(nullptr, spec);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  SetProgress(progress, 1, 4);
  QProgressDialog* dialog = Shown(progress);
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(dialog->windowTitle().toStdString(), "書き出し");
  EXPECT_EQ(dialog->labelText().toStdString(), "書き出しています…");
  EXPECT_EQ(dialog->windowModality(), Qt::ApplicationModal);
  EXPECT_EQ(dialog->value() * 4, dialog->maximum());  // a quarter done
  CloseProgressWindow(progress);
}

TEST(ProgressWindow, TheCancelButtonIsReportedAndClosingRemovesTheWindow) {
  ProgressWindow* progress = OpenProgressWindow(nullptr, SPEC);
  SetProgress(progress, 0, 0);
  QPointer<QProgressDialog> dialog = Shown(progress);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->value(), dialog->maximum());  // nothing to do is all done
  QPushButton* cancel = dialog->findChild<QPushButton*>();
  ASSERT_NE(cancel, nullptr);
  EXPECT_EQ(cancel->text().toStdString(), "中止");
  EXPECT_FALSE(ProgressCancelled(progress));
  QTest::mouseClick(cancel, Qt::LeftButton);
  EXPECT_TRUE(ProgressCancelled(progress));
  SetProgress(progress, 1, 2);
  EXPECT_TRUE(ProgressCancelled(progress));  // it stays cancelled
  CloseProgressWindow(progress);
  EXPECT_TRUE(dialog.isNull());
}

}  // namespace
