/*
 * Serves project frames by index to the MP4 run; an index without an entry gives delay 0 and a
 * null image.
 */
#include "render/render_frame.h"
#include "video/mp4_frame_source.h"

double FrameListSource::frameDelay(int index) const {
  const FrameEntry* entry = frames_.at(index);
  return entry ? entry->delay : 0;
}

WandPtr FrameListSource::prepareFrame(int index) {
  const FrameEntry* entry = frames_.at(index);
  if (!entry) return nullptr;
  return renderFrame(*entry, RenderMode::JpegMode, context_);
}
