/*
 * Takes frame list changes back and forth by whole snapshots rather than by inverse operations.
 * begin() captures the list into pending_, the matching commit() captures it again, compares the
 * two and pushes a step onto undo_; undo() and redo() rebuild the list from a step's state and
 * move the step between the two stacks. Snapshots share unchanged records by pointer, so capture()
 * looks for reusable ones first. Thumbnail indices mean something only within one generation_, so
 * clearThumbnails() sets the pictures aside in kept_ and restore() shifts the indices when it
 * brings an older state back.
 */
#include "project/edit_history.h"

#include <algorithm>
#include <set>
#include <string_view>
#include <unordered_map>

#include "common/command_ids.h"
#include "common/text.h"
#include "common/translation.h"
#include "project/colour_table.h"

namespace {

bool sameText(const FrameText& a, const FrameText& b) {
  return a.enabled == b.enabled && a.position == b.position && a.fontName == b.fontName &&
         a.backColour == b.backColour && a.fillColour == b.fillColour && a.caption == b.caption;
}

// The four-iterator form of std::equal gives false for different lengths, so neither list is read
// past its end. Comparing pointers first makes shared records cheap; only distinct records are
// compared field by field.
bool sameFrames(const std::vector<SharedRecord>& a, const std::vector<SharedRecord>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const SharedRecord& x, const SharedRecord& y) {
                      return x == y || sameFrameRecord(*x, *y);
                    });
}

// Compares the raw thumbnail index, so the answer holds only if the record belongs to the current
// generation; capture() makes sure of that beforehand. An entry without a frameText never matches
// and gets a new record.
bool entryMatches(const FrameEntry& entry, const FrameRecord& record) {
  return entry.sourcePath == record.sourcePath && entry.delay == record.delay &&
         entry.delayText == record.delayText && entry.frameText &&
         sameText(*entry.frameText, record.text) && entry.isTransition == record.isTransition &&
         entry.thumbnailIndex == record.thumbnailIndex;
}

FrameRecord recordOf(const FrameEntry& entry) {
  FrameRecord record;
  record.sourcePath = entry.sourcePath;
  record.delay = entry.delay;
  record.delayText = entry.delayText;
  if (entry.frameText) record.text = *entry.frameText;
  record.isTransition = entry.isTransition;
  record.thumbnailIndex = entry.thumbnailIndex;
  return record;
}

// Builds a fresh entry owned by the caller. It writes through frameText at once, so a new
// FrameEntry has to come with its text object already allocated.
FrameList::EntryPtr entryOf(const FrameRecord& record, int thumbnailOffset) {
  auto entry = std::make_unique<FrameEntry>();
  entry->sourcePath = record.sourcePath;
  entry->delay = record.delay;
  entry->delayText = record.delayText;
  *entry->frameText = record.text;
  entry->isTransition = record.isTransition;
  // Any negative index means no thumbnail and must not be shifted, or it would point at some other
  // frame's picture. With an offset of 12, index 5 becomes 17 and -1 stays -1.
  entry->thumbnailIndex = record.thumbnailIndex < 0 ? -1 : record.thumbnailIndex + thumbnailOffset;
  return entry;
}

}  // namespace

bool sameFrameRecord(const FrameRecord& a, const FrameRecord& b) {
  return a.sourcePath == b.sourcePath && a.delay == b.delay && a.delayText == b.delayText &&
         sameText(a.text, b.text) && a.isTransition == b.isTransition &&
         a.thumbnailIndex == b.thumbnailIndex;
}

std::string editStepName(EditKind kind, int framesBefore, int framesAfter) {
  // The two differences are mirror images, so each name can print a positive count: 20 frames
  // before and 8 after give removed = 12.
  const int added = framesAfter - framesBefore;
  const int removed = framesBefore - framesAfter;
  switch (kind) {
    case EditKind::Add: return format(tx("添加 %d 张图片"), added);
    case EditKind::Insert: return format(tx("插入 %d 张图片"), added);
    case EditKind::Import: return format(tx("导入 %d 帧"), added);
    case EditKind::Recording: return format(tx("导入录制的 %d 帧"), added);
    case EditKind::Remove: return format(tx("删除 %d 张图片"), removed);
    case EditKind::MoveLeft: return tx("向左移动");
    case EditKind::MoveRight: return tx("向右移动");
    case EditKind::Delay: return tx("修改延迟");
    case EditKind::Caption:
    case EditKind::CaptionText: return tx("修改文字");
    case EditKind::AddTransitions: return format(tx("添加 %d 张过渡图片"), added);
    case EditKind::RemoveTransitions: return tx("删除所有过渡动画");
    case EditKind::Reverse: return tx("倒序");
    case EditKind::Yoyo: return tx("往返");
    case EditKind::RemoveDuplicates: return format(tx("删除 %d 张重复图片"), removed);
    case EditKind::ReduceRate: return format(tx("降低帧率（删除 %d 张图片）"), removed);
    case EditKind::Crop: return tx("裁剪");
    case EditKind::None: break;
  }
  return tx("编辑");
}

