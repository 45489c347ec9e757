/*
 * Hands a stop flag to the library as a progress callback, so a running operation can be cut
 * short, and then reports that step as failed without a message.
 */
#include "image/stop_monitor.h"

#include "image/magick_error.h"

namespace {
// The library asks this from its worker threads, once per row or so.
MagickBooleanType goOnUnlessStopped(const char*, const MagickOffsetType, const MagickSizeType,
                                    void* stop) {
  return static_cast<const StopFlag*>(stop)->load() != 0 ? MagickFalse : MagickTrue;
}
}  // namespace

void endOnStop(MagickWand* wand, const StopFlag& stop) {
  void* flag = const_cast<StopFlag*>(&stop);
  MagickSetProgressMonitor(wand, goOnUnlessStopped, flag);
  // The wand's own monitor does not cover a picture it already holds.
  if (MagickGetNumberImages(wand) > 0) MagickSetImageProgressMonitor(wand, goOnUnlessStopped, flag);
}

bool succeededUnlessStopped(MagickBooleanType result, MagickWand* wand, const StopFlag* stop) {
  if (!stop || stop->load() == 0) return magickSucceeded(result, wand);
  // Dropped here, or the next check on this wand would report it.
  MagickClearException(wand);
  return false;
}
