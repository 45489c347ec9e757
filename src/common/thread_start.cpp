#include "common/thread_start.h"

#include "common/services.h"

void threadStartFailed() {
  showMessage(ThreadStartFailedText, titles::Notice, MessageIcon::Error);
  endProgram(-1);
}
