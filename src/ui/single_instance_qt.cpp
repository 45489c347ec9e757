/*
 * Lets a second start pass its files over a local socket to the window already open. The later
 * start calls handToRunningProgram(), which sends a greeting, one file a line and a blank line,
 * then waits for the answer. The running program listens through listenForLaterStarts(), collects
 * the message in readStart() and queues the files with openFilesInWindow(). That queue is shared
 * by the whole process and emptied one drop at a time from timers on the event loop. A start
 * should try to hand over before it listens, since listening may remove the socket file found at
 * the path.
 */
#include "ui/single_instance_qt.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>
#include <unistd.h>

#include <cstdlib>
#include <cctype>
#include <deque>
#include <memory>

#include "import/import_routing.h"
#include "platform/file_helpers.h"
#include "platform/folders.h"
#include "project/project_file.h"
#include "ui/frame_commands_qt.h"
#include "ui/main_window.h"
#include "ui/project_commands_qt.h"

namespace {
// The first line a start sends; a blank line ends its list of files.
const char* const Greeting = "pelorin-gif 1";
// Both sides use this word: readStart() writes it and handToRunningProgram() looks for it at the
// start of the answer.
const char* const Taken = "taken";
constexpr int ConnectMilliseconds = 1000;
constexpr int AnswerMilliseconds = 5000;
// The pause before a busy window is tried again.
constexpr int RetryMilliseconds = 300;

// Makes a display name fit for a file name: "xcb-:0" becomes "xcb__0". A slash is replaced too, so
// the result cannot name another folder.
std::string safeName(const std::string& text) {
  std::string name;
  for (char c : text) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

std::string socketFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime && isWritableFolder(runtime)) return runtime;
  // Elsewhere a folder of this user alone, so nobody else can listen in our place.
  std::string folder = joinPath(temporaryFolder(), "pelorin-gif-" + std::to_string(::getuid()));
  // An empty result means no socket at all: the start neither hands over its files nor listens.
  return makePrivateFolder(folder) ? folder : "";
}

// The display the windows go to: a start on another display is another desktop.
std::string displayName() {
  const std::string platform = QGuiApplication::platformName().toStdString();
  const char* variable = platform == "wayland" ? "WAYLAND_DISPLAY" : "DISPLAY";
  const char* display = std::getenv(variable);
  return platform + "-" + (display ? display : "");
}

void bringToFront(MainWindow& window) {
  if (window.isMinimized()) window.showNormal();
  window.show();
  window.raise();
  window.activateWindow();
}

// The files waiting for the window, in the order they came.
struct PendingFiles {
  // Each element is one drop, a group of files opened together.
  std::deque<std::vector<std::string>> drops;
  // True while a timer for openNextDrop() is pending, so new files do not start a second one.
  bool scheduled = false;
};

PendingFiles& pending() {
  static PendingFiles files;
  return files;
}

bool windowBusy(const MainWindow& window) {
  return window.jobRunning() || QApplication::activeModalWidget() != nullptr;
}

// Opens one drop per call and sets a timer for the next. The guarded pointer turns null when the
// window is destroyed, which ends the chain.
void openNextDrop(QPointer<MainWindow> window) {
  PendingFiles& files = pending();
  // This call's timer has fired; the flag is set again below wherever a new one is started.
  files.scheduled = false;
  if (!window || files.drops.empty()) return;
  if (windowBusy(*window)) {
    files.scheduled = true;
    QTimer::singleShot(RetryMilliseconds, window, [window] { openNextDrop(window); });
    return;
  }
  std::vector<std::string> drop = std::move(files.drops.front());
  // Taken out before it is opened, so files arriving meanwhile cannot cause the same drop to be
  // opened twice.
  files.drops.pop_front();
  if (drop.size() == 1 && hasProjectExtension(drop.front()))
    openProjectInWindow(*window, drop.front());
  else
    dropFiles(*window, drop);
  if (!files.drops.empty()) {
    files.scheduled = true;
    // Goes back through the event loop, so windowBusy() is asked afresh for every drop.
    QTimer::singleShot(0, window, [window] { openNextDrop(window); });
  }
}

