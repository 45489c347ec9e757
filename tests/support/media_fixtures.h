// Video and GIF fixtures for the producer tests, made with the ffmpeg and
// convert command-line tools at test time.
#pragma once

#include <string>

#include "project/add_images.h"

// Runs `ffmpeg -v error -y ARGUMENTS` (test-made paths only); true on status 0.
bool runFfmpeg(const std::string& arguments);

// A solid-colour image of the given size, written with convert.
std::string makeSolidImage(const std::string& folder, const std::string& name, int width,
                           int height, const std::string& colour);

// A fresh project to add into: its frames, thumbnails and add context.
struct TestProject {
  FrameList frames;
  ThumbnailStore thumbnails;
  AddContext context{frames, thumbnails};
};

// Appends `count` entries that point at `path` without reading it.
void appendPlainFrames(FrameList& frames, int count, const std::string& path, double delay = 0.1);

// The mean grey level (0..255) of an image file.
double meanGrey(const std::string& path);
