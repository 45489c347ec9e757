#include "import/import_routing.h"

#include "common/services.h"
#include "common/text.h"
#include "render/image.h"
#include "ui/file_helpers.h"

MediaKind mediaKindOf(const std::string& path) {
  if (endsWithNoCase(path, ".gif")) return MediaKind::Gif;
  for (const char* ending : {".mp4", ".mov", ".avi", ".3gp", ".flv", ".wmv", ".mkv"})
    if (endsWithNoCase(path, ending)) return MediaKind::Video;
  return MediaKind::Other;
}

ImportRoute routeImportFile(const std::string& path) {
  switch (mediaKindOf(path)) {
    case MediaKind::Gif: return ImportRoute::GifImport;
    case MediaKind::Video: return ImportRoute::VideoImport;
    case MediaKind::Other: break;
  }
  showMessage("选择的文件类型不符合要求，支持的文件类型有：gif, mp4, mov, flv, mkv, wmv, avi, 3gp",
              titles::Notice, MessageIcon::Error);
  return ImportRoute::Refused;
}

ImportRoute routeDroppedFiles(const std::vector<std::string>& paths) {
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
  if (!fileExists(path) || readImage(wand.get(), path) != 1) return false;
  return MagickGetImageDelay(wand.get()) > 0 || MagickGetNumberImages(wand.get()) > 1;
}
