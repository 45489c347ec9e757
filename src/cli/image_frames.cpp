#include "cli/image_frames.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "app/app_paths.h"
#include "app/settings.h"
#include "project/add_images.h"
#include "project/transitions.h"

CliWorkFolder::~CliWorkFolder() {
  if (path_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

bool CliWorkFolder::open() {
  if (!path_.empty()) return true;
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/pelorin-gif-cli-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  // mkdtemp makes the folder with mode 0700, ours alone.
  if (!::mkdtemp(buffer.data())) return false;
  path_ = buffer.data();
  appPaths().workFolder = path_;
  return true;
}

int addImageArguments(ImageFrames& target, const std::vector<std::string>& images,
                      const std::function<double(size_t)>& delayFor) {
  AddContext context(target.frames, target.thumbnails);
  // The notice about a file that does not decode names the vendor's site.
  OutputSettings unused;
  context.vendorHost = vendorHostName(loadSettingsQuietly(unused).vendorUrl);
  int added = 0;
  for (size_t i = 0; i < images.size(); ++i)
    added += addImageFile(context, -1, images[i], static_cast<float>(delayFor(i)));
  return added;
}

bool parseTransitionsOption(const std::vector<std::string>& args, size_t& index, int& frameCount,
                            std::string& error) {
  const std::string& arg = args[index];
  std::string value;
  if (arg == "--transitions") {
    if (index + 1 >= args.size()) {
      error = "--transitions needs a number (1-9)";
      return true;
    }
    value = args[++index];
  } else if (arg.rfind("--transitions=", 0) == 0) {
    value = arg.substr(14);
  } else {
    return false;
  }
  if (value.size() != 1 || value[0] < '1' || value[0] > '9')
    error = "--transitions takes a number from 1 to 9";
  else
    frameCount = value[0] - '0';
  return true;
}

bool addTransitionsToAll(ImageFrames& target, int frameCount, const std::string& backgroundColour,
                         CliWorkFolder& work) {
  if (!work.open()) {
    std::fprintf(stderr, "pelorin-gif-cli: cannot make a temporary folder for the transitions\n");
    return false;
  }
  std::vector<int> everyRow;
  for (int row = 0; row < target.frames.count(); ++row) everyRow.push_back(row);
  AddContext context(target.frames, target.thumbnails);
  return addTransitions(context, frameCount, everyRow, backgroundColour);
}

bool buildImageFrames(ImageFrames& target, const std::vector<std::string>& images,
                      const OutputOptions& options, int transitions, CliWorkFolder& work,
                      const char* command) {
  int added = addImageArguments(target, images,
                                [&options](size_t i) { return frameDelayFor(options, i); });
  if (added == 0) {
    std::fprintf(stderr, "pelorin-gif-cli %s: none of the images can be used\n", command);
    return false;
  }
  if (transitions > 0 &&
      !addTransitionsToAll(target, transitions, options.output.backgroundColour, work))
    return false;
  applyCaption(target.frames, options.caption);
  return true;
}
