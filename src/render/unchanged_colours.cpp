#include "render/unchanged_colours.h"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>

namespace {

constexpr size_t Channels = 4;
constexpr size_t MaxGifColours = 256;
constexpr uint16_t NoIndex = std::numeric_limits<uint16_t>::max();

// Colours closer than this (squared, about 7 steps of 8 bits) look the same.
constexpr int UnnoticedDistance = 48;
// A lone transparent pixel among changed ones costs the encoder more than it
// saves; pairs and longer runs go transparent.
constexpr size_t MinimumRun = 2;

using Colour = std::array<uint8_t, 3>;

Colour eightBit(const PixelPacket& entry) {
  return {ScaleQuantumToChar(entry.red), ScaleQuantumToChar(entry.green),
          ScaleQuantumToChar(entry.blue)};
}

bool isGifPalette(const Image* image) {
  return image->storage_class == PseudoClass && image->colors > 0 && image->colors <= MaxGifColours;
}

// The entry the GIF encoder writes as its transparent index: the most
// transparent one, the first of equals; NoIndex when all are opaque.
uint16_t encodersTransparentIndex(const Image* image) {
  uint16_t chosen = NoIndex;
  for (size_t i = 0; i < image->colors; ++i) {
    if (image->colormap[i].opacity == OpaqueOpacity) continue;
    if (chosen == NoIndex || image->colormap[i].opacity > image->colormap[chosen].opacity)
      chosen = static_cast<uint16_t>(i);
  }
  return chosen;
}

// The frame's palette indexes, row by row; empty when the library failed.
// Read through a view of its own, row by row: a frame whose pixels live in a
// cache file would otherwise keep a buffer of the whole frame until it is
// written, and an export holds every frame until then.
std::vector<uint16_t> readIndexes(Image* image) {
  std::vector<uint16_t> indexes(image->columns * image->rows);
  CacheView* view = AcquireVirtualCacheView(image, &image->exception);
  bool read = view != nullptr;
  for (size_t row = 0; read && row < image->rows; ++row) {
    const PixelPacket* pixels = GetCacheViewVirtualPixels(view, 0, static_cast<ssize_t>(row),
                                                          image->columns, 1, &image->exception);
    const IndexPacket* queue = GetCacheViewVirtualIndexQueue(view);
    if (!pixels || !queue) {
      read = false;
      break;
    }
    for (size_t column = 0; column < image->columns; ++column) {
      const size_t index = static_cast<size_t>(GetPixelIndex(queue + column));
      indexes[row * image->columns + column] =
          static_cast<uint16_t>(std::min(index, image->colors - 1));
    }
  }
  if (view) DestroyCacheView(view);
  if (!read) return {};
  return indexes;
}

// The palette after the change: the entries still in use, in their order,
// and the transparent entry last when any pixel is transparent. When that is
// one entry more than the frame may have, the least used colour of a full
// 256-colour palette gives up its entry to the closest other one (a handful
// of pixels); a smaller palette keeps its colours and the frame gets no new
// transparent pixels (nullopt).
struct Palette {
  std::vector<PixelPacket> entries;
  std::vector<uint16_t> from;  // old index -> new index
};

std::optional<Palette> compactPalette(const Image* image, const std::vector<uint16_t>& indexes,
                                      uint16_t transparent, size_t maximumEntries) {
  std::vector<size_t> uses(image->colors, 0);
  bool anyTransparent = false;
  for (uint16_t index : indexes) {
    if (index == transparent) anyTransparent = true;
    else ++uses[index];
  }
  std::vector<uint16_t> kept;
  for (size_t i = 0; i < image->colors; ++i)
    if (uses[i] > 0) kept.push_back(static_cast<uint16_t>(i));
  Palette palette;
  palette.from.assign(image->colors, NoIndex);
  uint16_t merged = NoIndex, into = NoIndex;
  if (anyTransparent && kept.size() + 1 > maximumEntries) {
    if (maximumEntries < MaxGifColours || kept.size() < 2) return std::nullopt;
    merged = *std::min_element(kept.begin(), kept.end(),
                               [&uses](uint16_t a, uint16_t b) { return uses[a] < uses[b]; });
    const Colour colour = eightBit(image->colormap[merged]);
    int best = std::numeric_limits<int>::max();
    for (uint16_t other : kept) {
      if (other == merged) continue;
      const Colour candidate = eightBit(image->colormap[other]);
      const int distance = colourDistance(colour.data(), candidate.data());
      if (distance < best) best = distance, into = other;
    }
    kept.erase(std::find(kept.begin(), kept.end(), merged));
  }
  for (uint16_t index : kept) {
    palette.from[index] = static_cast<uint16_t>(palette.entries.size());
    PixelPacket entry = image->colormap[index];
    entry.opacity = OpaqueOpacity;
    palette.entries.push_back(entry);
  }
  if (merged != NoIndex) palette.from[merged] = palette.from[into];
  if (anyTransparent) {
    PixelPacket clear{};
    clear.opacity = TransparentOpacity;
    if (transparent < palette.from.size())
      palette.from[transparent] = static_cast<uint16_t>(palette.entries.size());
    palette.entries.push_back(clear);
  }
  return palette;
}

// Puts the new palette and indexes (new entry numbers) into the image; each
// pixel takes its entry's colour so that what the library holds agrees with
// the palette.
bool writePalette(Image* image, const Palette& palette, const std::vector<uint16_t>& entries) {
  const bool anyTransparent = palette.entries.back().opacity != OpaqueOpacity;
  if (AcquireImageColormap(image, palette.entries.size()) == MagickFalse) return false;
  std::copy(palette.entries.begin(), palette.entries.end(), image->colormap);
  image->matte = anyTransparent ? MagickTrue : MagickFalse;
  CacheView* view = AcquireAuthenticCacheView(image, &image->exception);
  bool written = view != nullptr;
  for (size_t row = 0; written && row < image->rows; ++row) {
    PixelPacket* pixels = GetCacheViewAuthenticPixels(view, 0, static_cast<ssize_t>(row),
                                                      image->columns, 1, &image->exception);
    IndexPacket* queue = GetCacheViewAuthenticIndexQueue(view);
    if (!pixels || !queue) {
      written = false;
      break;
    }
    for (size_t column = 0; column < image->columns; ++column) {
      const uint16_t entry = entries[row * image->columns + column];
      SetPixelIndex(queue + column, entry);
      pixels[column] = palette.entries[entry];
    }
    written = SyncCacheViewAuthenticPixels(view, &image->exception) != MagickFalse;
  }
  if (view) DestroyCacheView(view);
  return written;
}

}  // namespace

