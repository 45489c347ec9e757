// What every part of the main window works on: the start-up record (paths,
// settings, output settings, the FrameList, the size presets), the frame
// list's thumbnails, the current selection and the small pieces of window
// state that the commands share. A plain record without Qt, so the command
// rules that use it can be tested without a window.
#pragma once

#include "app/startup.h"
#include "project/add_images.h"
#include "project/edit_history.h"
#include "project/frame_delay.h"
#include "project/frame_ops.h"
#include "project/thumbnail.h"
#include "render/font_table.h"

struct EditorContext {
  explicit EditorContext(StartupRecord& startupRecord) : record(startupRecord) {}

  StartupRecord& record;
  ThumbnailStore thumbnails;  // the rows' images, indexed by thumbnailIndex
  // The frame list's selection; the window keeps it current (read it, and
  // change the view's selection through MainWindow::setSelection).
  FrameSelection selection;
  // What the caption group says about new frames (kept by the caption group).
  CaptionDefaults caption;
  // The scope the delay menus work on (set while those menus are open).
  DelayScope delayScope = DelayScope::FocusedRow;
  int lastSizeEntry = 0;  // the output-size entry last accepted
  // The caption fonts: the caption group's font list and the renderer's
  // font files (filled when the groups are built).
  FontFileTable fonts;
  // Undo and redo of the frame list's changes.
  EditHistory history;

  FrameList& frames() { return record.frames; }
  Settings& settings() { return record.settings; }
  OutputSettings& output() { return record.output; }
  const AppPaths& paths() const { return record.paths; }

  // An add context for the engine's add operations, with the current
  // caption defaults and the vendor's host name.
  AddContext addContext() {
    AddContext context(record.frames, thumbnails);
    context.caption = caption;
    context.vendorHost = vendorHostName(record.settings.vendorUrl);
    return context;
  }
};
