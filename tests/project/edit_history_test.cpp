/*
 * Runs changes on a frame list through the undo and redo history and checks what comes back. A
 * change sits in a bracket: begin() takes the list and selection before it, the test edits the
 * list, and commit() takes the kind and the selection after it and answers whether a step was
 * made. undo() and redo() get the thumbnail store as well as the list, because a row holds only an
 * index into that store. Project keeps list, store and history together, and paths() reduces a
 * list to its source names for comparison.
 */
#include "project/edit_history.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/command_ids.h"
#include "project/frame_delay.h"
#include "project/frame_ops.h"

namespace {
using Paths = std::vector<std::string>;
using Rows = std::vector<int>;

// A list and its thumbnail store, the thumbnails one pixel tall and marked
// with their frame's number, so a test can see which picture a row shows.
struct Project {
  FrameList frames;
  ThumbnailStore thumbnails;
  EditHistory history;

  void add(const std::string& name) {
    Thumbnail picture;
    picture.width = 1;
    picture.height = 1;
    // The marker is the store's size before the push, so the first picture of an empty store is 0
    // and the next 1. One byte holds it, so markers repeat after 256 pictures.
    picture.rgba = {static_cast<uint8_t>(thumbnails.images.size()), 0, 0, 255};
    thumbnails.images.push_back(picture);
    FrameEntry* entry = frames.append(makeFrameEntry(name, 0.1));
    // Each add pushes one picture and takes one index. The two must stay in step, or the row would
    // point at another frame's picture.
    entry->thumbnailIndex = thumbnails.nextIndex++;
    entry->frameText->caption = "caption " + name;
  }
  void addMany(int n) {
    // The count is read anew in each round, so names carry on from the present length: three
    // frames added to an empty list are f0, f1 and f2.
    for (int i = 0; i < n; ++i) add("f" + std::to_string(frames.count()));
  }
  // The marker of the picture row `row` shows.
  int pictureOf(int row) const {
    // The row must exist, as at() gives null outside the list. An index outside the store gives
    // -1, which no marker can equal.
    const int index = frames.at(row)->thumbnailIndex;
    if (index < 0 || index >= static_cast<int>(thumbnails.images.size())) return -1;
    return thumbnails.images[static_cast<size_t>(index)].rgba[0];
  }
};

Paths paths(const FrameList& list) {
  Paths result;
  for (const auto& entry : list) result.push_back(entry->sourcePath);
  return result;
}

FrameSelection select(Rows rows, int focused) { return {std::move(rows), focused}; }
}  // namespace

TEST(EditHistory, UndoAndRedoOfARemovalBringBackListAndSelection) {
  Project p;
  p.addMany(5);
  // The selection given to begin() is what undo returns, and the one given to commit() is what
  // redo returns.
  const FrameSelection before = select({1, 3}, 3);
  p.history.begin(p.frames, before);
  FrameOpResult result = removeSelectedFrames(p.frames, before);
  ASSERT_TRUE(p.history.commit(EditKind::Remove, p.frames, result.selection));
  EXPECT_EQ(paths(p.frames), (Paths{"f0", "f2", "f4"}));
  // The name carries the number of frames the step took out, here rows 1 and 3, so 2.
  EXPECT_EQ(p.history.undoName(), "删除 2 张图片");

  auto undone = p.history.undo(p.frames, p.thumbnails);
  ASSERT_TRUE(undone);
  EXPECT_EQ(paths(p.frames), (Paths{"f0", "f1", "f2", "f3", "f4"}));
  EXPECT_EQ(undone->selected, (Rows{1, 3}));
  EXPECT_EQ(undone->focused, 3);
  // A path alone would not show that the whole frame is back, so the caption and the picture are
  // checked too.
  EXPECT_EQ(p.frames.at(3)->frameText->caption, "caption f3");
  EXPECT_EQ(p.pictureOf(3), 3);
  EXPECT_FALSE(p.history.canUndo());
  EXPECT_EQ(p.history.redoName(), "删除 2 张图片");

  auto redone = p.history.redo(p.frames, p.thumbnails);
  ASSERT_TRUE(redone);
  EXPECT_EQ(paths(p.frames), (Paths{"f0", "f2", "f4"}));
  EXPECT_EQ(redone->selected, result.selection.selected);
  EXPECT_FALSE(p.history.canRedo());
}

