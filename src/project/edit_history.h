// Undo and redo of the frame list: each step keeps the list as it was before
// and after one change (every frame's record and the selection), so that any
// command, however it changes the list, is taken back the same way. The
// frames' files stay where they are (nothing here deletes one), so a step
// that is undone finds them again.
#pragma once

#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "project/add_images.h"
#include "project/frame_list.h"
#include "project/frame_ops.h"
#include "project/thumbnail.h"

// One frame as a step keeps it.
struct FrameRecord {
  std::string sourcePath;
  double delay = 0;
  std::string delayText;
  FrameText text;
  int isTransition = 0;
  int thumbnailIndex = -1;
};
bool sameFrameRecord(const FrameRecord& a, const FrameRecord& b);

// The list at one moment. `generation` counts how often the thumbnail store
// was emptied: the records' thumbnail indices point into that store.
// A frame that no step changed is one record shared by every state that
// holds it, and a list that did not change between two steps is shared too,
// so a long history of a long list holds mostly pointers.
using SharedRecord = std::shared_ptr<const FrameRecord>;
struct FrameListState {
  std::shared_ptr<const std::vector<SharedRecord>> frames;
  FrameSelection selection;
  int generation = 0;
};

// What a step did; it gives the step's name.
enum class EditKind {
  None,
  Add,
  Insert,
  Import,
  Recording,
  Remove,
  MoveLeft,
  MoveRight,
  Delay,
  Caption,
  CaptionText,  // typing: the keys of one edit make one step
  AddTransitions,
  RemoveTransitions,
  Reverse,
  Yoyo,
  RemoveDuplicates,
  ReduceRate,
  Crop,
};

// "删除 12 张图片", "向左移动", ...: the step's name from what it did and the
// frame counts before and after.
std::string editStepName(EditKind kind, int framesBefore, int framesAfter);
// The kind of change a window command makes; None for commands that leave the
// list alone.
EditKind editKindOfCommand(int commandId);

// The caption check box, font and colour belong to the caption group, not to
// a step: after an undo or redo every frame takes them as the group has them.
void applyCaptionDefaults(FrameList& frames, const CaptionDefaults& caption);

struct EditStep {
  EditKind kind = EditKind::None;
  std::string name;
  FrameListState before;
  FrameListState after;
};

class EditHistory {
public:
  static constexpr size_t DefaultLimit = 100;
  explicit EditHistory(size_t limit = DefaultLimit) : limit_(limit) {}

  // Brackets one change: begin() keeps the list as it is; commit() records a
  // step when the list differs from it (a change of the selection alone is
  // no step). Brackets may nest: only the outermost records.
  void begin(const FrameList& frames, const FrameSelection& selection);
  // True when a step was recorded (or an edit joined the last one).
  bool commit(EditKind kind, const FrameList& frames, const FrameSelection& selection);
  bool pending() const { return depth_ > 0; }

  bool canUndo() const { return !undo_.empty(); }
  bool canRedo() const { return !redo_.empty(); }
  std::string undoName() const { return canUndo() ? undo_.back().name : std::string(); }
  std::string redoName() const { return canRedo() ? redo_.back().name : std::string(); }
  size_t undoCount() const { return undo_.size(); }
  size_t redoCount() const { return redo_.size(); }

  // Puts the list back as it was before the last step (after the last undone
  // step) and gives the selection it had then; nothing when there is no step.
  std::optional<FrameSelection> undo(FrameList& frames, ThumbnailStore& thumbnails);
  std::optional<FrameSelection> redo(FrameList& frames, ThumbnailStore& thumbnails);

  // Empties the store (all frames removed), keeping its pictures for the
  // steps that still show them.
  void clearThumbnails(ThumbnailStore& thumbnails);
  // Forgets every step (the pictures kept for them too).
  void clear();

private:
  struct KeptThumbnails {
    std::vector<Thumbnail> images;
    int offset = -1;  // where they were copied back into today's store, -1 not yet
  };

  // `previous` (may be null) lends the records that did not change.
  FrameListState capture(const FrameList& frames, const FrameSelection& selection,
                         const FrameListState* previous) const;
  FrameSelection restore(const FrameListState& state, FrameList& frames, ThumbnailStore& store);
  int thumbnailOffset(int generation, ThumbnailStore& store);
  bool joinsLastStep(EditKind kind, const FrameListState& before) const;
  void dropUnusedThumbnails();

  size_t limit_;
  std::deque<EditStep> undo_;
  std::vector<EditStep> redo_;
  FrameListState pending_;
  int depth_ = 0;
  int generation_ = 0;
  std::map<int, KeptThumbnails> kept_;
};