int colourDistance(const uint8_t* a, const uint8_t* b) {
  int sum = 0;
  for (int channel = 0; channel < 3; ++channel) {
    const int difference = static_cast<int>(a[channel]) - static_cast<int>(b[channel]);
    sum += difference * difference;
  }
  return sum;
}

bool shownColourServes(const uint8_t* shown, const uint8_t* reduced, const uint8_t* source) {
  return colourDistance(shown, source) <=
         std::max(colourDistance(reduced, source), UnnoticedDistance);
}

ShownColours::ShownColours(size_t width, size_t height, size_t maximumEntries)
    : width_(width),
      height_(height),
      maximumEntries_(std::min(maximumEntries, MaxGifColours)),
      canvas_(width * height * Channels, 0) {}

uint8_t* ShownColours::shownAt(const Area& area, size_t row, size_t column) {
  const long y = area.y0 + static_cast<long>(row);
  const long x = area.x0 + static_cast<long>(column);
  if (y < 0 || x < 0 || y >= static_cast<long>(height_) || x >= static_cast<long>(width_))
    return nullptr;
  return &canvas_[(static_cast<size_t>(y) * width_ + static_cast<size_t>(x)) * Channels];
}

ShownColours::ShownRow ShownColours::shownRow(const Area& area, size_t row) {
  const long y = area.y0 + static_cast<long>(row);
  if (y < 0 || y >= static_cast<long>(height_)) return {};
  // Columns whose canvas x falls inside 0 .. width_.
  const long first = std::max<long>(0, -area.x0);
  const long end = std::min<long>(static_cast<long>(area.width), static_cast<long>(width_) - area.x0);
  if (first >= end) return {};
  const size_t x = static_cast<size_t>(area.x0 + first);
  return {&canvas_[(static_cast<size_t>(y) * width_ + x) * Channels], static_cast<size_t>(first),
          static_cast<size_t>(end)};
}

void ShownColours::forget(const Area& area) {
  for (size_t row = 0; row < area.height; ++row)
    for (size_t column = 0; column < area.width; ++column)
      if (uint8_t* shown = shownAt(area, row, column)) shown[3] = 0;
}

