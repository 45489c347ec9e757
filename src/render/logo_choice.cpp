/*
 * Judges a logo by its header's format, and runs the CMYK test only for a JPEG.
 */
#include "render/logo_choice.h"

#include "common/services.h"
#include "common/translation.h"
#include "image/image.h"

LogoCheck checkLogoFile(const std::string& path) {
  const ImageHeader header = readImageHeader(path);
  if (header.ok && header.format == "PNG") return LogoCheck::Accepted;
  if (header.ok && header.format == "JPEG") {
    if (!isCmykImage(path)) return LogoCheck::Accepted;
    showMessage(tx(CmykLogoMessage), tx(titles::Notice), MessageIcon::Warning);
    return LogoCheck::CmykJpeg;
  }
  // A file whose header could not be read also ends here.
  showMessage(tx(UnsupportedLogoMessage), tx(titles::Error), MessageIcon::Warning);
  return LogoCheck::Unsupported;
}
