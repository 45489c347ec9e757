// Where an MP4 run takes its frames from: the project's FrameList, or a
// screen recording's encoded images that share one display time.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "common/translation.h"
#include "image/wand.h"
#include "render/render_frame.h"

class Mp4FrameSource {
public:
  virtual ~Mp4FrameSource() = default;
  virtual int frameCount() const = 0;
  // Display time of frame `index` in seconds.
  virtual double frameDelay(int index) const = 0;
  // The progress text's label: "处理图片" or "处理帧".
  virtual const char* progressLabel() const = 0;
  // Frame `index` ready for JPEG compression, or null when it cannot be made
  // (its message has been shown).
  virtual WandPtr prepareFrame(int index) = 0;
};

// The project export: every FrameEntry through the render step in JpegMode.
class FrameListSource : public Mp4FrameSource {
public:
  FrameListSource(const FrameList& frames, const RenderContext& context)
      : frames_(frames), context_(context) {}
  int frameCount() const override { return frames_.count(); }
  double frameDelay(int index) const override;
  const char* progressLabel() const override { return tx("处理图片"); }
  WandPtr prepareFrame(int index) override;

private:
  const FrameList& frames_;
  const RenderContext& context_;
};

// One encoded image (JPEG or PNG bytes) held in memory.
using EncodedImage = std::vector<uint8_t>;

// A recording: images in memory at the capture size, one display time for
// all or one for each, and the colour count of the save dialog (0 keeps the
// colours).
class EncodedImageSource : public Mp4FrameSource {
public:
  EncodedImageSource(const std::vector<EncodedImage>& images, double frameDelay, int colourCount)
      : images_(images), frameDelay_(frameDelay), colourCount_(colourCount) {}
  // `delays` holds one display time for each image.
  EncodedImageSource(const std::vector<EncodedImage>& images, std::vector<double> delays,
                     int colourCount)
      : images_(images), delays_(std::move(delays)), colourCount_(colourCount) {}
  int frameCount() const override { return static_cast<int>(images_.size()); }
  double frameDelay(int index) const override {
    return index >= 0 && static_cast<size_t>(index) < delays_.size()
               ? delays_[static_cast<size_t>(index)]
               : frameDelay_;
  }
  const char* progressLabel() const override { return tx("处理帧"); }
  WandPtr prepareFrame(int index) override;

private:
  const std::vector<EncodedImage>& images_;
  std::vector<double> delays_;
  double frameDelay_ = 0;
  int colourCount_;
};

// The display time of every recorded frame: 100 / rate / 100 + 0.00012
// seconds (the addend keeps later whole-centisecond conversions from falling
// one short). 0.10012 at 10 frames per second.
double recordingFrameDelay(int framesPerSecond);
