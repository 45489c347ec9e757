// Shared by the network tests: a browser stand-in that writes each address
// it is given to a file, and a bounded wait for something a background
// thread or another process does.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "support/temp_environment.h"

// A script that appends its one argument to `<folder>/opened.txt`.
inline std::string writeBrowserStandIn(const TempFolder& folder) {
  std::string script = folder / "browser.sh";
  writeText(script, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + (folder / "opened.txt") + "'\n");
  ::chmod(script.c_str(), 0755);
  return script;
}

// Polls until `done` holds or 20 seconds pass; returns the last answer.
inline bool waitFor(const std::function<bool()>& done) {
  for (int i = 0; i < 2000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}
