/*
 * Fills a frame list from image names and puts transition frames into it, both through an
 * AddContext made over the caller's ImageFrames. The images are added first, and
 * addTransitionsToAll() then works on the rows that are there. The stop flag is tested between
 * images, while for the transitions it is handed on to the engine.
 */
#include "cli/image_frames.h"

#include <cstdio>

#include "app/settings.h"
#include "cli/cli_run.h"
#include "cli/cli_services.h"
#include "common/services.h"
#include "common/text.h"
#include "common/translation.h"
#include "image/image.h"
#include "project/add_images.h"
#include "project/transitions.h"

AddedImages addImageArguments(ImageFrames& target, const std::vector<std::string>& images,
                              const std::function<double(size_t)>& delayFor, CliProgress& progress,
                              const StopFlag& stop, bool sizeFromFirstImage) {
  AddContext context(target.frames, target.thumbnails);
  // The notice about a file that does not decode names the vendor's site.
  OutputSettings unused;
  context.vendorHost = vendorHostName(loadSettingsQuietly(unused).vendorUrl);
  AddedImages result;
  const int total = static_cast<int>(images.size());
  for (size_t i = 0; i < images.size(); ++i) {
    if (stop.load()) {
      result.stopped = true;
      break;
    }
    // Given the whole list and the current position, so that it can work on images the loop has
    // not reached yet.
    prepareThumbnailsAhead(images, i);
    progress.setText(format("%s: %zu / %d", tx(ReadingImagesLabel), i + 1, total));
    setMessageSubject(images[i]);
    if (addImageFile(context, -1, images[i], static_cast<float>(delayFor(i))) != 1) {
      // The header is tested only while nothing has been accepted. If the first image fails here,
      // the second is held to the same test and gives the size instead.
      ++result.refused;
    } else if (sizeFromFirstImage && result.added == 0 && !readImageHeader(images[i]).ok) {
      // Decodable, but its size cannot be read: the next image gives it.
      target.frames.removeAt(target.frames.count() - 1);
      appendNotice(format(tx("无法读取图片的尺寸数据:\r\n%s"), images[i].c_str()));
      ++result.refused;
    } else {
      ++result.added;
    }
  }
  // Also reached after a stop, so no later message names the last image.
  setMessageSubject("");
  return result;
}

bool parseTransitionsOption(const std::vector<std::string>& args, size_t& index, int& frameCount,
                            std::string& error) {
  const std::string& arg = args[index];
  std::string value;
  if (arg == "--transitions") {
    if (index + 1 >= args.size()) {
      error = tx("--transitions needs a number (1-9)");
      return true;
    }
    value = args[++index];
  } else if (arg.rfind("--transitions=", 0) == 0) {
    // 14 is the length of "--transitions=", with the equals sign.
    value = arg.substr(14);
  } else {
    return false;
  }
  // Exactly one digit is accepted, so "10", "0" and an empty value are all refused and frameCount
  // keeps its value.
  if (value.size() != 1 || value[0] < '1' || value[0] > '9')
    error = tx("--transitions takes a number from 1 to 9");
  else
    frameCount = value[0] - '0';
  return true;
}

bool addTransitionsToAll(ImageFrames& target, int frameCount, const std::string& backgroundColour,
                         const StopFlag& stop) {
  std::vector<int> everyRow;
  // The rows are noted before anything is added, so the new in-between frames do not get
  // transitions of their own.
  for (int row = 0; row < target.frames.count(); ++row) everyRow.push_back(row);
  AddContext context(target.frames, target.thumbnails);
  context.stop = &stop;
  return addTransitions(context, frameCount, everyRow, backgroundColour);
}
