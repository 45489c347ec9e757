#include "ui/recorder_command_qt.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <memory>

#include "common/command_ids.h"
#include "common/services.h"
#include "common/text.h"
#include "common/translation.h"
#include "project/add_images.h"
#include "recorder/capture_engine.h"
#include "recorder/display_session.h"
#include "recorder/recorder_window.h"
#include "ui/key_routing_qt.h"
#include "ui/main_window.h"

namespace {

std::unique_ptr<RecorderWindow>& recorderSlot() {
  static std::unique_ptr<RecorderWindow> recorder;
  return recorder;
}

// The recorder places its window and reads the screen through X11, or on a
// Wayland desktop reads the desktop portal's stream.
bool checkDesktop() {
  DisplaySession session = detectDisplaySession();
  const QString platform = QGuiApplication::platformName();
  // Drawn by Wayland itself, the recorder records through the desktop
  // portal, with or without XWayland.
  if (platform.startsWith(QLatin1String("wayland"))) {
    if (captureSourceForDesktop() == CaptureSource::DesktopPortal) return true;
    showMessage(tx(recorder_texts::NoPortalWayland), tx(titles::Notice), MessageIcon::Warning);
    return false;
  }
  if (session.x11Server && platform != QLatin1String("xcb")) {
    session.x11Server = false;
    session.x11Problem = format(tx("程序的窗口没有通过 X11 显示（%s）"), platform.toUtf8().constData());
  }
  if (!session.x11Server) {
    showMessage(noXServerText(session), tx(tx(titles::Notice)), MessageIcon::Warning);
    return false;
  }
  // A Wayland desktop whose portal offers screen casts is recorded through it.
  if (!session.wayland || captureSourceForDesktop() == CaptureSource::DesktopPortal) return true;
  MessageRequest request;
  request.text = tx(recorder_texts::WaylandWarning);
  request.title = tx(tx(titles::Notice));
  request.icon = MessageIcon::Warning;
  request.buttons = MessageButtons::OkCancel;
  request.buttonLabels = {tx(recorder_texts::GoOn), tx(recorder_texts::Cancel)};
  return services().showMessage(request) == ResultOk;
}

bool isInside(QWidget* widget, QWidget* ancestor) {
  for (QWidget* w = widget; w; w = w->parentWidget())
    if (w == ancestor) return true;
  return false;
}

// The editor as the recorder sees it.
class EditorRecorderHost : public QObject, public RecorderHost {
public:
  explicit EditorRecorderHost(MainWindow& window) : QObject(&window), window_(window) {
    setObjectName(ObjectName);
  }
  static constexpr const char* ObjectName = "recorderHost";
  QWidget& editorWindow() override { return window_; }
  Settings& settings() override { return window_.context().settings(); }
  std::string workFolder() override { return frameFolder(window_.context().paths()); }
  int frameCount() override { return window_.context().frames().count(); }
  int addFrame(const std::string& path, float delaySeconds) override {
    // The frames of one recording make one step of the history.
    if (!adding_) window_.context().history.begin(window_.context().frames(), window_.selection());
    adding_ = true;
    AddContext context = window_.context().addContext();
    return addImageFile(context, -1, path, delaySeconds);
  }
  void framesAdded() override {
    window_.refreshSelectionControls();
    if (adding_)
      window_.context().history.commit(EditKind::Recording, window_.context().frames(),
                                       window_.selection());
    adding_ = false;
  }

private:
  MainWindow& window_;
  bool adding_ = false;
};

}  // namespace

RecorderHost& recorderHostFor(MainWindow& window) {
  QObject* found = window.findChild<QObject*>(EditorRecorderHost::ObjectName, Qt::FindDirectChildrenOnly);
  if (auto* host = dynamic_cast<EditorRecorderHost*>(found)) return *host;
  return *new EditorRecorderHost(window);
}

RecorderWindow* screenRecorder() { return recorderSlot().get(); }

void openScreenRecorder(MainWindow& window) {
  if (!checkDesktop()) return;
  std::unique_ptr<RecorderWindow>& recorder = recorderSlot();
  if (!recorder) {
    recorder = std::make_unique<RecorderWindow>(recorderHostFor(window));
    // The recorder lives as long as the window it belongs to.
    QObject::connect(&window, &QObject::destroyed, [] { recorderSlot().reset(); });
  }
  recorder->openRecorder();
}

void installRecorderCommand(MainWindow& window, KeyRouter& keys) {
  window.setCommandHandler(cmd::ScreenRecorder, [&window] { openScreenRecorder(window); });
  // Escape anywhere inside the recorder (its tool window included) reaches it.
  std::function<void(QWidget*)> earlierEscape = keys.escapeRoute;
  keys.escapeRoute = [earlierEscape](QWidget* focus) {
    RecorderWindow* recorder = screenRecorder();
    if (recorder && recorder->recorderOpen() && isInside(focus, recorder)) {
      recorder->handleEscape();
      return;
    }
    if (earlierEscape) earlierEscape(focus);
  };
  // Arrows move the recorder while it is active and a control other than a
  // field has the focus.
  std::function<bool(QWidget*, int)> earlierArrow = keys.arrowRoute;
  keys.arrowRoute = [earlierArrow](QWidget* focus, int key) {
    RecorderWindow* recorder = screenRecorder();
    if (recorder && recorder->recorderOpen() && focus != recorder &&
        (recorder->isActiveWindow() || recorder->toolWindow()->isActiveWindow()) &&
        !qobject_cast<QLineEdit*>(focus))
      return recorder->handleArrow(key, QGuiApplication::keyboardModifiers() & Qt::ControlModifier);
    return earlierArrow ? earlierArrow(focus, key) : false;
  };
}
