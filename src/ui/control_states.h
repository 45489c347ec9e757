// Which main-window commands are enabled for a frame list and its
// selection, and which entries of the frame list's pop-up menu are; the
// windows apply these, the rules live here.
#pragma once

#include "project/frame_list.h"
#include "project/frame_ops.h"

struct SelectionControlStates {
  bool removeImages = false;      // "移除图片"
  bool moveLeft = false;          // "向左移动"
  bool moveRight = false;         // "向右移动"
  bool captionControls = false;   // caption position list and text box (with "加文字" checked)
};
SelectionControlStates selectionControlStates(const FrameList& frames,
                                              const FrameSelection& selection, bool captionsOn);

// The commands that need at least one frame ("动画预览", "生成动图",
// "生成视频", "生成gif动态图") and the empty-list hint.
struct FrameCountStates {
  bool haveFrames = false;
  bool showEmptyHint = true;
};
FrameCountStates frameCountStates(int rows);

struct ListMenuStates {
  bool addImages = true;
  bool insertImages = false;
  bool removeSelected = false;
  bool removeAll = false;
  bool selectedDelay = false;     // "选中图片延迟"
  bool allDelay = false;          // "全部图片延迟"
  bool addTransitions = false;    // "向后添加过渡动画"
  bool removeTransitions = false; // "删除所有过渡动画"
  bool transitionDelay = false;   // "过渡图片延迟"
  bool ordinaryDelay = false;     // "非过渡图片延迟"
  bool removeOddEven = false;     // the two odd/even removals
  bool arrangeCaptions = false;   // the five "文字全部排列到..." entries
};
ListMenuStates listMenuStates(const FrameList& frames, const FrameSelection& selection,
                              bool captionsOn);
