/*
 * Sorts incoming files into GIF import, video import or plain pictures, and adds chosen pictures
 * to the frame list. The kind comes from the ending of the name; where an animation must be told
 * from a still, the file itself is read as well. The routing functions only return a decision,
 * while addChosenImages does the adding and hands a lone animation to importGifFrames.
 */
#include "import/import_routing.h"

#include "common/services.h"
#include "common/text.h"
#include "common/translation.h"
#include "image/image.h"
#include "import/gif_import.h"
#include "platform/file_helpers.h"
#include "project/frame_ops.h"
#include "project/project_file.h"
#include "project/status_texts.h"

MediaKind mediaKindOf(const std::string& path) {
  if (endsWithNoCase(path, ".gif")) return MediaKind::Gif;
  for (const char* ending : {".mp4", ".mov", ".avi", ".3gp", ".flv", ".wmv", ".mkv"})
    if (endsWithNoCase(path, ending)) return MediaKind::Video;
  return MediaKind::Other;
}

// Goes by the ending alone, so a still picture named .gif is routed to the GIF import too, unlike
// in a drop.
ImportRoute routeImportFile(const std::string& path) {
  switch (mediaKindOf(path)) {
    case MediaKind::Gif: return ImportRoute::GifImport;
    case MediaKind::Video: return ImportRoute::VideoImport;
    case MediaKind::Other: break;
  }
  showMessage(tx("选择的文件类型不符合要求，支持的文件类型有：gif, mp4, mov, flv, mkv, wmv, avi, 3gp"),
              tx(titles::Notice), MessageIcon::Error);
  return ImportRoute::Refused;
}

ImportRoute routeDroppedFiles(const std::vector<std::string>& paths) {
  // Only a lone file gets a route of its own; two videos together come back as AddAsImages.
  if (paths.size() != 1) return ImportRoute::AddAsImages;
  switch (mediaKindOf(paths[0])) {
    case MediaKind::Video: return ImportRoute::VideoImport;
    case MediaKind::Gif:
      return isAnimatedGif(paths[0]) ? ImportRoute::GifImport : ImportRoute::AddAsImages;
    case MediaKind::Other: break;
  }
  return ImportRoute::AddAsImages;
}

bool isAnimatedGif(const std::string& path) {
  WandPtr wand = newWand();
  // Only a file whose bytes are a GIF is one, whatever its name.
  if (!isGifFile(path) || readImage(wand.get(), path) != 1) return false;
  // A single picture with a display time counts as animated; one without is a still.
  return MagickGetImageDelay(wand.get()) > 0 || MagickGetNumberImages(wand.get()) > 1;
}

void addChosenImages(AddContext& context, const std::vector<std::string>& paths, InsertMode mode,
                     int insertionIndex, float defaultFrameDelay) {
  if (paths.empty()) return;
  float delay = static_cast<float>(defaultNewDelay(context.frames, defaultFrameDelay));
  // A single animation goes to the GIF import; the insert mode's caption
  // step below still applies to what it added.
  if (paths.size() == 1 && endsWithNoCase(paths[0], ".gif") && isAnimatedGif(paths[0])) {
    // The frames keep the GIF's own times, so delay plays no part here.
    importGifFrames(context, insertionIndex, paths[0]);
  } else if (context.frames.count() >= MaxFrames) {
    showFrameLimitWarning();
  } else {
    int index = mode == InsertMode::InsertBeforeFocused ? insertionIndex : -1;
    int total = static_cast<int>(paths.size());
    for (int k = 1; k <= total; ++k) {
      prepareThumbnailsAhead(paths, static_cast<size_t>(k - 1));
      setStatusPart(1, format(tx("加载图片: %d / %d"), k, total));
      // The index moves only past files that were added: from 5, with the second of three refused,
      // the others land at 5 and 6. When appending it stays -1.
      if (addImageFile(context, index, paths[k - 1], delay) == 1 && index != -1) ++index;
      // No warning when the last file exactly fills the list, since nothing was left out.
      if (context.frames.count() >= MaxFrames && k < total) {
        showFrameLimitWarning();
        break;
      }
    }
  }
  if (mode == InsertMode::InsertBeforeFocused && context.caption.enabled) {
    // Switches the text on for the whole list, not just the new frames.
    for (const auto& entry : context.frames) entry->frameText->enabled = 1;
    context.frames.notifyChanged(0, context.frames.count() - 1);
  }
  refreshFrameStatus(context.frames);
}

// Keeps the order and groups only neighbouring pictures: a.png, b.png, c.mp4, d.png gives {a, b},
// {c}, {d}.
std::vector<std::vector<std::string>> splitIntoDrops(const std::vector<std::string>& paths) {
  std::vector<std::vector<std::string>> drops;
  bool lastWasPictures = false;
  for (const std::string& path : paths) {
    const MediaKind kind = mediaKindOf(path);
    const bool ownImport = kind == MediaKind::Video || hasProjectExtension(path) ||
                           (kind == MediaKind::Gif && isAnimatedGif(path));
    if (ownImport) {
      drops.push_back({path});
      lastWasPictures = false;
    } else {
      if (!lastWasPictures) drops.emplace_back();
      drops.back().push_back(path);
      lastWasPictures = true;
    }
  }
  return drops;
}
