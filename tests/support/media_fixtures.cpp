/*
 * Makes test media by passing command lines to the shell, fills frame lists with entries for a
 * path, and measures an image's brightness through MagickWand.
 */
#include "support/media_fixtures.h"

#include <cstdlib>

#include "image/image.h"
#include "support/image_fixtures.h"

bool runFfmpeg(const std::string& arguments) {
  // -nostdin keeps ffmpeg from reading the test's own standard input.
  std::string command = "ffmpeg -nostdin -v error -y " + arguments + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

std::string makeSolidImage(const std::string& folder, const std::string& name, int width,
                           int height, const std::string& colour) {
  std::string path = folder + "/" + name;
  runConvert("-size " + std::to_string(width) + "x" + std::to_string(height) + " 'xc:" + colour +
             "' '" + path + "'");
  return path;
}

void appendPlainFrames(FrameList& frames, int count, const std::string& path, double delay) {
  for (int i = 0; i < count; ++i) frames.append(makeFrameEntry(path, delay));
}

double meanGrey(const std::string& path) {
  WandPtr wand = newWand();
  // An unreadable file gives -1, which lies outside the grey range.
  if (readImage(wand.get(), path) != 1) return -1;
  MagickSetImageColorspace(wand.get(), GRAYColorspace);
  double mean = 0, deviation = 0;
  MagickGetImageChannelMean(wand.get(), DefaultChannels, &mean, &deviation);
  // Brings a 16-bit mean down to 0..255: 65535 / 257 is 255.
  return mean / 257.0;
}
