// Reads a video stream from PipeWire (the monitor stream the desktop portal
// opens) on PipeWire's own thread and keeps the newest picture, turned into
// the grabber's blue, green, red, pad pixels.
#pragma once

#include <memory>
#include <string>

#include "recorder/screen_grabber.h"

class PipeWireStream {
public:
  PipeWireStream();
  ~PipeWireStream();
  PipeWireStream(const PipeWireStream&) = delete;
  PipeWireStream& operator=(const PipeWireStream&) = delete;

  // Connects through `fd` (the portal's PipeWire remote; the stream keeps
  // its own copy) to the node `nodeId`. error() says why not.
  bool open(int fd, unsigned nodeId);
  // Waits until a first picture has arrived, at most timeoutMs.
  bool waitForPicture(int timeoutMs);
  // Copies the newest picture into `picture`. False before the first one.
  bool latestPicture(ScreenImage& picture);
  // How many pictures have arrived so far.
  long picturesReceived() const;
  const std::string& error() const;

  struct Loop;  // the PipeWire side, driven from PipeWire's thread

private:
  std::unique_ptr<Loop> loop_;
};
