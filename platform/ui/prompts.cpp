// Message boxes and file dialogs, all through one hook that tests can replace.

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLibraryInfo>
#include <QListView>
#include <QLocale>
#include <QMessageBox>
#include <QSplitter>
#include <QStringList>
#include <QTimer>
#include <QTranslator>
#include <QTreeView>
#include <vector>

#include "platform/ui/dialog_layout.h"
#include "platform/ui/window_system.h"

namespace {

PromptHook& Hook() {
  static PromptHook hook;
  return hook;
}

QString FromUtf8(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

int RunMessageBox(const Prompt& p) {
  // The platform shows the program's name in place of an empty title; a blank one stays blank.
  const QString caption = p.caption.empty() ? QStringLiteral(" ") : FromUtf8(p.caption);
  QMessageBox box(
      QMessageBox::NoIcon, caption, FromUtf8(p.text),
      p.kind == PromptKind::YES_NO ? (QMessageBox::Yes | QMessageBox::No) : QMessageBox::Ok,
      p.owner);
  // A box is only as wide as its text; a short text would leave its caption cut short.
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
    grid->addItem(new QSpacerItem(CaptionRoom(&box), 0, QSizePolicy::Minimum), grid->rowCount(), 0,
                  1, grid->columnCount());
  }
  const int answer = box.exec();
  return p.kind == PromptKind::YES_NO ? (answer == QMessageBox::Yes ? 1 : 0) : 1;
}

// Icons and type names from the name alone. The stock ones read the start of every file to
// guess its type, and reading some files never returns (/proc/kmsg, a stalled network
// mount): the dialog, and the whole program with it, would freeze in that folder. The icons
// of the two kinds come from the icon theme, or from the style where there is none: a null
// icon would leave folders and files looking alike, and the dialog's side bar, which scales
// up every icon it shows, would warn of a null picture at every dialog.
class NameOnlyIconProvider : public QFileIconProvider {
 public:
  QIcon icon(const QFileInfo& info) const override {
    return QFileIconProvider::icon(info.isDir() ? Folder : File);
  }
  QString type(const QFileInfo& info) const override {
    if (info.isDir()) return QStringLiteral("フォルダー");
    const QString suffix = info.suffix();
    return suffix.isEmpty() ? QStringLiteral("ファイル")
                            : suffix.toUpper() + QStringLiteral(" ファイル");
  }
};

// The file list's sizes and dates written the Japanese way ("2 バイト", "2026/12/25 0:33"),
// whatever the user's locale: the file system model writes them in the system's.
class JapaneseSizesAndDates : public QIdentityProxyModel {
 public:
  static constexpr int SIZE_COLUMN = 1;
  static constexpr int DATE_COLUMN = 3;

  QVariant data(const QModelIndex& index, int role) const override {
    auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
    if (role != Qt::DisplayRole || !files) return QIdentityProxyModel::data(index, role);
    const QModelIndex source = mapToSource(index);
    const QLocale japanese(QLocale::Japanese, QLocale::Japan);
    if (index.column() == SIZE_COLUMN && !files->isDir(source))
      return japanese.formattedDataSize(files->size(source));
    if (index.column() == DATE_COLUMN)
      return japanese.toString(files->lastModified(source), QLocale::ShortFormat);
    return QIdentityProxyModel::data(index, role);
  }
};

// The detail view's size, type and date columns as wide as their titles and entries, with the
// names in the rest of the row, so that no column is cut off or needs a sideways scroll; and
// the side bar as wide as its places' names.
void ShowEveryColumn(QFileDialog& dlg) {
  dlg.setViewMode(QFileDialog::Detail);
  if (auto* view = dlg.findChild<QTreeView*>(QStringLiteral("treeView"))) {
    QHeaderView* header = view->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column = 1; column < header->count(); ++column)
      header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
  }
  // The dialog puts back the side bar's last width as it shows; widen it after that.
  QTimer::singleShot(0, &dlg, [&dlg] {
    auto* sidebar = dlg.findChild<QListView*>(QStringLiteral("sidebar"));
    auto* splitter = dlg.findChild<QSplitter*>(QStringLiteral("splitter"));
    if (!sidebar || !splitter || splitter->count() != 2) return;
    const QAbstractItemView* places = sidebar;
    const int wanted =
        places->sizeHintForColumn(0) + sidebar->width() - sidebar->viewport()->width();
    const QList<int> sizes = splitter->sizes();
    const int total = sizes[0] + sizes[1];
    if (sizes[0] < wanted && total > 2 * wanted) splitter->setSizes({wanted, total - wanted});
  });
}

// "*.wav" -> "wav"; "" for a pattern of several extensions or of every file.
QString SingleSuffixOf(const QString& pattern) {
  if (!pattern.startsWith(QStringLiteral("*.")) || pattern.contains(QLatin1Char(' '))) return {};
  const QString suffix = pattern.mid(2);
  if (suffix.isEmpty() || suffix.contains(QLatin1Char('*'))) return {};
  return suffix;
}

