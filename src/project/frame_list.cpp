/*
 * Owns the frame entries and reports changes to an optional observer. Each structural change is
 * made first and announced afterwards, so the observer finds the list in its new state. Code that
 * edits an entry through at() has to call notifyChanged() itself.
 */
#include "project/frame_list.h"

#include "common/translation.h"

#include <cstdio>
#include <utility>

FrameEntry* FrameList::append(EntryPtr entry) { return insertAt(count(), std::move(entry)); }

FrameEntry* FrameList::insertAt(int index, EntryPtr entry) {
  if (index < 0) index = 0;
  if (index > count()) index = count();
  // Taken before the move empties `entry`. The returned pointer does not own the entry and is
  // valid only as long as the entry lives.
  FrameEntry* raw = entry.get();
  entries_.insert(entries_.begin() + index, std::move(entry));
  if (observer_) observer_->framesInserted(index, 1);
  return raw;
}

FrameEntry* FrameList::at(int index) const {
  if (index < 0 || index >= count()) return nullptr;
  return entries_[static_cast<size_t>(index)].get();
}

// Ownership passes to the caller; ignoring the result destroys the entry.
FrameList::EntryPtr FrameList::removeAt(int index) {
  if (index < 0 || index >= count()) return nullptr;
  EntryPtr entry = std::move(entries_[static_cast<size_t>(index)]);
  entries_.erase(entries_.begin() + index);
  if (observer_) observer_->framesRemoved(index, 1);
  return entry;
}

void FrameList::clear() {
  entries_.clear();
  if (observer_) observer_->framesReset();
}

void FrameList::replaceAll(std::vector<EntryPtr> entries) {
  entries_ = std::move(entries);
  if (observer_) observer_->framesReset();
}

// The entries stay in their rows and trade fields, so a pointer from at(a) afterwards shows the
// frame that was in row b.
void FrameList::swapContents(int a, int b) {
  FrameEntry* x = at(a);
  FrameEntry* y = at(b);
  if (!x || !y || x == y) return;
  std::swap(x->sourcePath, y->sourcePath);
  std::swap(x->delay, y->delay);
  std::swap(x->delayText, y->delayText);
  std::swap(x->frameText, y->frameText);
  std::swap(x->isTransition, y->isTransition);
  std::swap(x->thumbnailIndex, y->thumbnailIndex);
  // Reports the whole span: swapping 6 and 1 announces rows 1 to 6.
  notifyChanged(std::min(a, b), std::max(a, b));
}

void FrameList::notifyChanged(int first, int last) {
  if (observer_) observer_->framesChanged(first, last);
}

std::string formatDelayText(double delaySeconds) {
  char buffer[32];
  // Rounded to two decimals, then stripped of trailing zeros: 2.50 gives "2.5秒" and 2.00 gives
  // "2秒". A delay of 0.004 reads "0秒" though it is not zero.
  std::snprintf(buffer, sizeof buffer, "%1.2f", delaySeconds);
  std::string text = buffer;
  if (text.find('.') != std::string::npos) {
    while (!text.empty() && text.back() == '0') text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
  }
  return text + tx("秒");
}

FrameList::EntryPtr makeFrameEntry(const std::string& path, double delaySeconds) {
  auto entry = std::make_unique<FrameEntry>();
  entry->sourcePath = path;
  entry->delay = delaySeconds;
  entry->delayText = formatDelayText(delaySeconds);
  return entry;
}
