// What every part does when a worker thread cannot be started.
#pragma once

inline const char* const ThreadStartFailedText = "启动线程失败";

// Shows "启动线程失败" (title "提示", error icon) and ends the program with
// exit code -1.
[[noreturn]] void threadStartFailed();
