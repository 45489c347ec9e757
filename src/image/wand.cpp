/*
 * Copies the library's C strings into std::string and releases the originals with the library's
 * own call, so callers have nothing to free.
 */
#include "image/wand.h"

#include <string>

std::string takeWandException(MagickWand* wand) {
  if (!wand) return "";
  ExceptionType severity;
  char* description = MagickGetException(wand, &severity);
  std::string text = description ? description : "";
  if (description) MagickRelinquishMemory(description);
  // Cleared after the copy, so the same error is not reported twice.
  MagickClearException(wand);
  return text;
}

std::string imageFormat(MagickWand* wand) {
  char* format = MagickGetImageFormat(wand);
  std::string text = format ? format : "";
  if (format) MagickRelinquishMemory(format);
  return text;
}
