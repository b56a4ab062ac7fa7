// Qt's own dialogs as the program shows them: the real file dialog (no warning, an icon for
// every entry, every column whole) and Qt's own texts in Japanese beside the program's.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QIcon>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QTreeView>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/window_system.h"
#include "tests/ui/scroll_bar_menu.h"

namespace {

// Every message Qt writes while one of these lives.
class QtMessages {
 public:
  QtMessages() {
    Collected().clear();
    previous_ =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
          Collected().push_back(text.toStdString());
        });
  }
  ~QtMessages() { qInstallMessageHandler(previous_); }
  const std::vector<std::string>& All() const { return Collected(); }

 private:
  static std::vector<std::string>& Collected() {
    static std::vector<std::string> messages;
    return messages;
  }
  QtMessageHandler previous_;
};

// A folder of its own with a sub-folder and a song in it.
class Folder {
 public:
  Folder()
      : path_(std::filesystem::path(testing::TempDir()) /
              ("qt_dialogs_" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(path_ / "songs");
    std::ofstream(path_ / "song.mrv") << "Mrv-01";
  }
  ~Folder() { std::filesystem::remove_all(path_); }
  std::string Song() const { return (path_ / "song.mrv").string(); }

 private:
  std::filesystem::path path_;
};

// Opens the real file dialog on `path` and, once it is up and has listed its two entries,
// hands it to `look`; then cancels it.
void LookAtFileDialog(const std::string& path, const std::function<void(QFileDialog*)>& look) {
  SetPromptHook(nullptr);
  bool looked = false;
  auto* poll = new QTimer;
  QObject::connect(poll, &QTimer::timeout, [&, poll] {
    auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dlg) return;
    auto* view = dlg->findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!view || !view->model() || view->model()->rowCount(view->rootIndex()) < 2) return;
    QApplication::processEvents();
    poll->deleteLater();
    look(dlg);
    looked = true;
    dlg->reject();
  });
  poll->start(10);
  Prompt p;
  p.kind = PromptKind::SAVE_FILE;
  p.caption = "別名で保存";
  p.filters = {{"MurvaneData[*.mrv]", "*.mrv"}, {"全ての形式 [*.*]", "*.*"}};
  p.default_suffix = "mrv";
  p.path = path;
  EXPECT_EQ(AskUser(p), 0);
  EXPECT_TRUE(looked) << "the file dialog never listed its folder";
}

bool HasJapanese(const QString& text) {
  for (QChar c : text)
    if (c.unicode() >= 0x3000) return true;
  return false;
}

// Saves through the real dialog: types `name`, picks the filter at `filter` and accepts.
std::string SaveThroughFileDialog(const std::vector<FileFilter>& filters, const std::string& suffix,
                                  int filter, const std::string& name, const std::string& folder) {
  SetPromptHook(nullptr);
  auto* poll = new QTimer;
  QObject::connect(poll, &QTimer::timeout, [&, poll] {
    auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dlg) return;
    poll->deleteLater();
    // The name as typed, then the filter picked in the dialog's own filter box.
    dlg->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
        ->setText(QString::fromStdString(name));
    auto* types = dlg->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    types->setCurrentIndex(filter);
    // What the box sends when the user picks an entry.
    emit types->activated(filter);
    emit types->textActivated(types->itemText(filter));
    QMetaObject::invokeMethod(dlg, "accept");
  });
  poll->start(10);
  Prompt p;
  p.kind = PromptKind::SAVE_FILE;
  p.caption = "書き出し";
  p.filters = filters;
  p.default_suffix = suffix;
  p.path = folder + "/";
  if (AskUser(p) != 1) return "(cancelled)";
  return std::filesystem::path(p.path).filename().string();
}

// Picking a filter makes its extension the name's: a name without one takes it, and the dialog
// swaps one the name has; a filter of every file leaves the caller's default.
TEST(QtDialogs, ANameWithoutExtensionTakesThePickedFiltersExtension) {
  Folder folder;
  const std::string dir = std::filesystem::path(folder.Song()).parent_path().string();
  const std::vector<FileFilter> formats = {
      {"WAVE[*.wav]", "*.wav"}, {"FLAC[*.flac]", "*.flac"}, {"MP3[*.mp3]", "*.mp3"}};
  const std::vector<FileFilter> songs = {{"MurvaneData[*.mrv]", "*.mrv"},
                                         {"全ての形式 [*.*]", "*.*"}};
  struct Case {
    const std::vector<FileFilter>* filters;
    const char* suffix;
    int filter;
    const char* name;
    const char* chosen;
  } cases[] = {
      {&formats, "wav", 0, "tune", "tune.wav"},
      {&formats, "wav", 1, "tune", "tune.flac"},
      {&formats, "wav", 2, "tune", "tune.mp3"},
      {&formats, "wav", 1, "NewData.wav", "NewData.flac"},
      {&formats, "wav", 2, "tune.FLAC", "tune.mp3"},
      {&formats, "wav", 1, "tune.ogg", "tune.flac"},
      {&songs, "mrv", 1, "tune", "tune.mrv"},
      {&songs, "mrv", 0, "tune", "tune.mrv"},
      {&songs, "mrv", 1, "tune.mrv", "tune.mrv"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " with filter " + std::to_string(c.filter));
    EXPECT_EQ(SaveThroughFileDialog(*c.filters, c.suffix, c.filter, c.name, dir), c.chosen);
  }
}

