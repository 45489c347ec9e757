#include "recorder/portal_grabber.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "platform/registry.h"
#include "recorder/frame_marker.h"
#include "recorder/pipewire_stream.h"

namespace {

constexpr int FirstPictureTimeoutMs = 5000;
constexpr size_t TokenCapacity = 1024;
// How long the frame may be missing from the stream before the recording
// waits for it.
constexpr int MissingGraceMs = 500;

void copyArea(const ScreenImage& picture, const GrabArea& area, ScreenImage& image) {
  const size_t rowBytes = static_cast<size_t>(area.width) * 4;
  for (int row = 0; row < area.height; ++row)
    std::memcpy(image.pixels.data() + row * rowBytes,
                picture.pixels.data() +
                    (static_cast<size_t>(area.y + row) * picture.width + area.x) * 4,
                rowBytes);
}

}  // namespace

std::string loadPortalRestoreToken() {
  std::string buffer(TokenCapacity, '\0');
  if (!readRegistryString(RegistryRoot::CurrentUser, SettingsKey, PortalTokenName, buffer.data(),
                          TokenCapacity))
    return {};
  buffer.resize(std::strlen(buffer.c_str()));
  return buffer;
}

void savePortalRestoreToken(const std::string& token) {
  writeRegistryString(RegistryRoot::CurrentUser, SettingsKey, PortalTokenName, token.c_str(),
                      token.size() + 1);
}

PortalGrabber::PortalGrabber(bool withPointer) {
  PortalRequest request;
  request.cursor = withPointer ? PortalCursor::Embedded : PortalCursor::Hidden;
  request.restoreToken = loadPortalRestoreToken();
  outcome_ = portal_.start(request);
  if (outcome_ != PortalOutcome::Started) {
    error_ = portal_.error();
    return;
  }
  // A token is good for one session: the next one comes with each start.
  if (!portal_.stream().restoreToken.empty()) savePortalRestoreToken(portal_.stream().restoreToken);
  auto stream = std::make_unique<PipeWireStream>();
  if (!stream->open(portal_.stream().pipeWireFd, portal_.stream().nodeId)) {
    error_ = stream->error();
    outcome_ = PortalOutcome::Failed;
    return;
  }
  if (!stream->waitForPicture(FirstPictureTimeoutMs)) {
    error_ = tx(portal_texts::NoPicture);
    outcome_ = PortalOutcome::Failed;
    return;
  }
  stream_ = std::move(stream);
}

PortalGrabber::~PortalGrabber() = default;

bool PortalGrabber::grabFrame(const GrabArea& area, ScreenImage& image) {
  image.width = std::max(area.width, 0);
  image.height = std::max(area.height, 0);
  image.pixels.assign(static_cast<size_t>(image.width) * image.height * 4, 0);
  if (!ok() || image.pixels.empty() || !stream_->latestPicture(picture_)) return false;
  const bool sameSize = haveFound_ && found_.width == area.width && found_.height == area.height;
  if (!sameSize || !markerStillAround(picture_, found_)) {
    GrabArea found;
    if (locateMarkedArea(picture_, area.width, area.height, found)) {
      found_ = found;
      haveFound_ = true;
      missingSince_.reset();
    } else if (!sameSize) {
      haveFound_ = false;
    } else if (markerPatternInside(picture_, found_)) {
      // The recorder's own ring where the area was: the compositor has laid
      // the windows out anew and the ring is not yet whole at its new place.
      // That picture mixes the two layouts and is not recorded.
      return false;
    } else {
      // A frame hidden for a moment (the pointer over it) leaves the area
      // where it was last seen; one missing for longer is not recorded.
      const auto now = std::chrono::steady_clock::now();
      if (!missingSince_) missingSince_ = now;
      if (now - *missingSince_ > std::chrono::milliseconds(MissingGraceMs)) return false;
    }
  } else {
    missingSince_.reset();
  }
  if (!haveFound_ || found_.x + found_.width > picture_.width ||
      found_.y + found_.height > picture_.height)
    return false;  // not found yet, or the monitor shrank under it
  copyArea(picture_, found_, image);
  return true;
}

bool PortalGrabber::waitForFrame(const GrabArea& area, int timeoutMs) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  ScreenImage image;
  while (ok()) {
    if (grabFrame(area, image)) return true;
    if (std::chrono::steady_clock::now() >= until) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (ok()) error_ = tx(portal_texts::FrameNotShared);
  return false;
}

bool PortalGrabber::located(GrabArea& area) const {
  if (!haveFound_) return false;
  area = found_;
  return true;
}