int RunFileDialog(Prompt& p) {
  NameOnlyIconProvider icons;  // outlives the dialog, which does not own it
  QFileDialog dlg(p.owner, FromUtf8(p.caption));
  dlg.setIconProvider(&icons);
  dlg.setProxyModel(new JapaneseSizesAndDates);  // the dialog owns it
  dlg.setAcceptMode(p.kind == PromptKind::SAVE_FILE ? QFileDialog::AcceptSave
                                                    : QFileDialog::AcceptOpen);
  // Any name may be chosen; whether it exists is asked afterwards, and the caller asks
  // before it overwrites.
  dlg.setFileMode(QFileDialog::AnyFile);
  dlg.setOptions(QFileDialog::DontConfirmOverwrite | QFileDialog::HideNameFilterDetails);
  QStringList filters;
  for (const FileFilter& f : p.filters) {
    // "*.*" means every file; here it would leave out the names without a dot.
    const QString pattern = f.pattern == "*.*" ? QStringLiteral("*") : FromUtf8(f.pattern);
    filters << FromUtf8(f.label) + QStringLiteral(" (") + pattern + QStringLiteral(")");
  }
  if (!filters.isEmpty()) dlg.setNameFilters(filters);
  if (!p.default_suffix.empty()) {
    dlg.setDefaultSuffix(FromUtf8(p.default_suffix));
    // A name typed without an extension takes the extension of the filter picked last (the
    // dialog itself swaps an extension the name has); "every file" keeps the caller's. The
    // dialog reports the filter by its shown text, which leaves the patterns out, so the
    // filter is found by its place in the dialog's list of types.
    std::vector<QString> suffixes;
    for (const FileFilter& f : p.filters)
      suffixes.push_back(SingleSuffixOf(FromUtf8(f.pattern)));
    const QString fallback = FromUtf8(p.default_suffix);
    QObject::connect(&dlg, &QFileDialog::filterSelected, &dlg, [&dlg, suffixes, fallback] {
      const auto* types = dlg.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
      const int index = types ? types->currentIndex() : -1;
      const bool known = index >= 0 && size_t(index) < suffixes.size();
      const QString suffix = known ? suffixes[size_t(index)] : QString();
      dlg.setDefaultSuffix(suffix.isEmpty() ? fallback : suffix);
    });
  }
  if (!p.path.empty()) {
    const QFileInfo start(QFile::decodeName(p.path.c_str()));
    dlg.setDirectory(start.absolutePath());
    dlg.selectFile(start.fileName());
  } else {
    dlg.setDirectory(QDir::currentPath());
  }
  ShowEveryColumn(dlg);
  if (dlg.exec() != QDialog::Accepted) return 0;
  const QStringList chosen = dlg.selectedFiles();
  if (chosen.isEmpty()) return 0;
  p.path = QFile::encodeName(chosen.first()).toStdString();
  return 1;
}

}  // namespace

int UseJapaneseQtTexts() {
  static QTranslator* installed = nullptr;
  if (installed) return 1;
  auto* translator = new QTranslator(QCoreApplication::instance());
  if (!translator->load(QStringLiteral("qtbase_ja"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return 0;
  }
  QCoreApplication::installTranslator(translator);
  installed = translator;
  return 1;
}

void SetPromptHook(PromptHook hook) {
  Hook() = std::move(hook);
}

int AskUser(Prompt& prompt) {
  if (Hook()) return Hook()(prompt);
  switch (prompt.kind) {
    case PromptKind::MESSAGE:
    case PromptKind::YES_NO:
      return RunMessageBox(prompt);
    case PromptKind::OPEN_FILE:
    case PromptKind::SAVE_FILE:
      return RunFileDialog(prompt);
  }
  return 0;
}

void ShowMessage(WindowHandle owner, std::string_view text, std::string_view caption) {
  Prompt p;
  p.kind = PromptKind::MESSAGE;
  p.owner = owner;
  p.text = text;
  p.caption = caption;
  AskUser(p);
}

int AskYesNo(WindowHandle owner, std::string_view text, std::string_view caption) {
  Prompt p;
  p.kind = PromptKind::YES_NO;
  p.owner = owner;
  p.text = text;
  p.caption = caption;
  return AskUser(p);
}

int ChooseFileName(PromptKind kind, WindowHandle owner, std::string_view title,
                   const std::vector<FileFilter>& filters, std::string_view default_suffix,
                   std::string& path, CreateQuestion create_question) {
  std::string shown = path;
  for (;;) {
    Prompt p;
    p.kind = kind;
    p.owner = owner;
    p.caption = title;
    p.filters = filters;
    p.default_suffix = default_suffix;
    p.path = shown;
    if (!AskUser(p) || p.path.empty()) return 0;
    // A name that does not exist yet is confirmed first where asked; "no" goes back to the
    // dialog.
    if (!create_question || QFileInfo::exists(QFile::decodeName(p.path.c_str())) ||
        AskYesNo(owner, create_question(p.path), title)) {
      path = p.path;
      return 1;
    }
    shown = p.path;
  }
}