// The identifier ranges are tested before the single commands. The result None makes commit() drop
// the change without a step. Recording and CaptionText are never returned here, so code making
// those changes has to pass the kind itself.
EditKind editKindOfCommand(int id) {
  if (id >= cmd::Delay01 && id <= cmd::DelayMinus100 && id != cmd::QuickDelayShown)
    return EditKind::Delay;
  if (id >= cmd::AddTransitions1 && id <= cmd::AddTransitions9) return EditKind::AddTransitions;
  if (id >= cmd::CaptionsTopLeft && id <= cmd::CaptionsCentreBottom) return EditKind::Caption;
  switch (id) {
    case cmd::AddImages:
    case cmd::MenuAddImages: return EditKind::Add;
    case cmd::MenuInsertImages: return EditKind::Insert;
    case cmd::ImportFile: return EditKind::Import;
    case cmd::RemoveImages:
    case cmd::MenuRemoveSelected:
    case cmd::RemoveAll:
    case cmd::RemoveOdd:
    case cmd::RemoveEven: return EditKind::Remove;
    case cmd::MoveLeft: return EditKind::MoveLeft;
    case cmd::MoveRight: return EditKind::MoveRight;
    case cmd::RemoveTransitions: return EditKind::RemoveTransitions;
    case cmd::ReverseFrames: return EditKind::Reverse;
    case cmd::YoyoFrames: return EditKind::Yoyo;
    case cmd::RemoveDuplicateFrames: return EditKind::RemoveDuplicates;
    case cmd::ReduceFrameRate: return EditKind::ReduceRate;
    case cmd::CropFrames: return EditKind::Crop;
    default: return EditKind::None;
  }
}

void applyCaptionDefaults(FrameList& frames, const CaptionDefaults& caption) {
  // Without this return an empty list would announce the range 0 to -1.
  if (frames.empty()) return;
  for (const auto& entry : frames) {
    FrameText& text = *entry->frameText;
    text.enabled = caption.enabled ? 1 : 0;
    applyTextColour(text, caption.colourIndex);
    // An empty font name leaves the frame's own font in place; any other is cut to 15 GBK bytes.
    if (!caption.fontName.empty()) text.fontName = truncateToGbkBytes(caption.fontName, 15);
  }
  frames.notifyChanged(0, frames.count() - 1);
}

FrameListState EditHistory::capture(const FrameList& frames, const FrameSelection& selection,
                                    const FrameListState* previous) const {
  // The earlier records by file: a frame moved or left alone finds its own.
  std::unordered_multimap<std::string_view, const SharedRecord*> earlier;
  // Records of another generation are not reused: an equal thumbnail index would stand for a
  // different picture there. The map's keys and pointers refer into `previous`, which must
  // therefore stay unchanged until the records are built. It is a multimap because several frames
  // can have the same file, as the copies made by yoyoFrames() do.
  if (previous && previous->frames && previous->generation == generation_)
    for (const SharedRecord& record : *previous->frames)
      earlier.emplace(record->sourcePath, &record);
  auto records = std::make_shared<std::vector<SharedRecord>>();
  records->reserve(static_cast<size_t>(frames.count()));
  for (const auto& entry : frames) {
    const SharedRecord* found = nullptr;
    auto [first, last] = earlier.equal_range(entry->sourcePath);
    for (auto it = first; it != last && !found; ++it)
      if (entryMatches(*entry, **it->second)) found = it->second;
    // Pushing the found pointer shares the old record; only a new or changed frame costs a new
    // one.
    records->push_back(found ? *found : std::make_shared<const FrameRecord>(recordOf(*entry)));
  }
  FrameListState state;
  state.frames = std::move(records);
  state.selection = selection;
  state.generation = generation_;
  return state;
}

void EditHistory::begin(const FrameList& frames, const FrameSelection& selection) {
  // Only the outermost begin() captures, so a nested one cannot replace the starting state. The
  // newest step's `after` is offered for sharing, as the list usually still equals it.
  if (depth_++ == 0) pending_ = capture(frames, selection, undo_.empty() ? nullptr : &undo_.back().after);
}

// Typing extends the last step only if that step was typing too and the list, generation and
// selected rows are still as it left them. Selecting another frame between two keys therefore
// starts a new step.
bool EditHistory::joinsLastStep(EditKind kind, const FrameListState& before) const {
  if (kind != EditKind::CaptionText || undo_.empty() || !redo_.empty()) return false;
  const EditStep& last = undo_.back();
  return last.kind == EditKind::CaptionText && last.after.generation == before.generation &&
         last.after.selection.selected == before.selection.selected &&
         sameFrames(*last.after.frames, *before.frames);
}

