/*
 * Answers the program's file questions with Qt's dialog and translates between the two
 * conventions. A request's filters become Qt name filter lines, its position counted from 1
 * becomes a selected line, and the user's choice is turned back into paths and a position. The
 * three questions share prepare for title, filters and folder and then set their own mode. Output
 * arguments are written only when the user accepts.
 */
#include "ui/file_dialogs_qt.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include "ui/dialog_owner_qt.h"

namespace {
QString qs(const std::string& text) { return QString::fromStdString(text); }

void prepare(QFileDialog& dialog, const FileDialogRequest& request) {
  // Qt wants this option set before other properties of the dialog are changed.
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setWindowTitle(qs(request.title));
  QStringList filters = qtNameFilters(request.filters);
  dialog.setNameFilters(filters);
  // Positions count from 1. Zero or one beyond the list selects nothing, and Qt stays on its first
  // filter.
  int index = request.filterIndex - 1;
  if (index >= 0 && index < filters.size()) dialog.selectNameFilter(filters[index]);
  // A folder that no longer exists is passed over, and the dialog opens in Qt's own choice of
  // directory.
  if (!request.folder.empty() && QFileInfo(qs(request.folder)).isDir())
    dialog.setDirectory(qs(request.folder));
}
}  // namespace

QString filterSuffix(const QString& line) {
  // Searching from the end skips parentheses in the description: "图片(A) (*.png *.PNG)" yields
  // "*.png" and then "png".
  const qsizetype open = line.lastIndexOf('(');
  const qsizetype close = line.lastIndexOf(')');
  if (open < 0 || close <= open) return {};
  const QString first = line.mid(open + 1, close - open - 1).section(' ', 0, 0).trimmed();
  if (!first.startsWith(QStringLiteral("*."))) return {};
  const QString suffix = first.mid(2);
  // A wildcard is no usable extension: "*.*" leaves "*" after the first two characters and gives
  // an empty result.
  return suffix.contains('*') || suffix.contains('?') ? QString() : suffix;
}

QStringList qtNameFilters(const std::vector<FileFilter>& filters) {
  QStringList lines;
  for (const FileFilter& filter : filters) {
    QStringList patterns;
    for (const QString& pattern : qs(filter.pattern).split(';', Qt::SkipEmptyParts)) {
      QString trimmed = pattern.trimmed();
      // The form as written comes first and repeats are dropped, so "*.JPG;*.png" becomes "*.JPG
      // *.jpg *.png *.PNG". filterSuffix therefore returns the extension in the case the filter
      // was written in.
      for (const QString& form : {trimmed, trimmed.toLower(), trimmed.toUpper()})
        if (!patterns.contains(form)) patterns.append(form);
    }
    // The description already names the types; Qt reads the patterns from
    // the last parentheses of the line.
    lines.append(QStringLiteral("%1 (%2)").arg(qs(filter.description), patterns.join(' ')));
  }
  return lines;
}

bool QtFileDialogs::askSaveFile(const FileDialogRequest& request, std::string& path,
                                int& filterIndex) {
  QFileDialog dialog(dialogOwner(owner_));
  prepare(dialog, request);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
  if (!request.defaultExtension.empty()) dialog.setDefaultSuffix(qs(request.defaultExtension));
  // A name typed without an extension gets the chosen type's, not the first's.
  QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& line) {
    const QString suffix = filterSuffix(line);
    // If the request named no default extension, the suffix stays empty whichever type is chosen.
    if (!suffix.isEmpty() && !dialog.defaultSuffix().isEmpty()) dialog.setDefaultSuffix(suffix);
  });
  // Follows prepare, so that a bare file name is placed in the folder set there.
  if (!request.path.empty()) dialog.selectFile(qs(request.path));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  path = dialog.selectedFiles().first().toStdString();
  // indexOf counts from 0 and gives -1 for no match, so the caller gets 1 for the first type and 0
  // for none. The match is by text: types sharing a pattern, such as several "*.mp4" qualities,
  // need different descriptions.
  filterIndex = static_cast<int>(dialog.nameFilters().indexOf(dialog.selectedNameFilter())) + 1;
  return true;
}

bool QtFileDialogs::askOpenFile(const FileDialogRequest& request, std::string& path) {
  QFileDialog dialog(dialogOwner(owner_));
  prepare(dialog, request);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  path = dialog.selectedFiles().first().toStdString();
  return true;
}

bool QtFileDialogs::askOpenFiles(const FileDialogRequest& request, std::string& folder,
                                 std::vector<std::string>& names) {
  QFileDialog dialog(dialogOwner(owner_));
  prepare(dialog, request);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFiles);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  folder = dialog.directory().absolutePath().toStdString();
  for (const QString& file : dialog.selectedFiles()) {
    // Names are appended to whatever the caller's list already holds, and are stored without their
    // folder.
    QFileInfo info(file);
    // Every file of one selection lies in the dialog's folder.
    names.push_back(info.fileName().toStdString());
    folder = info.absolutePath().toStdString();
  }
  return true;
}
