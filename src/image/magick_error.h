// How a failing image-library operation reaches the user.
#pragma once

#include <string>

#include <wand/MagickWand.h>
#include "common/translation.h"

// "错误：%s\n\n请进入官网联系我们的客服。", title "错误", error icon.
inline const char* const MagickOperationErrorMessage = N_("错误：%s\n\n请进入官网联系我们的客服。");

// Shows the operation error with the library's exception text.
void showMagickError(const std::string& exceptionText);

// True when `result` is MagickTrue and the wand holds no error. Otherwise the
// wand's exception text is shown with showMagickError() and cleared. Warnings
// are cleared silently: a frame with a warning is still a good frame.
bool magickSucceeded(MagickBooleanType result, MagickWand* wand);
