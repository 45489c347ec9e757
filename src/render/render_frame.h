// One frame of the list turned into an output frame: fit, background,
// caption, logo and transparency.
#pragma once

#include "common/progress.h"
#include "image/image.h"
#include "project/frame_list.h"
#include "render/font_table.h"
#include "render/output_settings.h"

enum class RenderMode { GifMode, JpegMode };

// Everything the render step reads besides the frame itself.
struct RenderContext {
  const OutputSettings& output;
  const FontFileTable& fonts;
  // The job's stop: once set, a render under way gives up within a fraction
  // of a second (a photograph's decode and scaling take most of one).
  const StopFlag* stop = nullptr;
};

// The finished output frame at the output size, owned by the caller.
// Null when the frame's file could not be read (the read-error message has
// been shown) or a library operation failed (its error text has been shown as
// "错误：%s\n\n请进入官网联系我们的客服。"); the caller decides whether to skip
// the frame or stop its run. Safe to call for different frames on different
// threads at once: it makes all its library objects per call and only reads
// the context (the prepared logo included).
// A caption whose font name is not in the font table is drawn with the
// table's first font, and not at all when the table is empty.
// Null without a message, too, once the context's stop is set.
// GifMode: two-level transparency when the frame has alpha. JpegMode:
// quantised when colourCount > 0, transparent pixels white, JPEG quality 91.
WandPtr renderFrame(const FrameEntry& entry, RenderMode mode, const RenderContext& context);
