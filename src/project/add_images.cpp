/*
 * Turns image files into rows of the frame list. Each add takes a thumbnail index, has
 * takeThumbnail check the file and make its picture, stores that picture, then builds an entry
 * with the caption settings and places it in the list. A refused file gives its index back and
 * leaves the list unchanged. Ordinary and transition frames share these steps but differ in the
 * overlay and in the index the row keeps; addDroppedFiles repeats the ordinary add for many paths.
 */
#include "project/add_images.h"

#include <algorithm>

#include "common/services.h"
#include "common/text.h"
#include "common/translation.h"
#include "platform/file_helpers.h"
#include "project/colour_table.h"
#include "project/frame_ops.h"
#include "project/image_sniff.h"
#include "project/status_texts.h"

namespace {
const char* const GifNotice = N_("gif动态图, 请使用[导入文件]方式打开:\r\n%s");
// How many files' thumbnails are made at once when many are added.
constexpr int PreparedAhead = 32;

// `text` is a format with one %s, which receives the path.
void noticeFor(const char* text, const std::string& path) {
  appendNotice(format(text, path.c_str()));
}

// The sniff and thumbnail steps shared by ordinary and transition frames.
// Writes the notice and gives false when the file is not usable.
bool takeThumbnail(AddContext& context, const std::string& path, MagickWand* overlay,
                   Thumbnail& out) {
  // Sniffing comes first, so a file refused here never reaches the thumbnail step.
  switch (sniffImageFile(path)) {
    case SniffCannotOpen:
      appendNotice(format(tx("图片读取失败:\r\n%s: %s"), path.c_str(), cannotOpenReason(path).c_str()));
      return false;
    case SniffAnimatedGif: noticeFor(tx(GifNotice), path); return false;
    case SniffUnrecognised: noticeFor(tx("无法识别的图片:\r\n%s"), path); return false;
    default: break;
  }
  ThumbnailResult thumbnail =
      makeThumbnail(path, ThumbnailSize, ThumbnailSize, context.vendorHost, overlay, 1, 0);
  // The thumbnail step can also report -1 for a file the sniff let through; it gets the same
  // notice as an animated GIF.
  if (thumbnail.status == -1) {
    noticeFor(tx(GifNotice), path);
    return false;
  }
  if (thumbnail.status != 1) {
    // When the result is marked unreadable no notice is added here, but the file is refused all
    // the same.
    if (!thumbnail.unreadable)
      appendNotice(format(tx("图片读取失败@生成缩略图:\r\n%s\r\n- - -> %s\r\n"), path.c_str(),
                          contactVendorText(context.vendorHost).c_str()));
    return false;
  }
  // `out` is written only on success, so a caller must not use it after false.
  out = std::move(thumbnail.image);
  return true;
}

FrameList::EntryPtr newEntry(const AddContext& context, const std::string& path, float delay) {
  FrameList::EntryPtr entry = makeFrameEntry(path, delay);
  FrameText& text = *entry->frameText;
  text.enabled = context.caption.enabled ? 1 : 0;
  text.position = DefaultCaptionPosition;
  applyTextColour(text, context.caption.colourIndex);
  // Without a caption font the entry keeps the name makeFrameEntry gave it.
  if (!context.caption.fontName.empty())
    text.fontName = truncateToGbkBytes(context.caption.fontName, 15);
  return entry;
}

// Takes the next image-list index for a row; it is given back when the add
// fails, so the indices stay dense.
int takeThumbnailIndex(ThumbnailStore& store) { return store.nextIndex++; }

void storeThumbnail(ThumbnailStore& store, Thumbnail image) {
  store.images.push_back(std::move(image));
}
}  // namespace

// Cuts the URL down step by step. After the scheme is gone, "u@host:80/p" becomes "u@host:80",
// then "host:80", then "host".
std::string vendorHostName(const std::string& vendorUrl) {
  std::string rest = vendorUrl;
  size_t scheme = rest.find("://");
  if (scheme != std::string::npos) rest = rest.substr(scheme + 3);
  // The path is cut before '@' is looked for, so an '@' inside the path is not taken for the end
  // of a user name.
  rest = rest.substr(0, rest.find_first_of("/?#"));
  size_t at = rest.rfind('@');
  if (at != std::string::npos) rest = rest.substr(at + 1);
  // A bracketed host contains colons itself, so it ends at ']' rather than at the first ':'. With
  // no ']' the npos + 1 wraps to 0 and the result is empty.
  if (!rest.empty() && rest[0] == '[') return rest.substr(0, rest.find(']') + 1);
  return rest.substr(0, rest.find(':'));
}