// In bytes: 1 << 20 is 1048576. It bounds what a connection can make the program keep.
constexpr int LongestMessage = 1 << 20;

// A later start's message: the greeting, its files a line each, a blank line.
void readStart(MainWindow& window, QLocalSocket* socket, QByteArray& buffer) {
  // The message may arrive in pieces, so the buffer lasts over several calls until the closing
  // blank line is there.
  buffer += socket->readAll();
  const QByteArray greeting = QByteArray(Greeting) + "\n";
  // A short first piece is not refused: the greeting is checked only once enough bytes have come
  // to compare it whole.
  if (buffer.size() > LongestMessage || (buffer.size() >= greeting.size() && !buffer.startsWith(greeting))) {
    socket->abort();
    return;
  }
  // Without files the message is the greeting and a blank line, which already ends in two line
  // breaks.
  if (!buffer.endsWith("\n\n")) return;
  std::vector<std::string> files;
  for (const QByteArray& line : buffer.mid(greeting.size()).split('\n'))
    if (!line.isEmpty()) files.push_back(line.toStdString());
  buffer.clear();
  // Answered before the files are opened, so the other start need not wait for the import.
  socket->write(QByteArray(Taken) + "\n");
  socket->flush();
  socket->disconnectFromServer();
  bringToFront(window);
  openFilesInWindow(window, files);
}
}  // namespace

std::string instanceSocketPath() {
  if (QGuiApplication::platformName() == QLatin1String("offscreen")) return "";
  std::string folder = socketFolder();
  if (folder.empty()) return "";
  return joinPath(folder, "pelorin-gif-" + safeName(displayName()) + ".socket");
}

// Each false return means that no answer was received, and the caller carries on as a program of
// its own. The waits block, so no event loop is needed yet.
bool handToRunningProgram(const std::vector<std::string>& files) {
  const std::string path = instanceSocketPath();
  if (path.empty()) return false;
  QLocalSocket socket;
  socket.connectToServer(QString::fromStdString(path));
  if (!socket.waitForConnected(ConnectMilliseconds)) return false;
  QByteArray message = QByteArray(Greeting) + "\n";
  for (const std::string& file : files) message += QByteArray::fromStdString(file) + "\n";
  message += "\n";
  socket.write(message);
  if (!socket.waitForBytesWritten(AnswerMilliseconds)) return false;
  QByteArray answer;
  while (!answer.contains('\n') && socket.waitForReadyRead(AnswerMilliseconds)) answer += socket.readAll();
  return answer.startsWith(Taken);
}

void listenForLaterStarts(MainWindow& window) {
  const std::string path = instanceSocketPath();
  if (path.empty()) return;
  auto* server = new QLocalServer(&window);
  // Limits access to the socket to the user who runs the program.
  server->setSocketOptions(QLocalServer::UserAccessOption);
  const QString name = QString::fromStdString(path);
  // A socket left by a program that ended without closing it: nobody answered
  // on it just before, so it can go.
  if (!server->listen(name)) {
    QLocalServer::removeServer(name);
    if (!server->listen(name)) return;
  }
  QObject::connect(server, &QLocalServer::newConnection, &window, [server, &window] {
    // One signal may stand for several connections, so all pending ones are taken.
    while (QLocalSocket* socket = server->nextPendingConnection()) {
      // Shared with the handler below, which keeps the buffer alive as long as the connection to
      // this socket exists.
      auto buffer = std::make_shared<QByteArray>();
      QObject::connect(socket, &QLocalSocket::readyRead, &window,
                       [socket, buffer, &window] { readStart(window, socket, *buffer); });
      QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    }
  });
}

void openFilesInWindow(MainWindow& window, const std::vector<std::string>& files) {
  if (files.empty()) return;
  PendingFiles& queue = pending();
  for (std::vector<std::string>& drop : splitIntoDrops(files)) queue.drops.push_back(std::move(drop));
  // The pending timer will reach the new drops too, as they were added at the end of the same
  // queue.
  if (queue.scheduled) return;
  queue.scheduled = true;
  QPointer<MainWindow> guarded(&window);
  // Opening starts from the event loop and not inside the caller, so readStart() returns first.
  QTimer::singleShot(0, &window, [guarded] { openNextDrop(guarded); });
}
