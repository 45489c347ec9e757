#include "image/fade_blend.h"

namespace {
constexpr double Range = 65535.0;
constexpr double Scale = 1.0 / Range;

// A value rounded into the 16-bit range, as the library stores it.
inline uint16_t toQuantum(double value) {
  if (value <= 0.0) return 0;
  if (value >= Range) return 65535;
  return static_cast<uint16_t>(value + 0.5);
}

// The library's 16-to-8-bit scaling, (q + 128) / 257 in integers.
inline uint8_t toByte(uint16_t quantum) {
  const unsigned q = quantum + 128u;
  return static_cast<uint8_t>((q - (q >> 8)) >> 8);
}

inline double reciprocal(double x) {
  constexpr double Epsilon = 1.0e-12;
  const double sign = x < 0.0 ? -1.0 : 1.0;
  if (sign * x >= Epsilon) return 1.0 / x;
  return sign / Epsilon;
}

// The earlier picture's opacity after the fade, 0 opaque .. 65535 clear:
// its alpha multiplied by the weight, or, without alpha, the weight's.
template <bool EarlierAlpha>
inline double fadedOpacity(uint16_t alpha, double weight, double fixedOpacity) {
  if (!EarlierAlpha) return fixedOpacity;
  return 65535 - toQuantum(alpha * weight);
}

// The mix, specialised for each of the pictures having alpha or not: two
// opaque pictures cost a few operations a channel.
template <bool EarlierAlpha, bool LaterAlpha>
void fadePixels(const uint16_t* e, const uint16_t* l, size_t pixels, double weight, uint8_t* o) {
  const double fixedOpacity = toQuantum(Range - Range * weight);
  constexpr size_t Channels = LaterAlpha ? 4 : 3;
  for (size_t i = 0; i < pixels; ++i, e += 4, l += 4, o += Channels) {
    const double sa = 1.0 - Scale * fadedOpacity<EarlierAlpha>(e[3], weight, fixedOpacity);
    const double da = LaterAlpha ? 1.0 - Scale * (65535.0 - l[3]) : 1.0;
    const double gamma = sa + da - sa * da;
    const double toColour = reciprocal(gamma);
    for (size_t c = 0; c < 3; ++c)
      o[c] = toByte(toQuantum(toColour * (sa * e[c] + da * l[c] * (1.0 - sa))));
    if (LaterAlpha) o[3] = toByte(static_cast<uint16_t>(65535 - toQuantum(Range * (1.0 - gamma))));
  }
}
}  // namespace

bool exportPixels16(MagickWand* wand, Pixels16& out) {
  out.width = MagickGetImageWidth(wand);
  out.height = MagickGetImageHeight(wand);
  out.alpha = MagickGetImageAlphaChannel(wand) == MagickTrue;
  if (out.width == 0 || out.height == 0) return false;
  out.rgba.resize(out.width * out.height * 4);
  return MagickExportImagePixels(wand, 0, 0, out.width, out.height, "RGBA", ShortPixel,
                                 out.rgba.data()) == MagickTrue;
}

void fadeOverRow(const Pixels16& earlier, const Pixels16& later, double weight, size_t y, uint8_t* out) {
  const size_t width = later.width;
  const uint16_t* e = earlier.rgba.data() + y * width * 4;
  const uint16_t* l = later.rgba.data() + y * width * 4;
  if (earlier.alpha && later.alpha) fadePixels<true, true>(e, l, width, weight, out);
  else if (earlier.alpha) fadePixels<true, false>(e, l, width, weight, out);
  else if (later.alpha) fadePixels<false, true>(e, l, width, weight, out);
  else fadePixels<false, false>(e, l, width, weight, out);
}
