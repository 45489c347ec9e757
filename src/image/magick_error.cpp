/*
 * Decides whether a finished library call succeeded and, when it did not, shows the wand's
 * exception text in a message box and clears it.
 */
#include "image/magick_error.h"

#include "common/services.h"
#include "common/text.h"
#include "common/translation.h"
#include "image/wand.h"

void showMagickError(const std::string& exceptionText) {
  std::string text = exceptionText.empty() ? std::string("unknown") : exceptionText;
  showMessage(format(tx(MagickOperationErrorMessage), text.c_str()), tx(titles::Error), MessageIcon::Error);
}

bool magickSucceeded(MagickBooleanType result, MagickWand* wand) {
  ExceptionType severity = UndefinedException;
  if (wand) {
    char* description = MagickGetException(wand, &severity);
    if (description) MagickRelinquishMemory(description);
  }
  // MagickTrue alone is not enough: an error left on the wand still fails the step, while a lesser
  // severity, a warning, passes.
  if (result == MagickTrue && severity < ErrorException) {
    if (wand && severity != UndefinedException) MagickClearException(wand);
    return true;
  }
  showMagickError(takeWandException(wand));
  return false;
}
