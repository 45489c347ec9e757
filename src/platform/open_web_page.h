// Opens a web address in the user's browser: the opener named by
// $PELORIN_GIF_BROWSER when set (tests use it so that no browser starts),
// else xdg-open, x-www-browser or sensible-browser, the first that starts.
// The address is the program's only argument; no shell is involved.
#pragma once

#include <string>

enum class BrowserWait { No, UntilOpenerEnds };

// False when no opener could be started or the address could pass for an
// option of the opener. Shows nothing.
bool openWebPage(const std::string& address, BrowserWait wait = BrowserWait::No);
