/*
 * Works out enabled states from the frame list, the selection and the caption switch alone; each
 * function starts from the struct's defaults and changes nothing it is given.
 */
#include "ui/control_states.h"

SelectionControlStates selectionControlStates(const FrameList& frames,
                                              const FrameSelection& selection, bool captionsOn) {
  SelectionControlStates states;
  const std::vector<int>& rows = selection.selected;
  if (rows.empty()) return states;
  int count = frames.count();
  states.removeImages = true;
  states.captionControls = captionsOn;
  if (rows.size() == 1) {
    states.moveLeft = count >= 2 && rows.front() != 0;
    states.moveRight = count >= 2 && rows.front() != count - 1;
  } else {
    // The first and last entries stand for the lowest and highest rows, so the selection must be
    // in ascending order. With 5 frames and rows 0 and 2 selected, left is off and right is on.
    states.moveLeft = rows.front() != 0;
    states.moveRight = rows.back() != count - 1;
  }
  return states;
}

FrameCountStates frameCountStates(int rows) {
  FrameCountStates states;
  states.haveFrames = rows > 0;
  states.showEmptyHint = rows <= 0;
  return states;
}

ListMenuStates listMenuStates(const FrameList& frames, const FrameSelection& selection,
                              bool captionsOn) {
  ListMenuStates states;
  for (const auto& entry : frames)
    if (entry->isTransition) {
      // One transition frame is enough to decide all three.
      states.removeTransitions = states.transitionDelay = states.ordinaryDelay = true;
      break;
    }
  states.removeOddEven = frames.count() >= 4;
  states.allDelay = !frames.empty();
  if (frames.empty()) return states;
  bool selected = !selection.selected.empty();
  states.insertImages = selected;
  states.removeAll = true;
  states.arrangeCaptions = captionsOn;
  states.removeSelected = selected;
  states.selectedDelay = selected;
  states.addTransitions = selected && frames.count() != 1;
  return states;
}
