/*
 * Shows the message first, because endProgram() does not return.
 */
#include "common/thread_start.h"

#include "common/services.h"
#include "common/translation.h"

void threadStartFailed() {
  showMessage(tx(ThreadStartFailedText), tx(titles::Notice), MessageIcon::Error);
  endProgram(-1);
}
