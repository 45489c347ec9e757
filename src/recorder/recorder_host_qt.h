// What the recorder needs of the editor that opens it. The editor's window
// fills it in, so the recorder never reaches into the main window itself.
#pragma once

#include <string>

class QWidget;
struct Settings;

class RecorderHost {
public:
  virtual ~RecorderHost() = default;
  // The editor's window: disabled and hidden while the recorder is open.
  virtual QWidget& editorWindow() = 0;
  virtual Settings& settings() = 0;
  virtual std::string workFolder() = 0;
  // The two below run on the user-interface thread, where the frame list lives.
  virtual int frameCount() = 0;
  // Adds one frame file at the end of the list; 1 when it was added.
  virtual int addFrame(const std::string& path, float delaySeconds) = 0;
  // After an import: the frame count and the selection's controls.
  virtual void framesAdded() = 0;
};
