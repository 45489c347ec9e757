/*
 * Connects the window's small commands to the desktop: launcher file, web pages and about box.
 * installShellCommands() registers the handlers, which read paths and settings from the window's
 * context when they run. The vendor's pages depend on a configured address, and without one they
 * quietly stay closed. Placing the window at start is independent of the commands.
 */
#include "ui/shell_commands_qt.h"

#include <QAction>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>

#include "common/command_ids.h"
#include "common/services.h"
#include "common/text.h"
#include "common/translation.h"
#include "net/vendor.h"
#include "platform/app_paths.h"
#include "platform/desktop_launcher.h"
#include "platform/file_helpers.h"
#include "platform/folders.h"
#include "platform/open_web_page.h"
#include "ui/main_window.h"

namespace {
const char* const ProgramName = "Reravevodudedovod";

// The launcher's icon: the installed theme icon when the program is
// installed, else the program icon copied into the program folder.
std::string launcherIcon(const AppPaths& paths) {
  // The icon is looked for beside the executable's folder: a program in /usr/bin looks under
  // /usr/share/icons.
  std::string installed = joinPath(folderPart(paths.executableFolder),
                                   "share/icons/hicolor/256x256/apps/pelorin-gif.png");
  // A bare name without path or ending lets the desktop find the icon in its theme.
  if (fileExists(installed)) return "pelorin-gif";
  std::string copy = joinPath(paths.programFolder, "pelorin-gif.png");
  // QFile::copy() does not overwrite, so an older copy has to go first.
  QFile::remove(QString::fromStdString(copy));
  QFile::copy(QStringLiteral(":/icons/program256.png"), QString::fromStdString(copy));
  // Tests the file and not the copy's result; an empty string means the launcher gets no icon
  // path.
  return fileExists(copy) ? copy : std::string();
}

void openVendorPage(const std::string& path) {
  std::string address = vendorAddress(path);
  // Without a vendor server there is no page to open.
  if (!address.empty()) openWebPage(address);
}
}  // namespace

std::string aboutText(const std::string& vendorUrl) {
  std::string text =
      format(tx("%s V%s\n\n\n制作由最多1000张图片组成的gif动态图，支持mp4视频与gif动态图相互转换。\n\n"
             "屏幕录制工具：可对屏幕进行最多60秒的画面录制。"),
             ProgramName, programVersionText().c_str());
  // Without a vendor server there is no site to name.
  if (!vendorUrl.empty()) text += tx("\n\n\n官网：") + vendorUrl;
  return text;
}

// Tries the installed guide, then the vendor's page, and warns only when neither exists.
void openUserGuide(MainWindow& window) {
  const std::string page = userGuidePage(window.context().paths().executableFolder);
  if (!page.empty()) {
    openWebPage(page);
    return;
  }
  // Asked here as well because openVendorPage() does nothing without an address, and the user
  // would get no answer.
  if (!vendorAddress("/help.html").empty()) {
    openVendorPage("/help.html");
    return;
  }
  showMessage(tx(GuideMissing), tx(titles::Notice), MessageIcon::Warning);
}

void createDesktopShortcutCommand(MainWindow& window) {
  const AppPaths& paths = window.context().paths();
  std::string target = joinPath(paths.executableFolder, "pelorin-gif");
  std::string link = joinPath(desktopFolder(), std::string(ShortcutName) + ".desktop");
  int result = createDesktopShortcut(target, "", link, "", 5, paths.programFolder,
                                     launcherIcon(paths), 0);
  // A negative result is the failure case; zero and above count as made.
  if (result < 0) showMessage(tx(ShortcutFailed), tx(titles::Notice), MessageIcon::Error);
  else showMessage(tx(ShortcutMade), tx(titles::Notice), MessageIcon::Information);
}

// Changes only the visibility; the home page's handler stays installed either way. Call it again
// after vendorUrl changes.
void showVendorEntries(MainWindow& window) {
  window.action(cmd::HomePage)->setVisible(!window.context().settings().vendorUrl.empty());
}

void installShellCommands(MainWindow& window) {
  // The handlers outlive this call, so they keep a pointer to the window, which must exist
  // whenever one runs.
  MainWindow* w = &window;
  window.setCommandHandler(cmd::DesktopShortcut, [w] { createDesktopShortcutCommand(*w); });
  window.setCommandHandler(cmd::HomePage, [] { openVendorPage("/"); });
  window.setCommandHandler(cmd::Guide, [w] { openUserGuide(*w); });
  showVendorEntries(window);
  window.setCommandHandler(cmd::About, [w] {
    showMessage(aboutText(w->context().settings().vendorUrl), tx("关于"), MessageIcon::Information);
  });
}

void showCentred(MainWindow& window) {
  // Comes before the size is read below, or the window would be centred by an outdated size.
  window.adjustSize();
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect area = screen->availableGeometry();
    QSize size = window.frameGeometry().size();
    // For an area of 1920 by 1040 at the origin the centre is (959, 519), so a frame of 800 by 600
    // goes to (559, 219).
    window.move(area.center() - QPoint(size.width() / 2, size.height() / 2));
  }
  window.show();
}
