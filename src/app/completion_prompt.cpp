/*
 * Asks after a finished export whether to view the result, and acts on the answer. The ending of
 * the path gives the kind, and the kind selects the setting, its stored name and the viewer page,
 * so these stay in step. A setting of 0 ends showCompletionPrompt before a message is built.
 */
#include "app/completion_prompt.h"

#include "app/settings.h"
#include "common/services.h"
#include "common/text.h"
#include "common/translation.h"
#include "platform/app_paths.h"
#include "platform/file_helpers.h"
#include "platform/open_web_page.h"
#include "platform/registry.h"
#include "render/viewer_page.h"

namespace {

const char* const NoGifOpener = N_("请先设置gif动态图的默认【打开方式】");
const char* const NoVideoOpener = N_("请先设置mp4视频文件的默认【打开方式】");

// Returns a reference so that showCompletionPrompt can clear the field in the caller's own
// settings.
int& alertSetting(Settings& settings, OutputKind kind) {
  return kind == OutputKind::Gif ? settings.gifCompletedAlert : settings.mp4CompletedAlert;
}

const char* alertName(OutputKind kind) {
  return kind == OutputKind::Gif ? settings_names::GifCompletedAlert
                                 : settings_names::Mp4CompletedAlert;
}

// Two kinds share three texts: out.mp4 gets the video text, out.gif the GIF text, and out.webp or
// out.png, which also count as Gif, the animation text.
const char* donePrompt(const std::string& path) {
  if (outputKindOf(path) == OutputKind::Video) return VideoDonePrompt;
  return endsWithNoCase(path, ".gif") ? GifDonePrompt : AnimationDonePrompt;
}

PromptAnswer askToView(const std::string& path) {
  MessageRequest request;
  request.text = tx(donePrompt(path));
  request.title = tx(titles::Done);
  request.icon = MessageIcon::Information;
  request.buttons = MessageButtons::YesNoCancel;
  request.buttonLabels = {tx(ViewLabel), tx(NoMoreLabel), tx(NoLabel)};
  // The results follow the order of the labels above, so ResultNo means "ask no more", not a plain
  // no. Cancel and other results become No, which leaves the setting alone.
  switch (services().showMessage(request)) {
    case ResultYes: return PromptAnswer::View;
    case ResultNo: return PromptAnswer::NoMore;
    default: return PromptAnswer::No;
  }
}

}  // namespace

OutputKind outputKindOf(const std::string& path) {
  for (const char* picture : {".gif", ".webp", ".png"})
    if (endsWithNoCase(path, picture)) return OutputKind::Gif;
  // Whatever is not listed above counts as video, a path without an ending included.
  return OutputKind::Video;
}

void viewOutput(const std::string& outputPath) {
  const OutputKind kind = outputKindOf(outputPath);
  const std::string page = joinPath(appPaths().programFolder, "play.html");
  const bool written = kind == OutputKind::Gif ? writeGifViewerPage(page, outputPath)
                                               : writeVideoViewerPage(page, outputPath);
  if (written) {
    openWebPage(page);
    return;
  }
  // Without a page the file's own program shows it.
  if (openWebPage(outputPath)) return;
  showMessage(kind == OutputKind::Gif ? tx(NoGifOpener) : tx(NoVideoOpener), tx(titles::Notice),
              MessageIcon::Warning);
}

PromptAnswer showCompletionPrompt(Settings& settings, const std::string& outputPath) {
  const OutputKind kind = outputKindOf(outputPath);
  int& alert = alertSetting(settings, kind);
  if (alert == 0) return PromptAnswer::NotShown;
  const PromptAnswer answer = askToView(outputPath);
  if (answer == PromptAnswer::NoMore) {
    // `alert` refers into `settings`, so the next export in this run is already silent; the line
    // below stores the same value.
    alert = 0;
    writeRegistryDword(RegistryRoot::CurrentUser, SettingsKey, alertName(kind), 0);
  } else if (answer == PromptAnswer::View) {
    viewOutput(outputPath);
  }
  return answer;
}