TEST(QtDialogs, TheFileDialogWritesNoWarningAndShowsAnIconForEveryEntry) {
  Folder folder;
  QtMessages messages;
  LookAtFileDialog(folder.Song(), [](QFileDialog* dlg) {
    auto* view = dlg->findChild<QTreeView*>(QStringLiteral("treeView"));
    const QAbstractItemModel* model = view->model();
    for (int row = 0; row < model->rowCount(view->rootIndex()); ++row) {
      const QModelIndex entry = model->index(row, 0, view->rootIndex());
      EXPECT_FALSE(entry.data(Qt::DecorationRole).value<QIcon>().isNull())
          << entry.data().toString().toStdString() << " has no icon";
    }
  });
  for (const std::string& m : messages.All())
    EXPECT_EQ(m.find("null pixmap"), std::string::npos) << m;
}

// The detail view shows every column (name, size, type, date) whole, without scrolling
// sideways, each at least as wide as its title and its entries.
TEST(QtDialogs, TheFileDialogShowsEveryColumnWhole) {
  Folder folder;
  LookAtFileDialog(folder.Song(), [](QFileDialog* dlg) {
    EXPECT_EQ(dlg->viewMode(), QFileDialog::Detail);
    auto* view = dlg->findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_TRUE(view->isVisible());
    QHeaderView* header = view->header();
    const QAbstractItemView* items = view;
    for (int column = 0; column < header->count(); ++column) {
      const std::string name =
          header->model()->headerData(column, Qt::Horizontal).toString().toStdString();
      EXPECT_FALSE(header->isSectionHidden(column)) << name;
      EXPECT_LE(header->sectionViewportPosition(column) + header->sectionSize(column),
                view->viewport()->width())
          << name << " runs past the view";
      EXPECT_GE(header->sectionSize(column), header->sectionSizeHint(column)) << name;
      EXPECT_GE(header->sectionSize(column), items->sizeHintForColumn(column)) << name;
    }
    // The side bar shows its places' names whole ("コンピュータ").
    auto* sidebar = dlg->findChild<QListView*>(QStringLiteral("sidebar"));
    ASSERT_NE(sidebar, nullptr);
    const QAbstractItemView* places = sidebar;
    EXPECT_GE(sidebar->viewport()->width(), places->sizeHintForColumn(0));
  });
}

bool HasLatinLetter(const QString& text) {
  for (QChar c : text)
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) return true;
  return false;
}

// Whatever the user's locale, the list writes types, sizes and dates in Japanese: "フォルダー",
// "MRV ファイル", "6 バイト", "2026/12/25 0:33".
TEST(QtDialogs, TheFileDialogWritesTypesSizesAndDatesInJapanese) {
  Folder folder;
  LookAtFileDialog(folder.Song(), [](QFileDialog* dlg) {
    auto* view = dlg->findChild<QTreeView*>(QStringLiteral("treeView"));
    const QAbstractItemModel* model = view->model();
    for (int row = 0; row < model->rowCount(view->rootIndex()); ++row) {
      auto text = [&](int column) {
        return model->index(row, column, view->rootIndex()).data().toString();
      };
      const bool folder = text(0) == QStringLiteral("songs");
      EXPECT_EQ(text(2), folder ? QStringLiteral("フォルダー") : QStringLiteral("MRV ファイル"));
      if (!folder) {
        EXPECT_EQ(text(1), QStringLiteral("6 バイト"));
      }
      EXPECT_FALSE(text(3).isEmpty());
      EXPECT_FALSE(HasLatinLetter(text(3))) << text(3).toStdString();
    }
  });
}

// Qt's own texts speak Japanese, as the program's do: the file dialog's buttons and column
// titles, the Yes and No of a question, a scroll bar's own menu.
TEST(QtDialogs, QtsOwnTextsAreJapanese) {
  ASSERT_EQ(UseJapaneseQtTexts(), 1);
  Folder folder;
  LookAtFileDialog(folder.Song(), [](QFileDialog* dlg) {
    for (QPushButton* b : dlg->findChild<QDialogButtonBox*>()->findChildren<QPushButton*>())
      EXPECT_TRUE(HasJapanese(b->text())) << b->text().toStdString();
    QHeaderView* header = dlg->findChild<QTreeView*>(QStringLiteral("treeView"))->header();
    for (int column = 0; column < header->count(); ++column) {
      const QString title = header->model()->headerData(column, Qt::Horizontal).toString();
      EXPECT_TRUE(HasJapanese(title)) << title.toStdString();
    }
  });

  QStringList buttons;
  auto* poll = new QTimer;
  QObject::connect(poll, &QTimer::timeout, [&, poll] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    poll->deleteLater();
    buttons = {box->button(QMessageBox::Yes)->text(), box->button(QMessageBox::No)->text()};
    box->button(QMessageBox::No)->click();
  });
  poll->start(5);
  EXPECT_EQ(AskYesNo(nullptr, "上書きしますか？", "同じ名前のファイルがあります"), 0);
  ASSERT_EQ(buttons.size(), 2);
  EXPECT_TRUE(buttons[0].contains(QStringLiteral("はい"))) << buttons[0].toStdString();
  EXPECT_TRUE(buttons[1].contains(QStringLiteral("いいえ"))) << buttons[1].toStdString();

  QScrollBar bar(Qt::Horizontal);
  bar.resize(200, 16);
  bar.show();
  QStringList entries;
  QTimer::singleShot(0, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return;
    for (QAction* a : menu->actions())
      if (!a->isSeparator()) entries << a->text();
    menu->close();
  });
  QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(100, 8), bar.mapToGlobal(QPoint(100, 8)));
  QApplication::sendEvent(&bar, &e);
  ASSERT_FALSE(entries.isEmpty());
  for (const QString& entry : entries)
    EXPECT_TRUE(HasJapanese(entry)) << entry.toStdString();
}

}  // namespace
