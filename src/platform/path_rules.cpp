/*
 * Checks paths against the length limit for the single-file dialog, the multi-select dialog and
 * the folder listing. Lengths are GBK byte counts where the path can be converted, and a path that
 * is too long brings up a message worded for its case. The dialog checks then return false to
 * their caller, while the listing opens the folder and ends the program. Both dialog checks store
 * the folder once it fits, before they check a file path.
 */
#include "platform/path_rules.h"

#include <algorithm>
#include <dirent.h>

#include "common/services.h"
#include "common/text.h"
#include "common/translation.h"
#include "platform/file_helpers.h"
#include "platform/folders.h"

namespace {
// Each text takes its arguments in the order limit, length, path, limit (%d, %d, %s, %d), as
// pathLengthMessage passes them. A changed or translated text must keep that order and those
// types.
const char* messageFormat(PathMessage kind) {
  switch (kind) {
    case PathMessage::SingleDialogFolder:
      return tx("文件夹路径长度不能大于 %d 个字符！\n\n当前文件夹路径长度：%d 个字符\n%s\n\n"
             "解决方案：修改文件夹路径长度，使其长度不超过 %d 个字符。\n\n"
             "提示：一个英文字母占 1 个字符，一个汉字占 2 个字符。");
    case PathMessage::SingleDialogFile:
      return tx("文件路径长度不能大于 %d 个字符！\n\n当前文件路径长度：%d 个字符\n%s\n\n"
             "解决方案：修改文件路径长度，使其长度不超过 %d 个字符。\n\n"
             "提示：一个英文字母占 1 个字符，一个汉字占 2 个字符。");
    case PathMessage::MultiDialogFolder:
      return tx("文件夹路径长度不能大于 %d 个字符！\n\n当前文件夹路径长度：%d 个字符\n%s\n\n"
             "解决方案：修改文件夹名称，使其长度不超过 %d 个字符。\n\n"
             "提示：一个英文字母占 1 个字符，一个汉字占 2 个字符。");
    case PathMessage::MultiDialogFile:
      return tx("文件路径长度不能大于 %d 个字符！\n\n当前文件路径长度：%d 个字符\n%s\n\n"
             "解决方案：修改文件名称，使其长度不超过 %d 个字符。\n\n"
             "提示：一个英文字母占 1 个字符，一个汉字占 2 个字符。");
    case PathMessage::ListingFile:
      return tx("软件因下列原因意外退出：\n文件路径长度大于 %d 个字符！\n\n当前文件路径长度：%d 个字符\n%s\n\n"
             "解决方案：修改文件路径长度，使其长度不超过 %d 个字符。\n\n"
             "提示：一个英文字母占 1 个字符，一个汉字占 2 个字符。");
  }
  return "";
}

// Shows the message when the path is over the limit; true when it fits.
bool fitsLimit(PathMessage kind, const std::string& shown, size_t length) {
  // A length of 259 still fits; 260 does not.
  if (length <= PathLimit) return true;
  showMessage(pathLengthMessage(kind, length, shown), tx(titles::Notice), MessageIcon::Error);
  return false;
}
}  // namespace

size_t pathLimitLength(const std::string& path) {
  // "/图.gif" counts 1 + 2 + 4 = 7 in GBK, where its UTF-8 form has 8 bytes.
  return gbkByteLength(path).value_or(path.size());
}

std::string pathLengthMessage(PathMessage kind, size_t length, const std::string& path) {
  return format(messageFormat(kind), static_cast<int>(PathLimit), static_cast<int>(length),
                path.c_str(), static_cast<int>(PathLimit));
}

std::string rememberedFolder(const std::string& chosenPath) { return folderPart(chosenPath); }

bool acceptChosenPath(std::string& path, std::string& folder) {
  // The dialog's file-name offset: the folder with its separator.
  size_t slash = path.rfind('/');
  // The separator counts here: a folder of 259 bytes becomes 260 with its '/' and is refused.
  std::string folderWithSeparator = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  if (!fitsLimit(PathMessage::SingleDialogFolder, folderWithSeparator,
                 pathLimitLength(folderWithSeparator))) {
    path.clear();
    return false;
  }
  folder = rememberedFolder(path);
  if (!fitsLimit(PathMessage::SingleDialogFile, path, pathLimitLength(path))) {
    path.clear();
    return false;
  }
  return true;
}

bool acceptChosenFiles(const std::string& chosenFolder, const std::vector<std::string>& names,
                       std::string& folder, std::vector<std::string>& paths) {
  std::string selectionFolder = chosenFolder;
  while (selectionFolder.size() > 1 && selectionFolder.back() == '/') selectionFolder.pop_back();
  // Measured without the separator, unlike in acceptChosenPath: a folder of 259 bytes passes here,
  // and its first file is refused instead.
  if (!fitsLimit(PathMessage::MultiDialogFolder, selectionFolder, pathLimitLength(selectionFolder)))
    return false;
  folder = selectionFolder;
  for (const std::string& name : names) {
    std::string path = joinPath(selectionFolder, name);
    if (!fitsLimit(PathMessage::MultiDialogFile, path, pathLimitLength(path))) return false;
    // `paths` is not emptied at the start or on a refusal, so earlier entries stay in it.
    paths.push_back(path);
  }
  return true;
}

void listImageFiles(const std::string& folder, std::vector<std::string>& list) {
  DIR* dir = ::opendir(folder.c_str());
  // A folder that cannot be opened adds nothing and shows no message.
  if (!dir) return;
  // Collected apart from `list`, so that the sort leaves entries the caller already had in their
  // place.
  std::vector<std::string> found;
  while (const dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name.find('.') == std::string::npos || name == "." || name == "..") continue;
    std::string path = joinPath(folder, name);
    // A folder can be called "a.png" too, so the extension alone does not decide.
    if (isDirectory(path) || !hasImageExtension(name)) continue;
    found.push_back(std::move(path));
  }
  ::closedir(dir);
  // The order is by bytes, so "B.png" comes before "a.png".
  std::sort(found.begin(), found.end());
  for (std::string& path : found) {
    size_t length = pathLimitLength(path);
    if (length > PathLimit) {
      showMessage(pathLengthMessage(PathMessage::ListingFile, length, path), tx(titles::Notice),
                  MessageIcon::Error);
      openWithDesktop(folder);
      endProgram(-1);
    }
    list.push_back(std::move(path));
  }
}