TEST(EditHistory, ChangesOfEveryKindAreTakenBackInTurn) {
  Project p;
  p.addMany(4);
  struct Case {
    EditKind kind;
    std::function<void(FrameList&)> change;
    std::string name;
  };
  // The cases build on each other, so their order counts. The move turns f0 f1 f2 f3 into f1 f0 f2
  // f3, and the removal at the end then takes rows 0 and 2, which leaves f0 and f3.
  const std::vector<Case> cases = {
      {EditKind::MoveRight, [](FrameList& l) { moveSelectedRight(l, select({0}, 0)); }, "向右移动"},
      {EditKind::Delay,
       [](FrameList& l) {
         for (int row = 0; row < l.count(); ++row) setDelay(l, row, 0.5f);
       },
       "修改延迟"},
      {EditKind::Caption, [](FrameList& l) { l.at(2)->frameText->position = 1; }, "修改文字"},
      {EditKind::RemoveTransitions, [](FrameList& l) { l.at(1)->isTransition = 1; },
       "删除所有过渡动画"},
      {EditKind::Remove, [](FrameList& l) { removeOddPositions(l, select({}, -1)); },
       "删除 2 张图片"},
  };
  for (const Case& c : cases) {
    p.history.begin(p.frames, select({0}, 0));
    c.change(p.frames);
    ASSERT_TRUE(p.history.commit(c.kind, p.frames, select({0}, 0))) << c.name;
    EXPECT_EQ(p.history.undoName(), c.name);
  }
  // Steps come back last in, first out, so the table is walked backwards and the name on offer
  // must match before each undo.
  for (auto it = cases.rbegin(); it != cases.rend(); ++it) {
    EXPECT_EQ(p.history.undoName(), it->name);
    ASSERT_TRUE(p.history.undo(p.frames, p.thumbnails));
  }
  EXPECT_EQ(paths(p.frames), (Paths{"f0", "f1", "f2", "f3"}));
  for (int row = 0; row < 4; ++row) {
    // The original delay is the double 0.1, not a float, so this holds only if undo restores the
    // stored value exactly.
    EXPECT_DOUBLE_EQ(p.frames.at(row)->delay, 0.1);
    EXPECT_EQ(p.frames.at(row)->delayText, "0.1秒");
    EXPECT_EQ(p.frames.at(row)->isTransition, 0);
    EXPECT_EQ(p.frames.at(row)->frameText->position, 0u);
  }
  // One redo for each case replays the whole table. The delay of 0.5 set in the second step must
  // still be on the frames left by the last.
  for (size_t k = 0; k < cases.size(); ++k) ASSERT_TRUE(p.history.redo(p.frames, p.thumbnails));
  EXPECT_EQ(paths(p.frames), (Paths{"f0", "f3"}));
  EXPECT_EQ(p.frames.at(0)->delayText, "0.5秒");
}

TEST(EditHistory, NoStepWithoutAChangeAndANewStepDropsTheRedo) {
  Project p;
  p.addMany(3);
  p.history.begin(p.frames, select({0}, 0));
  // Only the selection differs between begin and commit here. That is no change of the list, so no
  // step is made.
  EXPECT_FALSE(p.history.commit(EditKind::MoveLeft, p.frames, select({1}, 1)));
  EXPECT_FALSE(p.history.canUndo());

  p.history.begin(p.frames, select({1}, 1));
  removeSelectedFrames(p.frames, select({1}, 1));
  p.history.commit(EditKind::Remove, p.frames, select({}, -1));
  p.history.undo(p.frames, p.thumbnails);
  ASSERT_TRUE(p.history.canRedo());
  // A new step after an undo starts another line of edits, so the removal that could have been
  // redone is dropped. The final order f1 f0 f2 also shows that the move started from the restored
  // list.
  p.history.begin(p.frames, select({0}, 0));
  moveSelectedRight(p.frames, select({0}, 0));
  p.history.commit(EditKind::MoveRight, p.frames, select({1}, 1));
  EXPECT_FALSE(p.history.canRedo());
  EXPECT_EQ(paths(p.frames), (Paths{"f1", "f0", "f2"}));
}

