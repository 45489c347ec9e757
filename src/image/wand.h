// Owning handle for a MagickWand, so every early return destroys what it made.
#pragma once

#include <memory>
#include <string>
#include <wand/MagickWand.h>

struct WandDeleter {
  void operator()(MagickWand* wand) const {
    if (wand) DestroyMagickWand(wand);
  }
};
using WandPtr = std::unique_ptr<MagickWand, WandDeleter>;

inline WandPtr newWand() { return WandPtr(NewMagickWand()); }

// The wand's pending exception text, cleared afterwards ("" when none).
std::string takeWandException(MagickWand* wand);

// The current image's format name ("JPEG", "PNG", ...; "" for a new image).
std::string imageFormat(MagickWand* wand);
