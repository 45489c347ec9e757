#include "recorder/recording_timing.h"

#include <algorithm>
#include <cmath>

#include "recorder/capture_engine.h"

namespace {

long long intervalOf(const Recording& recording) {
  return captureInterval(std::clamp(recording.framesPerSecond, 1, 30));
}

// The end of the recording in intervals: one after the last frame's slot.
long long endSlot(const std::vector<long long>& slots) {
  return slots.empty() ? 0 : slots.back() + 1;
}

}  // namespace

std::vector<long long> frameSlots(const Recording& recording) {
  const size_t count = recording.frames.size();
  std::vector<long long> slots(count);
  const bool timed = recording.captureMs.size() == count;
  const double interval = static_cast<double>(intervalOf(recording));
  long long previous = -1;
  for (size_t i = 0; i < count; ++i) {
    long long slot = previous + 1;
    // A grab a little late (a busy machine) stays in its place; one that
    // came intervals late keeps the time it waited.
    if (timed && std::isfinite(recording.captureMs[i]))
      slot = std::max(slot, std::llround(recording.captureMs[i] / interval));
    slots[i] = slot;
    previous = slot;
  }
  return slots;
}

long long recordingLengthMs(const Recording& recording) {
  return endSlot(frameSlots(recording)) * intervalOf(recording);
}

std::vector<double> recordedFrameDelays(const Recording& recording) {
  const std::vector<long long> slots = frameSlots(recording);
  const long long interval = intervalOf(recording);
  std::vector<double> delays(slots.size());
  for (size_t i = 0; i < slots.size(); ++i) {
    const long long next = i + 1 < slots.size() ? slots[i + 1] : endSlot(slots);
    delays[i] = static_cast<double>((next - slots[i]) * interval) / 1000.0;
  }
  return delays;
}

std::vector<int> recordedGifDelays(const Recording& recording) {
  const std::vector<long long> slots = frameSlots(recording);
  const long long interval = intervalOf(recording);
  // Whole milliseconds to the nearest centisecond, on the running total.
  auto centiseconds = [interval](long long slot) { return (slot * interval + 5) / 10; };
  std::vector<int> delays(slots.size());
  for (size_t i = 0; i < slots.size(); ++i) {
    const long long next = i + 1 < slots.size() ? slots[i + 1] : endSlot(slots);
    delays[i] = static_cast<int>(centiseconds(next) - centiseconds(slots[i]));
  }
  return delays;
}
