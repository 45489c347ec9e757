/*
 * Asks the vendor's server for an answer of fields separated by carets, applies the caption
 * margins in it and then acts on its first field. startUpdateCheck runs this on a detached thread,
 * while the margin change goes through the caller's dispatch function. The margins are handed over
 * before the flag is handled, because the "must" flag ends the program. A failed request ends the
 * check without a message.
 */
#include "net/update_check.h"

#include <charconv>
#include <cmath>
#include <thread>
#include <string_view>
#include <vector>

#include "common/services.h"
#include "common/text.h"
#include "common/thread_start.h"
#include "common/translation.h"
#include "net/http_client.h"
#include "net/vendor.h"
#include "platform/open_web_page.h"
#include "platform/system_info.h"
#include "render/output_settings.h"

namespace {
// The longest first field kept: every flag the server sends is a word.
constexpr size_t MaxFlagBytes = 256;
}  // namespace

namespace {
// The whole field must be a finite number; the locale plays no part.
std::optional<float> parseMargin(const std::string& field) {
  // from_chars stops quietly at the first character it cannot use, so "0.1x" is caught by
  // comparing the end. It also accepts "inf" and "nan", hence the finite test.
  std::string text = trim(field);
  float value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
      !std::isfinite(value))
    return std::nullopt;
  return value;
}
}  // namespace

// hasMarginFields set without margins means that the fields were there but one was not a number; a
// single bad field drops all five.
UpdateAnswer parseUpdateAnswer(const std::string& body) {
  // Only fields 0 and 17 to 21 matter: walk the separators as far as field
  // 21 without making a string of each (a body of carets would make millions).
  std::string_view text(body);
  // These are views into `body`, so whatever the answer keeps has to be copied out.
  std::string_view fields[22];
  size_t count = 0;
  for (size_t start = 0; count < 22;) {
    const size_t caret = text.find('^', start);
    // Without a further caret the field takes the rest of the text. "true^a" ends with a count of
    // 2, which yields the flag and no margins.
    fields[count++] = text.substr(start, caret == std::string_view::npos ? caret : caret - start);
    if (caret == std::string_view::npos) break;
    start = caret + 1;
  }
  UpdateAnswer answer;
  answer.flag = std::string(fields[0].substr(0, MaxFlagBytes));
  if (count <= 21) return answer;
  answer.hasMarginFields = true;
  std::optional<float> v[5];
  for (int i = 0; i < 5; ++i) {
    v[i] = parseMargin(std::string(fields[17 + i].substr(0, 64)));
    if (!v[i]) return answer;
  }
  answer.margins = CaptionMargins{*v[0], *v[1], *v[2], *v[3], *v[4]};
  return answer;
}

std::string updateCheckUrl() {
  unsigned major = 0, minor = 0, build = 0;
  getWindowsVersion(major, minor, build);
  return vendorAddress(format("%s?v=%s&major=%u&minor=%u&build=%u", vendor_paths::UpdateCheck,
                              programVersionText().c_str(), major, minor, build));
}

std::string updatePageUrl(bool mandatory) {
  return vendorAddress(format("%s?v=%s%s", vendor_paths::UpdatePage, programVersionText().c_str(),
                              mandatory ? "&must=1" : ""));
}

// ok says that the request succeeded, not that the answer held anything useful.
UpdateFetch fetchUpdateAnswer() {
  UpdateFetch fetch;
  std::string url = updateCheckUrl();
  if (url.empty()) {
    fetch.errorText = "no vendor address";
    return fetch;
  }
  HttpResult result = httpRequest(url, nullptr, nullptr, 1, 0);
  if (!result.ok) {
    fetch.errorText = result.errorText;
  } else {
    // The body is UTF-8 and so are the program's texts: no conversion.
    fetch.ok = true;
    fetch.answer = parseUpdateAnswer(result.body);
  }
  // Freed last, after the error text or the parsed answer has been copied out.
  freeHttpResult(result);
  return fetch;
}

// The match is exact; any other flag, an empty one included, does nothing.
void actOnUpdateFlag(const std::string& flag) {
  if (flag == "true") {
    MessageRequest question{tx(UpdateQuestion), tx(titles::Notice), MessageIcon::Question,
                            MessageButtons::YesNo, {}};
    // This runs on a worker thread, so waiting for the opener costs nothing.
    if (services().showMessage(question) == ResultYes)
      openWebPage(updatePageUrl(false), BrowserWait::UntilOpenerEnds);
  } else if (flag == "must") {
    showMessage(tx(MandatoryUpdateNotice), tx(titles::Notice), MessageIcon::Information);
    // Waiting here keeps endProgram from running before the opener has ended.
    openWebPage(updatePageUrl(true), BrowserWait::UntilOpenerEnds);
    endProgram(0);
  }
}

void checkForUpdate(OutputSettings& output, const UiDispatch& dispatch) {
  if (vendorUrl().empty()) return;
  UpdateFetch fetch = fetchUpdateAnswer();
  if (!fetch.ok) return;
  if (fetch.answer.margins) {
    CaptionMargins offered = *fetch.answer.margins;
    // `offered` is captured by value because dispatch may run this after the function has
    // returned; `output` is a reference and must still exist then.
    auto apply = [&output, offered] {
      // Read inside the task, so a change the user made during the request counts. If the rule
      // refuses the offer, the same values are written back.
      CaptionMargins current = captionMargins(output);
      applyMarginRule(offered, knownDefaultMargins(), current);
      setMargins(output, current);
    };
    // Without a dispatch function the change runs on the calling thread, which should then be the
    // user-interface thread.
    if (dispatch) dispatch(apply);
    else apply();
  }
  actOnUpdateFlag(fetch.answer.flag);
}

void startUpdateCheck(OutputSettings& output, UiDispatch dispatch) {
  if (vendorUrl().empty()) return;
  try {
    // The thread owns its copy of dispatch but merely refers to `output`, which has to outlive it,
    // as nothing joins a detached thread. The constructor throws when no thread can be started.
    std::thread([&output, dispatch = std::move(dispatch)] { checkForUpdate(output, dispatch); })
        .detach();
  } catch (const std::exception&) {
    threadStartFailed();
  }
}