TEST(EditHistory, NestedBracketsMakeOneStepAndUndoWaitsForTheOuterOne) {
  Project p;
  p.addMany(2);
  p.history.begin(p.frames, select({}, -1));
  p.add("g");
  p.history.begin(p.frames, select({}, -1));
  p.add("h");
  // The inner commit answers false although "h" was added, because the outer bracket is still
  // open. The outer commit then makes one step of both frames under its own kind, hence the 2 in
  // its name.
  EXPECT_FALSE(p.history.commit(EditKind::Add, p.frames, select({}, -1)));
  EXPECT_TRUE(p.history.pending());
  // An undo inside an open bracket is refused and leaves the list alone.
  EXPECT_FALSE(p.history.undo(p.frames, p.thumbnails));
  EXPECT_TRUE(p.history.commit(EditKind::Recording, p.frames, select({}, -1)));
  EXPECT_EQ(p.history.undoName(), "导入录制的 2 帧");
  p.history.undo(p.frames, p.thumbnails);
  EXPECT_EQ(paths(p.frames), (Paths{"f0", "f1"}));
}

TEST(EditHistory, KeepsAtMostItsLimitOfSteps) {
  Project p;
  p.addMany(2);
  EXPECT_GE(EditHistory::DefaultLimit, 100u);
  // Round k sets the delay to k + 1, so each round differs from the one before and makes a step of
  // its own. With 100 steps kept, those for 31 to 130 remain, and undoing the oldest of them
  // leaves 30.
  for (int k = 0; k < 130; ++k) {
    p.history.begin(p.frames, select({0}, 0));
    for (int row = 0; row < 2; ++row) setDelay(p.frames, row, static_cast<float>(k + 1));
    p.history.commit(EditKind::Delay, p.frames, select({0}, 0));
  }
  EXPECT_EQ(p.history.undoCount(), EditHistory::DefaultLimit);
  // undo gives an empty result once no step is left, which ends the loop.
  while (p.history.undo(p.frames, p.thumbnails)) {
  }
  // The oldest 30 steps left the history: the list goes back to step 30 only.
  EXPECT_EQ(p.frames.at(0)->delayText, "30秒");
}

TEST(EditHistory, TypingOneCaptionMakesOneStep) {
  Project p;
  p.addMany(3);
  // Each call is a complete bracket of its own, so any joining of steps happens in commit, by kind
  // and by row.
  auto type = [&](const std::string& text, Rows rows) {
    p.history.begin(p.frames, select(rows, rows.front()));
    for (int row : rows) p.frames.at(row)->frameText->caption = text;
    p.history.commit(EditKind::CaptionText, p.frames, select(rows, rows.front()));
  };
  type("a", {1});
  type("ab", {1});
  type("abc", {1});
  EXPECT_EQ(p.history.undoCount(), 1u);
  type("x", {2});  // another frame: another step
  EXPECT_EQ(p.history.undoCount(), 2u);
  // Two undos are enough for four commits. The joined step goes back to the caption before "a",
  // not to "ab".
  p.history.undo(p.frames, p.thumbnails);
  p.history.undo(p.frames, p.thumbnails);
  EXPECT_EQ(p.frames.at(1)->frameText->caption, "caption f1");
  EXPECT_EQ(p.frames.at(2)->frameText->caption, "caption f2");
}

