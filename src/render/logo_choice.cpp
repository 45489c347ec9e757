#include "render/logo_choice.h"

#include "common/services.h"
#include "image/image.h"

LogoCheck checkLogoFile(const std::string& path) {
  const ImageHeader header = readImageHeader(path);
  if (header.ok && header.format == "PNG") return LogoCheck::Accepted;
  if (header.ok && header.format == "JPEG") {
    if (!isCmykImage(path)) return LogoCheck::Accepted;
    showMessage(CmykLogoMessage, titles::Notice, MessageIcon::Warning);
    return LogoCheck::CmykJpeg;
  }
  showMessage(UnsupportedLogoMessage, titles::Error, MessageIcon::Warning);
  return LogoCheck::Unsupported;
}
