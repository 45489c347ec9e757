/*
 * Puts the engine's rules around whichever dialog service is installed. Each function builds a
 * request, lets the service ask, and passes the answer through the path rules before the caller
 * sees success. Without a service the functions return 0, just as on cancel.
 */
#include "platform/file_dialogs.h"

#include "common/translation.h"
#include "platform/path_rules.h"

namespace {
FileDialogs* installedDialogs = nullptr;

FileDialogRequest makeRequest(const std::string& title, const std::vector<FileFilter>& filters,
                              const std::string& folder) {
  FileDialogRequest request;
  request.title = title;
  request.filters = filters;
  if (request.filters.empty()) request.filters.push_back({tx("所有文件 (*.*)"), "*.*"});
  request.folder = folder;
  return request;
}
}  // namespace

// Only the pointer is kept and nothing here deletes it, so the service must outlive its use or be
// replaced by null first.
void setFileDialogs(FileDialogs* dialogs) { installedDialogs = dialogs; }
FileDialogs* fileDialogs() { return installedDialogs; }

int chooseSaveFile(const std::string& title, const std::vector<FileFilter>& filters,
                   int* filterIndex, const std::string& defaultExtension, std::string& folder,
                   std::string& path) {
  if (!installedDialogs) return 0;
  FileDialogRequest request = makeRequest(title, filters, folder);
  // Without caller's filters the list holds just the substitute entry, so the index falls back to
  // 1.
  request.filterIndex = filterIndex && !filters.empty() ? *filterIndex : 1;
  request.defaultExtension = defaultExtension;
  request.path = path;
  // The answer goes into locals first, so a cancel leaves the caller's path and filter index as
  // they were.
  std::string chosen;
  int chosenIndex = request.filterIndex;
  if (!installedDialogs->askSaveFile(request, chosen, chosenIndex)) return 0;
  if (filterIndex) *filterIndex = chosenIndex;
  // A refused path clears the caller's `path`, unlike a cancel, while the chosen filter type is
  // already stored.
  if (!acceptChosenPath(chosen, folder)) {
    path.clear();
    return 0;
  }
  path = chosen;
  return 1;
}

int chooseOpenFile(const std::string& title, const std::vector<FileFilter>& filters,
                   std::string& folder, std::string& path) {
  if (!installedDialogs) return 0;
  std::string chosen;
  if (!installedDialogs->askOpenFile(makeRequest(title, filters, folder), chosen)) return 0;
  if (!acceptChosenPath(chosen, folder)) {
    path.clear();
    return 0;
  }
  path = chosen;
  return 1;
}

int chooseOpenFiles(const std::string& title, const std::vector<FileFilter>& filters,
                    std::string& folder, std::vector<std::string>& list) {
  if (!installedDialogs) return 0;
  std::string chosenFolder;
  std::vector<std::string> names;
  if (!installedDialogs->askOpenFiles(makeRequest(title, filters, folder), chosenFolder, names) ||
      names.empty())
    return 0;
  return acceptChosenFiles(chosenFolder, names, folder, list) ? 1 : 0;
}
