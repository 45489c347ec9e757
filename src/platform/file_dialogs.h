// The three file dialogs: save one file, open one file, open several. The
// engine's rules (remembered folder, path limit and its messages) apply to
// whatever the dialog gave; the dialogs themselves are a service set by the
// windowed program (Qt's file dialogs) or by a test that answers them.
#pragma once

#include <string>
#include <vector>

// One file type of a dialog: "gif动态图 (*.gif)" with the pattern "*.gif";
// a pattern may hold several, separated by ';'. Matching ignores case.
struct FileFilter {
  std::string description;
  std::string pattern;
};

struct FileDialogRequest {
  std::string title;
  std::vector<FileFilter> filters;  // empty: "所有文件 (*.*)"
  int filterIndex = 1;              // 1-based, the type shown first
  std::string defaultExtension;     // save dialog only, without the dot
  std::string folder;               // where the dialog starts; empty: its own choice
  std::string path;                 // save dialog: the proposed file
};

class FileDialogs {
public:
  virtual ~FileDialogs() = default;
  // Each gives false on cancel. The chosen path is full; `filterIndex`
  // receives the type chosen (save dialog).
  virtual bool askSaveFile(const FileDialogRequest& request, std::string& path, int& filterIndex) = 0;
  virtual bool askOpenFile(const FileDialogRequest& request, std::string& path) = 0;
  // The folder of the selection and the chosen names in the dialog's order.
  virtual bool askOpenFiles(const FileDialogRequest& request, std::string& folder,
                            std::vector<std::string>& names) = 0;
};

// Process-wide; without one every dialog is cancelled.
void setFileDialogs(FileDialogs* dialogs);
FileDialogs* fileDialogs();

// Non-zero when a path was chosen and fits; `folder` is the remembered
// folder (in and out), `path` the caller's path (in: proposed, out: chosen).
int chooseSaveFile(const std::string& title, const std::vector<FileFilter>& filters,
                   int* filterIndex, const std::string& defaultExtension, std::string& folder,
                   std::string& path);
int chooseOpenFile(const std::string& title, const std::vector<FileFilter>& filters,
                   std::string& folder, std::string& path);
// 1 when files were chosen and every path fits; `list` receives the full
// paths in the dialog's order (those before a refused one stay in it).
int chooseOpenFiles(const std::string& title, const std::vector<FileFilter>& filters,
                    std::string& folder, std::vector<std::string>& list);
