// The per-frame render step: load, fit, caption, logo, transparency, finish.
// Every library object is made per call; the settings, the font table and the
// prepared logo are only read, so frames may render on several threads.
#include <wand/MagickWand.h>

#include "common/text.h"
#include "image/magick_error.h"
#include "image/stop_monitor.h"
#include "render/caption.h"
#include "render/render_frame.h"

namespace {

// Lies between 32767 and 32768, so no whole channel value falls exactly on the threshold.
constexpr double OpacityHalf = 32767.5;  // half of the 16-bit quantum range
constexpr double QuantumFull = 65535.0;

// Renders the caption as an image of its own and lays it over the frame. Having no usable font or
// getting no caption image counts as success, so the frame is still produced without its caption;
// only a failed composite returns false.
bool drawCaption(MagickWand* frame, const FrameText& text, const RenderContext& context) {
  const OutputSettings& output = context.output;
  const std::string* fontFile = context.fonts.find(text.fontName);
  // The drawing code draws Chinese letters blank without a real font file:
  // fall back to the first font found, and draw nothing when there is none.
  if (!fontFile && !context.fonts.entries.empty()) fontFile = &context.fonts.entries.front().second;
  if (!fontFile) return true;

  CaptionRequest request;
  request.width = output.width;
  request.height = output.height;
  request.text = text.caption;
  request.backColour = colourToHex(text.backColour);
  request.fillColour = colourToHex(text.fillColour);
  request.fontFile = *fontFile;
  request.fontSize = output.fontSize;
  request.position = text.position;
  request.outlined = output.outlinedText;
  request.margins = captionMargins(output);
  CaptionImage caption = renderCaption(request);
  if (!caption.image) return true;

  // With its alpha channel active, the caption is blended by its opacity rather than laid on as an
  // opaque rectangle.
  MagickSetImageAlphaChannel(caption.image.get(), ActivateAlphaChannel);
  return succeededUnlessStopped(MagickCompositeImage(frame, caption.image.get(), OverCompositeOp,
                                                     static_cast<ssize_t>(caption.x),
                                                     static_cast<ssize_t>(caption.y)),
                                frame, context.stop);
}

// Two-level opacity for the GIF encoder: thresholded, or dithered by the
// chosen level.
bool applyTransparency(MagickWand* frame, const OutputSettings& output, const StopFlag* stop) {
  // Without dithering, each pixel's opacity is simply pushed to one side of the half.
  if (!output.transparencyDitherActive || output.ditherLevel <= 0)
    return succeededUnlessStopped(MagickThresholdImageChannel(frame, OpacityChannel, OpacityHalf),
                                  frame, stop);

  // The dithering works on two copies because the steps also alter colours. Only the resulting
  // opacity is copied back, so the frame keeps its own colours.
  WandPtr levelled(CloneMagickWand(frame));
  WandPtr posterized(CloneMagickWand(frame));
  if (!levelled || !posterized) return succeededUnlessStopped(MagickFalse, frame, stop);
  // Converts the percentage to the 16-bit range: level 80 gives 52428. The levelling then
  // stretches the values between 32767.5 and 52428 over the full range and clips those outside, so
  // a lower level leaves a narrower band to dither.
  double whitePoint = output.ditherLevel * QuantumFull / 100.0;
  if (!succeededUnlessStopped(MagickLevelImageChannel(levelled.get(), OpacityChannel, OpacityHalf,
                                                      1.0, whitePoint),
                              levelled.get(), stop))
    return false;
  if (!succeededUnlessStopped(
          MagickThresholdImageChannel(posterized.get(), OpacityChannel, OpacityHalf),
          posterized.get(), stop))
    return false;
  // The ordered 8 x 8 pattern is applied to the thresholded copy, which then serves only as the
  // palette for the remap below.
  if (!succeededUnlessStopped(MagickOrderedPosterizeImage(posterized.get(), "o8x8,4"),
                              posterized.get(), stop))
    return false;
  // Maps the levelled copy to the colours found in the posterized one, spreading the error with
  // Riemersma dithering. Each check gets the wand its call ran on, because the library keeps the
  // error there.
  if (!succeededUnlessStopped(
          MagickRemapImage(levelled.get(), posterized.get(), RiemersmaDitherMethod),
          levelled.get(), stop))
    return false;
  MagickSetImageAlphaChannel(levelled.get(), ActivateAlphaChannel);
  // CopyOpacity takes the opacity from the levelled copy and leaves the frame's colour channels
  // untouched.
  return succeededUnlessStopped(
      MagickCompositeImage(frame, levelled.get(), CopyOpacityCompositeOp, 0, 0), frame, stop);
}

// A count of 0, from the list's first entry or an index outside it, skips the reduction. The tree
// depth of 0 lets the library choose one, and dithering is off.
bool quantise(MagickWand* frame, const OutputSettings& output, const StopFlag* stop) {
  if (output.colourCount <= 0) return true;
  return succeededUnlessStopped(MagickQuantizeImage(frame, static_cast<size_t>(output.colourCount),
                                                    MagickGetImageColorspace(frame), 0,
                                                    MagickFalse, MagickFalse),
                                frame, stop);
}

bool setJpegQuality(MagickWand* frame, size_t quality) {
  return magickSucceeded(MagickSetImageCompression(frame, JPEGCompression), frame) &&
         magickSucceeded(MagickSetImageCompressionQuality(frame, quality), frame);
}

// An opaque frame needs no work. The chosen colour count is not applied in this mode.
bool finishGif(MagickWand* frame, const OutputSettings& output, const StopFlag* stop) {
  if (MagickGetImageAlphaChannel(frame) != MagickTrue) return true;
  return applyTransparency(frame, output, stop);
}

// Opaque frames are only reduced in colour, and one already in JPEG format keeps its compression
// settings. Frames with alpha have their opacity made two-level first, because the later
// background step recolours only fully transparent pixels; half-transparent ones would be missed.
bool finishJpeg(MagickWand* frame, const OutputSettings& output, const StopFlag* stop) {
  if (MagickGetImageAlphaChannel(frame) != MagickTrue) {
    if (!quantise(frame, output, stop)) return false;
    if (imageFormat(frame) != "JPEG") return setJpegQuality(frame, 91);
    return true;
  }
  if (!applyTransparency(frame, output, stop) || !quantise(frame, output, stop)) return false;
  PixelWand* white = NewPixelWand();
  PixelSetColor(white, "#FFFFFF");
  MagickBooleanType set = MagickSetImageBackgroundColor(frame, white);
  // Released before the result is checked, so that the failing return does not leak it.
  DestroyPixelWand(white);
  if (!magickSucceeded(set, frame)) return false;
  // Fully transparent pixels take the white background.
  if (!succeededUnlessStopped(MagickSetImageAlphaChannel(frame, BackgroundAlphaChannel), frame,
                              stop))
    return false;
  return setJpegQuality(frame, 91);
}

}  // namespace