// Removing every frame empties the thumbnail store; an undo brings the rows
// back with their own pictures, also after frames were added to the emptied
// store and after going back and forth.
TEST(EditHistory, UndoOfRemoveAllBringsBackThePictures) {
  Project p;
  p.addMany(3);
  p.history.begin(p.frames, select({0, 1, 2}, 0));
  removeAllFrames(p.frames);
  // The store is emptied through the history while the bracket is open, since the removed rows
  // still need their pictures when an undo brings them back.
  p.history.clearThumbnails(p.thumbnails);
  p.history.commit(EditKind::Remove, p.frames, select({}, -1));
  EXPECT_TRUE(p.thumbnails.images.empty());
  EXPECT_EQ(p.thumbnails.nextIndex, 0);
  p.history.begin(p.frames, select({}, -1));
  p.add("new");  // picture 0 of the emptied store
  p.history.commit(EditKind::Add, p.frames, select({}, -1));

  for (int round = 0; round < 3; ++round) {
    p.history.undo(p.frames, p.thumbnails);  // the add
    p.history.undo(p.frames, p.thumbnails);  // the removal
    ASSERT_EQ(paths(p.frames), (Paths{"f0", "f1", "f2"}));
    EXPECT_EQ(p.frames.at(0)->frameText->caption, "caption f0");
    // Changes the second byte of a picture in use. pictureOf() reads the first, so the markers
    // below must still match in each round.
    p.thumbnails.images[static_cast<size_t>(p.frames.at(0)->thumbnailIndex)].rgba[1] = 7;
    for (int row = 0; row < 3; ++row) EXPECT_EQ(p.pictureOf(row), row) << round;
    p.history.redo(p.frames, p.thumbnails);
    p.history.redo(p.frames, p.thumbnails);
    ASSERT_EQ(paths(p.frames), (Paths{"new"}));
    EXPECT_EQ(p.pictureOf(0), 0);
  }
  // Copied back once, not at every undo.
  EXPECT_EQ(p.thumbnails.images.size(), 4u);
}

TEST(EditHistory, CaptionGroupSettingsFollowTheGroupAfterAnUndo) {
  Project p;
  p.addMany(2);
  p.history.begin(p.frames, select({0}, 0));
  p.frames.at(0)->frameText->caption = "typed";
  p.history.commit(EditKind::CaptionText, p.frames, select({0}, 0));
  p.history.undo(p.frames, p.thumbnails);
  CaptionDefaults group;
  group.enabled = true;
  group.colourIndex = 2;
  group.fontName = "Sans";
  // Applied after the undo, so the settings have to reach the entry that undo restored as well as
  // the untouched one.
  applyCaptionDefaults(p.frames, group);
  for (const auto& entry : p.frames) {
    EXPECT_EQ(entry->frameText->enabled, 1u);
    EXPECT_EQ(entry->frameText->fontName, "Sans");
  }
  // The group sets the look of the captions, while each frame keeps its own text.
  EXPECT_EQ(p.frames.at(0)->frameText->caption, "caption f0");
}

TEST(EditHistory, CommandsMapToTheirKinds) {
  // Several commands share one kind, such as the delay commands. Those expected to give None
  // include export, preview and undo itself.
  const std::vector<std::pair<int, EditKind>> cases = {
      {cmd::AddImages, EditKind::Add},          {cmd::MenuInsertImages, EditKind::Insert},
      {cmd::RemoveAll, EditKind::Remove},       {cmd::RemoveEven, EditKind::Remove},
      {cmd::MoveLeft, EditKind::MoveLeft},      {cmd::Delay01, EditKind::Delay},
      {cmd::DelayOther, EditKind::Delay},       {cmd::DelayMinus100, EditKind::Delay},
      {cmd::AddTransitions9, EditKind::AddTransitions},
      {cmd::CaptionsCentreBottom, EditKind::Caption}, {cmd::ImportFile, EditKind::Import},
      {cmd::ExportGif, EditKind::None},         {cmd::QuickDelayShown, EditKind::None},
      {cmd::Undo, EditKind::None},              {cmd::Preview, EditKind::None},
  };
  for (const auto& [id, kind] : cases) EXPECT_EQ(editKindOfCommand(id), kind) << id;
}