bool EditHistory::commit(EditKind kind, const FrameList& frames, const FrameSelection& selection) {
  // An unmatched commit() is ignored, and an inner one only lowers the depth. Each begin() needs
  // its commit(), otherwise depth_ stays above 0 and undo() and redo() keep refusing.
  if (depth_ == 0 || --depth_ > 0) return false;
  // This capture borrows records from pending_, so it has to run before pending_ is moved away.
  FrameListState after = capture(frames, selection, &pending_);
  FrameListState before = std::move(pending_);
  pending_ = FrameListState();
  if (kind == EditKind::None || sameFrames(*before.frames, *after.frames)) return false;
  redo_.clear();
  if (joinsLastStep(kind, before)) {
    // Only `after` is replaced. If three keys turn "" into "abc", the step still starts at "" and
    // one undo removes all three letters.
    undo_.back().after = std::move(after);
    return true;
  }
  // When nothing changed between the steps, the new step takes over the previous step's vector and
  // its own equal copy is freed. The generations must agree, because equal indices from different
  // ones are different pictures.
  if (!undo_.empty() && undo_.back().after.generation == before.generation &&
      sameFrames(*undo_.back().after.frames, *before.frames))
    before.frames = undo_.back().after.frames;
  EditStep step;
  step.kind = kind;
  step.name = editStepName(kind, static_cast<int>(before.frames->size()),
                           static_cast<int>(after.frames->size()));
  step.before = std::move(before);
  step.after = std::move(after);
  // The oldest steps fall off the front once the limit is passed: with a limit of 100, the 101st
  // step pushes out the first. Those steps may have been the last users of some kept pictures,
  // hence the cleanup afterwards.
  undo_.push_back(std::move(step));
  while (undo_.size() > limit_) undo_.pop_front();
  dropUnusedThumbnails();
  return true;
}

// Gives the number to add to a state's thumbnail indices so that they fit today's store. It is 0
// for the current generation and also when no pictures are kept for the requested one.
int EditHistory::thumbnailOffset(int generation, ThumbnailStore& store) {
  if (generation == generation_) return 0;
  auto found = kept_.find(generation);
  if (found == kept_.end()) return 0;
  KeptThumbnails& kept = found->second;
  if (kept.offset < 0) {
    // Copied back once per emptying of the store, however often it is undone.
    kept.offset = static_cast<int>(store.images.size());
    // The pictures are copied, not moved, so kept_ can supply them again after another emptying.
    // If the store holds 12 pictures, offset becomes 12 and the kept ones follow from index 12 on;
    // nextIndex then has to move past them.
    store.images.insert(store.images.end(), kept.images.begin(), kept.images.end());
    store.nextIndex = static_cast<int>(store.images.size());
  }
  return kept.offset;
}

FrameSelection EditHistory::restore(const FrameListState& state, FrameList& frames,
                                    ThumbnailStore& store) {
  const int offset = thumbnailOffset(state.generation, store);
  std::vector<FrameList::EntryPtr> entries;
  entries.reserve(state.frames->size());
  for (const SharedRecord& record : *state.frames) entries.push_back(entryOf(*record, offset));
  // The entries are complete before the list is touched, and the observer gets a single reset
  // instead of one notice per frame.
  frames.replaceAll(std::move(entries));
  return state.selection;
}

std::optional<FrameSelection> EditHistory::undo(FrameList& frames, ThumbnailStore& thumbnails) {
  // Refused while a bracket is open, since the restored list would otherwise be recorded as part
  // of the pending change.
  if (undo_.empty() || depth_ > 0) return std::nullopt;
  EditStep step = std::move(undo_.back());
  undo_.pop_back();
  FrameSelection selection = restore(step.before, frames, thumbnails);
  redo_.push_back(std::move(step));
  return selection;
}

std::optional<FrameSelection> EditHistory::redo(FrameList& frames, ThumbnailStore& thumbnails) {
  if (redo_.empty() || depth_ > 0) return std::nullopt;
  EditStep step = std::move(redo_.back());
  redo_.pop_back();
  FrameSelection selection = restore(step.after, frames, thumbnails);
  // No limit check is needed: steps reach redo_ only from undo_, so both together never exceed
  // what commit() allowed.
  undo_.push_back(std::move(step));
  return selection;
}

void EditHistory::clearThumbnails(ThumbnailStore& thumbnails) {
  KeptThumbnails& kept = kept_[generation_];
  kept.images = std::move(thumbnails.images);
  kept.offset = -1;
  // The store is about to be emptied, so copies made there for older generations vanish too.
  // Resetting their offsets makes the next undo copy them in again.
  for (auto& [generation, older] : kept_) older.offset = -1;
  // Must follow the filing under the old number: from here on, captures belong to the new, empty
  // store.
  ++generation_;
  thumbnails.clear();
  dropUnusedThumbnails();
}

// generation_, depth_ and pending_ are left alone, so a bracket that is open now can still be
// committed.
void EditHistory::clear() {
  undo_.clear();
  redo_.clear();
  kept_.clear();
}

void EditHistory::dropUnusedThumbnails() {
  std::set<int> used;
  // An open bracket's starting state is in neither stack yet, but its pictures must survive until
  // commit() turns it into a step.
  if (depth_ > 0) used.insert(pending_.generation);
  for (const EditStep& step : undo_) used.insert({step.before.generation, step.after.generation});
  for (const EditStep& step : redo_) used.insert({step.before.generation, step.after.generation});
  for (auto it = kept_.begin(); it != kept_.end();)
    it = used.count(it->first) ? std::next(it) : kept_.erase(it);
}
