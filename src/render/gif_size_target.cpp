/*
 * Searches for settings that bring a GIF under a size limit by trying gradually stronger
 * reductions until one fits. gifSizeTries lays out the ladder, and runGifExportWithin walks it in
 * order, so the first success is the mildest change that works. For long lists, attempt first
 * exports a small sample and scales its size up, which spares a full export of a try that is
 * plainly too large. TryRun carries the lists, the limit, the sample folder and the smallest size
 * seen from one try to the next. The sink's complete() is called once, after the search, never per
 * try.
 */
#include "render/gif_size_target.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "common/services.h"
#include "common/text.h"
#include "common/translation.h"
#include "render/gif_export.h"
#include "render/prepare_output.h"

namespace {

const char* const NothingFitsMessage =
    N_("无法生成不超过 %s 的gif动态图：最小的设置也需要 %s。\n\n请减少图片数量或缩小尺寸。");
const char* const SearchingText = N_("正在寻找不超过 %s 的设置...");
// Four runs of six frames give a sample of 24.
constexpr int SampleRuns = 4;
constexpr int SampleRunLength = 6;
// Below this many frames every try is made on the whole list.
constexpr int SampleAbove = SampleRuns * SampleRunLength;
// An estimate must leave this share of the limit free before the whole is
// made: the sample misses some of the frames' differences.
constexpr double EstimateMargin = 0.95;
constexpr int SmallestSide = 16;

// Passes the texts to the real sink but keeps its end for the caller.
class TrySink : public ProgressSink {
public:
  // A null sink swallows every call, which keeps sample exports silent.
  explicit TrySink(ProgressSink* shown) : shown_(shown) {}
  void setRange(int total) override { if (shown_) shown_->setRange(total); }
  void setText(const std::string& text) override { if (shown_) shown_->setText(text); }
  void setPosition(int position) override { if (shown_) shown_->setPosition(position); }
  void setStopEnabled(bool enabled) override { if (shown_) shown_->setStopEnabled(enabled); }

private:
  ProgressSink* shown_;
};

// The delay is passed separately so that everyOtherFrame can lengthen it while sampleFrames keeps
// it.
FrameList::EntryPtr copyEntry(const FrameEntry& entry, double delay) {
  FrameList::EntryPtr copy = makeFrameEntry(entry.sourcePath, delay);
  *copy->frameText = *entry.frameText;
  copy->isTransition = entry.isTransition;
  return copy;
}

// Runs of consecutive frames spread over the list: the layer optimisation
// of a GIF depends on each frame's difference to the one before.
FrameList sampleFrames(const FrameList& frames) {
  FrameList sample;
  const int total = frames.count();
  for (int run = 0; run < SampleRuns; ++run) {
    // The first run starts at frame 0 and the last ends on the final frame: 100 frames give starts
    // 0, 31, 62 and 94. Runs never overlap because estimate samples only lists longer than 24; a
    // list shorter than one run would give negative starts.
    const int first = (total - SampleRunLength) * run / (SampleRuns - 1);
    for (int i = first; i < first + SampleRunLength; ++i)
      sample.append(copyEntry(*frames.at(i), frames.at(i)->delay));
  }
  return sample;
}

OutputSettings settingsFor(const OutputSettings& base, const GifSizeTry& attempt) {
  // Every field but the prepared logo, which a wand cannot share.
  OutputSettings settings;
  // The size comes from the try, set below.
  settings.sizeFromFirstFrame = false;
  settings.backgroundMode = base.backgroundMode;
  settings.backgroundColour = base.backgroundColour;
  settings.transparencyDitherActive = base.transparencyDitherActive;
  settings.ditherLevel = base.ditherLevel;
  settings.loopIndex = base.loopIndex;
  settings.fontSize = base.fontSize;
  settings.outlinedText = base.outlinedText;
  settings.logoEnabled = base.logoEnabled;
  settings.logoPath = base.logoPath;
  settings.logoPosition = base.logoPosition;
  settings.logoX = base.logoX;
  settings.logoY = base.logoY;
  settings.textMarginCenterBottom = base.textMarginCenterBottom;
  settings.textMarginLeft = base.textMarginLeft;
  settings.textMarginRight = base.textMarginRight;
  settings.textMarginTop = base.textMarginTop;
  settings.textMarginBottom = base.textMarginBottom;
  settings.colourListIndex = attempt.colourListIndex;
  settings.colourCount = colourCountForIndex(attempt.colourListIndex);
  settings.uniformityIndex = attempt.uniformityIndex;
  settings.width = attempt.width;
  settings.height = attempt.height;
  // The position copied above belongs to the original frame size, so a loaded logo is placed again
  // for this try's width and height. This must stay after the plain copies, or they would
  // overwrite it.
  if (base.logo) {
    settings.logo.reset(CloneMagickWand(base.logo.get()));
    const LogoPlacement placement = logoPlacement(
        base.logoPosition, attempt.width, attempt.height,
        static_cast<int>(MagickGetImageWidth(base.logo.get())),
        static_cast<int>(MagickGetImageHeight(base.logo.get())));
    settings.logoX = placement.x;
    settings.logoY = placement.y;
  }
  return settings;
}

// A private folder for the sample files, removed with this object.
class SampleFolder {
public:
  SampleFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/pelorin-size-XXXXXX";
    // mkdtemp replaces the X's in place, so the pattern then holds the real name. On failure the
    // path stays empty and estimate skips sampling.
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  ~SampleFolder() {
    std::error_code ignored;
    // The error_code overload reports a failed removal instead of throwing out of the destructor.
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }

private:
  std::string path_;
};

// Holds references, so the lists, context, sink and stop flag must outlive it; the sample folder
// lives exactly as long as the run.
struct TryRun {
  const FrameList& frames;
  const FrameList& halved;
  const RenderContext& context;
  long long maxBytes;
  ProgressSink& sink;
  StopFlag& stop;
  SampleFolder samples;
  long long smallest = -1;  // the smallest whole file made so far
};

// The size the whole GIF would have with this try, from its sample; -1
// when the run was stopped or failed.
long long estimate(TryRun& run, const FrameList& frames, const RenderContext& context) {
  // A result of 0 always passes the margin test in attempt, which sends the try straight to the
  // whole export.
  if (frames.count() <= SampleAbove) return 0;  // the whole list is the sample
  if (run.samples.path().empty()) return 0;     // no folder: confirm each try on the whole
  const FrameList sample = sampleFrames(frames);
  TrySink quiet(nullptr);
  long long bytes = 0;
  const std::string path = run.samples.path() + "/sample.gif";
  // The sample has no limit of its own, since its size is needed even when large. Each try reuses
  // the same file name.
  if (writeGifWithin(sample, context, path, -1, bytes, quiet, run.stop) != GifWrite::Written)
    return -1;
  // Scaled by frame count and rounded up: a sample of 24 frames taking 1,200,000 bytes predicts
  // 5,000,000 for 100 frames.
  return static_cast<long long>(std::ceil(static_cast<double>(bytes) * frames.count() /
                                          sample.count()));
}

// TooLarge also covers a try dropped on its estimate alone; Stopped covers failures as well.
enum class TryResult { Written, TooLarge, Stopped };

TryResult attempt(TryRun& run, const GifSizeTry& choice, const std::string& outputPath) {
  const OutputSettings settings = settingsFor(run.context.output, choice);
  const RenderContext context{settings, run.context.fonts};
  const FrameList& frames = choice.everyOtherFrame ? run.halved : run.frames;
  const long long guess = estimate(run, frames, context);
  if (guess < 0) return TryResult::Stopped;
  // With a limit of 5,000,000 bytes, an estimate above 4,750,000 is refused. It still counts
  // towards the smallest size, so the closing message has a figure even if no whole file was made.
  if (guess > run.maxBytes * EstimateMargin) {
    if (run.smallest < 0 || guess < run.smallest) run.smallest = guess;
    return TryResult::TooLarge;
  }
  TrySink shown(&run.sink);
  long long bytes = 0;
  const GifWrite written =
      writeGifWithin(frames, context, outputPath, run.maxBytes, bytes, shown, run.stop);
  if (written == GifWrite::Stopped) return TryResult::Stopped;
  if (run.smallest < 0 || bytes < run.smallest) run.smallest = bytes;
  return written == GifWrite::Written ? TryResult::Written : TryResult::TooLarge;
}

std::string uniformityText(int index) { return format(tx("色彩均匀 %d%%"), 110 - index * 10); }

}  // namespace

