// A stop request that reaches into the image library's long operations: a
// colour reduction of a large picture runs for seconds, and a stop must not
// wait for it to finish.
#pragma once

#include <wand/MagickWand.h>

#include "common/progress.h"

// From now on the library's operations on the wand's current image, and on
// pictures the wand reads, give up (return failure) once `stop` is set.
// `stop` must outlive the wand's use.
void endOnStop(MagickWand* wand, const StopFlag& stop);

// magickSucceeded(), except that a step the stop (when given and set) cut
// short fails for that reason only: false, without a message.
bool succeededUnlessStopped(MagickBooleanType result, MagickWand* wand, const StopFlag* stop);
