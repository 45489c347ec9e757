/*
 * Puts links and FIFOs at names a writer is about to use, and later tells whether that writer
 * followed or replaced them. A test predicts the names with nextFrameFileNames, plants them, runs
 * the writer under a HangGuard, then asks untouched. The guard covers the case the check can't
 * reach, a writer stuck opening a FIFO.
 */
#include "support/planted_names.h"

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <ctime>
#include <fstream>
#include <regex>
#include <sstream>

#include "platform/file_helpers.h"
#include "project/frame_files.h"

bool PlantedNames::untouched() const {
  std::ifstream in(target, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  if (text.str() != PlantedTargetText) return false;
  struct stat info {};
  // lstat looks at the name itself, so a link replaced by a regular file is noticed even if the
  // target kept its text.
  for (const std::string& link : links)
    if (::lstat(link.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return false;
  for (const std::string& fifo : fifos)
    if (::lstat(fifo.c_str(), &info) != 0 || !S_ISFIFO(info.st_mode)) return false;
  return true;
}

PlantedNames plantNames(const std::vector<std::string>& names, const std::string& target) {
  PlantedNames planted;
  planted.target = target;
  std::ofstream(target, std::ios::binary) << PlantedTargetText;
  for (size_t i = 0; i < names.size(); ++i) {
    // A name that can't be made, for instance because it exists already, goes into neither list,
    // so untouched checks just what was really planted.
    if (i % 2 == 0 && ::symlink(target.c_str(), names[i].c_str()) == 0)
      planted.links.push_back(names[i]);
    else if (i % 2 == 1 && ::mkfifo(names[i].c_str(), 0600) == 0)
      planted.fifos.push_back(names[i]);
  }
  return planted;
}

std::vector<std::string> nextFrameFileNames(const std::string& folder, const std::string& extension,
                                            int count) {
  // Asking for a name in an empty scratch folder tells the counter's next value.
  const std::string probe = newFrameFilePathIn("/nonexistent-folder", "00-00-00", "png");
  std::smatch match;
  std::regex_search(probe, match, std::regex(R"(-(\d+)\.png$)"));
  // The probe used up a number itself: a probe ending in "-41.png" makes 42 the first name to
  // expect.
  const int next = std::stoi(match[1]) + 1;
  std::vector<std::string> names;
  const std::time_t now = std::time(nullptr);
  // The numbers start again at `next` for each of the four seconds, so a count of 3 gives 12
  // names.
  for (int second = 0; second < 4; ++second) {
    const std::time_t at = now + second;
    std::tm local{};
    localtime_r(&at, &local);
    char time[32];
    std::strftime(time, sizeof time, "%H-%M-%S", &local);
    for (int i = 0; i < count; ++i)
      names.push_back(joinPath(folder, std::string(time) + "-" + std::to_string(next + i) + "." +
                                           extension));
  }
  return names;
}

namespace {
// Runs as a signal handler, hence the bare write and _exit, which are allowed there, unlike stdio
// or exit.
void reportHang(int) {
  const char text[] = "a writer blocked: it opened a planted FIFO\n";
  (void)::write(2, text, sizeof text - 1);
  ::_exit(3);
}
}  // namespace

// The handler goes in before the alarm is set, since SIGALRM would otherwise end the process
// without the message.
HangGuard::HangGuard(unsigned seconds) {
  std::signal(SIGALRM, reportHang);
  ::alarm(seconds);
}

HangGuard::~HangGuard() {
  ::alarm(0);
  std::signal(SIGALRM, SIG_DFL);
}