// Reductions accumulate: each try keeps those before it, and steps the settings already reach are
// skipped. From 256 colours, uniformity off and 800 x 600, the order is unchanged, 128 colours, 64
// colours, 80%, 50%, 600 x 450, 400 x 300, then every other frame.
std::vector<GifSizeTry> gifSizeTries(const OutputSettings& settings) {
  std::vector<GifSizeTry> tries;
  GifSizeTry current{settings.colourListIndex, settings.uniformityIndex, settings.width,
                     settings.height, false};
  tries.push_back(current);
  // A count of 0 or less is treated as 256, so both colour steps apply.
  const int colours = settings.colourCount > 0 ? settings.colourCount : 256;
  // List positions of 128 and 64 colours; a higher position is fewer colours.
  for (int index : {5, 7})
    if (colours > colourCountForIndex(index)) {
      current.colourListIndex = index;
      tries.push_back(current);
    }
  // 80% and 50%; a higher position is less uniform colour, a smaller file.
  for (int index : {3, 6})
    if (current.uniformityIndex < index) {
      current.uniformityIndex = index;
      tries.push_back(current);
    }
  for (double scale : {0.75, 0.5}) {
    // Scaled from the original size, not the previous try, so 0.5 means half and not three
    // eighths.
    const int width = static_cast<int>(std::lround(settings.width * scale));
    const int height = static_cast<int>(std::lround(settings.height * scale));
    if (width < SmallestSide || height < SmallestSide) break;
    // The logo is never scaled: the frame must still hold it.
    if (settings.logo && (width < static_cast<int>(MagickGetImageWidth(settings.logo.get())) ||
                          height < static_cast<int>(MagickGetImageHeight(settings.logo.get()))))
      break;
    current.width = width;
    current.height = height;
    tries.push_back(current);
  }
  // Uses the last size accepted above, which is the original one if scaling broke off at once.
  current.everyOtherFrame = true;
  tries.push_back(current);
  return tries;
}