// Builds one frame from its source file and returns it to the caller, or null as soon as a step
// fails. The caption is drawn first and the logo over it. Both come before the finishing step, so
// their soft edges go through the same opacity treatment as the picture.
WandPtr renderFrame(const FrameEntry& entry, RenderMode mode, const RenderContext& context) {
  const OutputSettings& output = context.output;
  const StopFlag* stop = context.stop;
  WandPtr frame = fitToCanvas(output.width, output.height, loadFrameImage(entry.sourcePath, stop),
                              output.backgroundColour, stop);
  if (!frame) return nullptr;

  const FrameText* text = entry.frameText.get();
  if (text && text->enabled && !text->caption.empty() && !drawCaption(frame.get(), *text, context))
    return nullptr;

  // The logo and its offsets come from prepareOutput(), which must have run with the same output
  // size. A null logo means none is drawn.
  if (output.logo &&
      !succeededUnlessStopped(MagickCompositeImage(frame.get(), output.logo.get(), OverCompositeOp,
                                                   output.logoX, output.logoY),
                              frame.get(), stop))
    return nullptr;

  bool finished = mode == RenderMode::GifMode ? finishGif(frame.get(), output, stop)
                                              : finishJpeg(frame.get(), output, stop);
  // A frame the stop cut short is no frame, though a step may have passed.
  if (!finished || (stop && stop->load() != 0)) return nullptr;
  return frame;
}
