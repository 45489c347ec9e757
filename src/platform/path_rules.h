// The system-wide path limit and its messages, the remembered-folder rule of
// the file dialogs, and the listing of a folder's image files.
#pragma once

#include <string>
#include <vector>

// 260 bytes less the terminating zero, counted on the GBK form of the path.
inline constexpr size_t PathLimit = 259;

// The length the limit is measured on: the GBK byte count (a Chinese
// character counts 2). A path GBK cannot hold counts its UTF-8 bytes.
size_t pathLimitLength(const std::string& path);

enum class PathMessage {
  SingleDialogFolder,  // save dialog and single open dialog
  SingleDialogFile,
  MultiDialogFolder,   // multi-select open dialog
  MultiDialogFile,
  ListingFile,         // listing a folder's image files; the program then ends
};

// The message for a path of `length` that exceeds the limit.
std::string pathLengthMessage(PathMessage kind, size_t length, const std::string& path);

// The folder a dialog remembers for a chosen path: its folder part without
// the final '/', except the root, which stays "/".
std::string rememberedFolder(const std::string& chosenPath);

// The checks a single-file dialog makes on the chosen path: a folder part
// (with its separator) or a path over the limit is refused with its message
// and `path` is emptied. The folder is remembered before the file check.
bool acceptChosenPath(std::string& path, std::string& folder);

// The checks of the multi-select dialog: `folder` is the folder of the
// selection, `names` the chosen names in the dialog's order. Paths that fit
// are appended to `paths` until one does not.
bool acceptChosenFiles(const std::string& chosenFolder, const std::vector<std::string>& names,
                       std::string& folder, std::vector<std::string>& paths);

// Appends the full paths of the image files directly inside `folder` (no
// subfolders, names sorted). A path over the limit shows the program-ending
// message, opens the folder in the file manager and ends the program (-1).
void listImageFiles(const std::string& folder, std::vector<std::string>& list);