// Returns bytes, or -1 for unusable text. Units are decimal, case does not matter and a bare
// number means megabytes: "1.5 m" gives 1500000.
long long parseSizeLimit(const std::string& text) {
  std::string number, unit;
  for (char c : text) {
    if (c == ' ') continue;
    if ((c >= '0' && c <= '9') || c == '.') {
      // A digit after a unit letter is refused, as in "5M3".
      if (!unit.empty()) return -1;
      number += c;
    } else {
      unit += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
  }
  if (number.empty() || number.size() > 12 || number.find('.') != number.rfind('.')) return -1;
  double scale = 0;
  if (unit.empty() || unit == "M" || unit == "MB") scale = 1e6;
  else if (unit == "K" || unit == "KB") scale = 1e3;
  else return -1;
  const double bytes = std::strtod(number.c_str(), nullptr) * scale;
  // Refuses less than one byte, including a lone "." that reads as 0, and keeps the cast within
  // range.
  if (!(bytes >= 1) || bytes > 1e15) return -1;
  return static_cast<long long>(bytes);
}

std::string megabytesText(long long bytes) {
  const double megabytes = static_cast<double>(bytes) / 1e6;
  // About three significant digits: 12345678 gives "12.3 MB".
  return format(megabytes >= 100 ? "%.0f MB" : "%.3g MB", megabytes);
}

std::string gifSizeReport(long long maxBytes, const GifSizeTry& chosen, int frameCount) {
  const int colours = colourCountForIndex(chosen.colourListIndex);
  std::string text = format(tx("为了不超过 %s："), megabytesText(maxBytes).c_str()) +
                     (colours > 0 ? format(tx("%d色"), colours) : std::string(tx("默认颜色")));
  if (chosen.uniformityIndex > 0) text += tx("，") + uniformityText(chosen.uniformityIndex);
  text += format(tx("，尺寸 %d x %d"), chosen.width, chosen.height);
  if (chosen.everyOtherFrame) text += format(tx("，隔帧保留 %d 帧"), frameCount);
  return text;
}

// Each kept frame also takes the delay of the dropped one after it, so playing time is preserved:
// five frames of 0.1 s become 0.2, 0.2 and 0.1.
FrameList everyOtherFrame(const FrameList& frames) {
  FrameList kept;
  for (int i = 0; i < frames.count(); i += 2) {
    const FrameEntry* next = frames.at(i + 1);
    const double delay = frames.at(i)->delay + (next ? next->delay : 0.0);
    kept.append(copyEntry(*frames.at(i), static_cast<float>(delay)));
  }
  return kept;
}

JobOutcome runGifExportWithin(const FrameList& frames, const RenderContext& context,
                              const std::string& outputPath, long long maxBytes,
                              ProgressSink& sink, StopFlag& stop) {
  const FrameList halved = everyOtherFrame(frames);
  TryRun run{frames, halved, context, maxBytes, sink, stop, {}, -1};
  const std::vector<GifSizeTry> tries = gifSizeTries(context.output);
  sink.setText(format(tx(SearchingText), megabytesText(maxBytes).c_str()));
  for (size_t i = 0; i < tries.size() && frames.count() > 0; ++i) {
    const TryResult result = attempt(run, tries[i], outputPath);
    if (result == TryResult::Stopped) break;
    if (result == TryResult::TooLarge) continue;
    // The first try is the user's own settings, so there is no change to report.
    if (i > 0)
      appendNotice(gifSizeReport(maxBytes, tries[i],
                                 tries[i].everyOtherFrame ? halved.count() : frames.count()));
    sink.complete(JobOutcome::Finished);
    return JobOutcome::Finished;
  }
  // A set stop flag or an empty list ends without this message. Otherwise each refused try has
  // updated run.smallest.
  if (stop.load() == 0 && frames.count() > 0)
    showMessage(format(tx(NothingFitsMessage), megabytesText(maxBytes).c_str(),
                       megabytesText(run.smallest).c_str()),
                tx(titles::Notice), MessageIcon::Warning);
  sink.complete(JobOutcome::Stopped);
  return JobOutcome::Stopped;
}