std::string contactVendorText(const std::string& vendorHost) {
  if (vendorHost.empty()) return tx("请进入官方网站联系我们的客服。");
  return format(tx("请进入官方网站(%s)联系我们的客服。"), vendorHost.c_str());
}

int addImageFile(AddContext& context, int index, const std::string& path, float delaySeconds) {
  // Only the counter matters here: the row takes its index from the image list's size below.
  takeThumbnailIndex(context.thumbnails);
  Thumbnail thumbnail;
  if (!takeThumbnail(context, path, nullptr, thumbnail)) {
    --context.thumbnails.nextIndex;
    return 0;
  }
  storeThumbnail(context.thumbnails, std::move(thumbnail));
  FrameList::EntryPtr entry = newEntry(context, path, delaySeconds);
  // An ordinary row shows the newest icon of the image list.
  entry->thumbnailIndex = static_cast<int>(context.thumbnails.images.size()) - 1;
  // An index of -1 appends; other values are passed on as the insert position.
  if (index == -1) context.frames.append(std::move(entry));
  else context.frames.insertAt(index, std::move(entry));
  return 1;
}

int addTransitionImage(AddContext& context, const std::string& path, float delaySeconds,
                       int index) {
  int thumbnailIndex = takeThumbnailIndex(context.thumbnails);
  // The marker is handed to the thumbnail step as an overlay, where an ordinary frame passes null.
  WandPtr marker = transitionMarkerImage();
  Thumbnail thumbnail;
  if (!takeThumbnail(context, path, marker.get(), thumbnail)) {
    --context.thumbnails.nextIndex;
    return 0;
  }
  storeThumbnail(context.thumbnails, std::move(thumbnail));
  FrameList::EntryPtr entry = newEntry(context, path, delaySeconds);
  entry->isTransition = 1;
  // Uses the number taken from the counter above, not the position in the image list.
  entry->thumbnailIndex = thumbnailIndex;
  context.frames.insertAt(index, std::move(entry));
  return 1;
}

void showFrameLimitWarning() {
  showMessage(format(tx(FrameLimitWarning), MaxFrames), tx(titles::Notice), MessageIcon::Warning);
}

bool hasDroppableImageEnding(const std::string& path) {
  // Case is ignored, and the ending is only a first filter: takeThumbnail still judges the file by
  // its content.
  for (const char* ending : {"jpg", "jpeg", "png", "gif", "bmp", "tbi"})
    if (endsWithNoCase(path, ending)) return true;
  return false;
}

void prepareThumbnailsAhead(const std::vector<std::string>& paths, size_t next) {
  // Meant to be called with each position in turn; it works only at multiples of 32. With 70
  // paths, positions 0, 32 and 64 prepare 32, 32 and 6 files.
  if (next % PreparedAhead != 0 || next >= paths.size()) return;
  const size_t end = std::min(paths.size(), next + PreparedAhead);
  prepareThumbnails(std::vector<std::string>(paths.begin() + static_cast<long>(next),
                                             paths.begin() + static_cast<long>(end)));
}

void addDroppedFiles(AddContext& context, const std::vector<std::string>& paths,
                     float defaultFrameDelay) {
  setStatusPart(1, tx("加载图片中..."));
  // Worked out once before the first add, so all files of one drop get the same delay.
  float delay = static_cast<float>(defaultNewDelay(context.frames, defaultFrameDelay));
  for (const std::string& path : paths) {
    // Tested before each file: once the list holds MaxFrames rows, one warning is shown and the
    // remaining paths are dropped. Rows already added stay.
    if (context.frames.count() > MaxFrames - 1) {
      showFrameLimitWarning();
      break;
    }
    // Missing files and other endings are passed over without a notice. The result is not looked
    // at, so one refused image does not stop the rest.
    if (fileExists(path) && hasDroppableImageEnding(path)) addImageFile(context, -1, path, delay);
  }
  // Also reached after the limit's break, so the loading text does not outlast the drop.
  refreshFrameStatus(context.frames);
}
