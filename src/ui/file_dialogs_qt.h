// The file dialogs on Qt's own file dialog (the same look on every desktop,
// and file types matched without regard to case).
#pragma once

#include <QPointer>
#include <QWidget>

#include "platform/file_dialogs.h"

// Each dialog belongs to the window that asked (see dialogOwner); `owner`
// is the main window, used when none of the program's windows is active.
class QtFileDialogs : public FileDialogs {
public:
  explicit QtFileDialogs(QWidget* owner = nullptr) : owner_(owner) {}
  void setOwner(QWidget* owner) { owner_ = owner; }

  bool askSaveFile(const FileDialogRequest& request, std::string& path, int& filterIndex) override;
  bool askOpenFile(const FileDialogRequest& request, std::string& path) override;
  bool askOpenFiles(const FileDialogRequest& request, std::string& folder,
                    std::vector<std::string>& names) override;

private:
  QPointer<QWidget> owner_;
};

// "描述 (*.jpg *.JPG)" lines for Qt from the filters (each pattern in both
// cases, so the dialog's own matching cannot miss one).
QStringList qtNameFilters(const std::vector<FileFilter>& filters);

// The extension of a name filter line's first pattern ("gif" of
// "gif动态图 (*.gif *.GIF)"); empty when it is a wildcard ("*.*").
QString filterSuffix(const QString& line);
