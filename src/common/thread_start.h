// What every part does when a worker thread cannot be started.
#pragma once

#include "common/translation.h"

inline const char* const ThreadStartFailedText = N_("启动线程失败");

// Shows "启动线程失败" (title "提示", error icon) and ends the program with
// exit code -1.
[[noreturn]] void threadStartFailed();