void ShownColours::dispose(DisposeType method, const Area& area) {
  if (method == PreviousDispose && saved_.size() == canvas_.size()) {
    canvas_.swap(saved_);
    return;
  }
  if (method == BackgroundDispose) forget(area);
}

std::vector<uint16_t> paletteIndexes(MagickWand* frame, bool& failed) {
  failed = false;
  Image* image = GetImageFromMagickWand(frame);
  if (!image || !isGifPalette(image)) return {};
  std::vector<uint16_t> indexes = readIndexes(image);
  failed = indexes.empty();
  return indexes;
}

namespace {
// Rows between two looks at the stop flag.
constexpr size_t StopCheckRows = 64;
bool stopped(const StopFlag* stop) { return stop && stop->load() != 0; }
}  // namespace

bool ShownColours::takeColouredFrame(MagickWand* frame, const FramePixels& source,
                                     std::vector<uint16_t> indexes, const StopFlag* stop) {
  Image* image = GetImageFromMagickWand(frame);
  if (!image) return false;
  Area area{image->page.x, image->page.y, image->columns, image->rows};
  const DisposeType disposal = image->dispose;
  if (disposal == PreviousDispose) saved_ = canvas_;
  const size_t count = area.width * area.height;
  if (!isGifPalette(image) || source.size() != count * Channels || indexes.size() != count) {
    forget(area);
    dispose(disposal, area);
    return true;
  }
  const uint16_t transparent = encodersTransparentIndex(image);
  std::vector<Colour> colours(image->colors);
  for (size_t i = 0; i < image->colors; ++i) colours[i] = eightBit(image->colormap[i]);
  const uint16_t marker = transparent != NoIndex ? transparent : static_cast<uint16_t>(image->colors);
  const std::vector<uint16_t> original = indexes;

  for (size_t row = 0; row < area.height; ++row) {
    if (row % StopCheckRows == 0 && stopped(stop)) return false;
    const ShownRow shown = shownRow(area, row);
    if (!shown.pixels) continue;  // the row is off the canvas: nothing shown to keep
    size_t runStart = 0, runLength = 0;
    for (size_t column = 0; column <= area.width; ++column) {
      bool keep = false;
      if (column >= shown.first && column < shown.end) {
        const size_t at = row * area.width + column;
        const uint16_t index = indexes[at];
        const uint8_t* pixel = shown.pixels + (column - shown.first) * Channels;
        keep = index != transparent && pixel[3] != 0 &&
               shownColourServes(pixel, colours[index].data(), &source[at * Channels]);
      }
      if (keep) {
        if (runLength++ == 0) runStart = column;
        continue;
      }
      if (runLength >= MinimumRun)
        std::fill_n(indexes.begin() + static_cast<long>(row * area.width + runStart), runLength,
                    marker);
      runLength = 0;
    }
  }

  std::optional<Palette> palette = compactPalette(image, indexes, marker, maximumEntries_);
  if (!palette) {
    indexes = original;
    palette = compactPalette(image, indexes, marker, MaxGifColours);
  }
  if (!palette) return false;
  const bool anyTransparent = palette->entries.back().opacity != OpaqueOpacity;
  const uint16_t clearEntry =
      anyTransparent ? static_cast<uint16_t>(palette->entries.size() - 1) : NoIndex;
  bool unchanged = indexes == original && palette->entries.size() == image->colors;
  for (size_t i = 0; unchanged && i < palette->from.size(); ++i) unchanged = palette->from[i] == i;
  for (uint16_t& index : indexes) index = index == marker ? clearEntry : palette->from[index];
  // A frame that keeps every pixel and palette entry is not written again
  // (its pixels may live in a cache file).
  if (stopped(stop) || (!unchanged && !writePalette(image, *palette, indexes))) return false;
  std::vector<Colour> entryColours(palette->entries.size());
  for (size_t i = 0; i < entryColours.size(); ++i) entryColours[i] = eightBit(palette->entries[i]);
  for (size_t row = 0; row < area.height; ++row) {
    const ShownRow shown = shownRow(area, row);
    if (!shown.pixels) continue;
    for (size_t column = shown.first; column < shown.end; ++column) {
      const uint16_t entry = indexes[row * area.width + column];
      if (entry == clearEntry) continue;
      uint8_t* pixel = shown.pixels + (column - shown.first) * Channels;
      const Colour& colour = entryColours[entry];
      pixel[0] = colour[0];
      pixel[1] = colour[1];
      pixel[2] = colour[2];
      pixel[3] = 255;
    }
  }
  dispose(disposal, area);
  return true;
}
