// pelorin-gif-cli check-update: asks the configured vendor server once, as
// the program does at start, and prints its answer and the caption margins
// that result from it. Nothing is opened, asked or saved.
#include <cstdio>
#include <string>
#include <vector>

#include "app/settings.h"
#include "app/startup.h"
#include "cli/command.h"
#include "common/text.h"
#include "common/translation.h"
#include "net/http_client.h"
#include "net/margin_rule.h"
#include "net/update_check.h"
#include "net/vendor.h"
#include "render/output_settings.h"

namespace {
const char* ruleText(MarginRuleResult result) {
  switch (result) {
    case MarginRuleResult::SameDefaults:
      return tx("unchanged (the offered defaults are the known ones)");
    case MarginRuleResult::OutOfRange: return tx("refused (a value is not between 0 and 0.5)");
    case MarginRuleResult::DefaultsOnly: return tx("new defaults; the user's own margins stay");
    case MarginRuleResult::DefaultsAndMargins:
      return tx("new defaults, and the margins follow them");
  }
  return "";
}

void printMargins(const char* label, const CaptionMargins& m) {
  // The margins' names are the settings' own, not words.
  std::printf("%s: center-bottom=%.6f left=%.6f right=%.6f top=%.6f bottom=%.6f\n", tx(label),
              m.centerBottom, m.left, m.right, m.top, m.bottom);
}

const char* flagMeaning(const std::string& flag) {
  if (flag == "false") return tx("no newer version");
  if (flag == "true") return tx("a newer version is offered");
  if (flag == "must") return tx("this version must be updated; the program would end");
  return tx("not understood; treated as no newer version");
}

// A server's text on one terminal line: its line breaks become spaces, so
// that no line of the server's can pass for one of ours.
std::string oneLine(std::string text, size_t maxBytes) {
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  return printableText(text, maxBytes);
}

// The flag as it came, with a NUL shown as "\0": "true\0" is not "true",
// and must not look like it.
std::string shownFlag(const std::string& flag) {
  std::string shown;
  for (char c : flag) shown += c == '\0' ? std::string("\\0") : std::string(1, c);
  return printableText(shown, 64);
}

int run(const std::vector<std::string>& args) {
  if (!args.empty()) {
    std::fprintf(stderr, "check-update: %s\n", tx("takes no arguments"));
    return 2;
  }
  OutputSettings output;
  Settings settings = loadSettingsQuietly(output);
  useVendorServer(settings);
  if (vendorUrl().empty()) {
    std::fprintf(stderr, "check-update: %s\n",
                 tx("no vendor address is configured (setting vendor_url or "
                    "PELORIN_GIF_VENDOR_URL)"));
    return 1;
  }
  socket_pool_init();
  std::printf(tx("request: %s\n"), updateCheckUrl().c_str());
  UpdateFetch fetch = fetchUpdateAnswer();
  if (!fetch.ok) {
    std::fprintf(stderr, "check-update: %s\n",
                 format(tx("no answer: %s"), oneLine(fetch.errorText, 1024).c_str()).c_str());
    return 1;
  }
  const UpdateAnswer& answer = fetch.answer;
  // The server's text as it came would reach the terminal with its escapes.
  std::printf(tx("update: %s (%s)\n"), shownFlag(answer.flag).c_str(),
              flagMeaning(answer.flag));
  if (answer.flag == "true" || answer.flag == "must")
    std::printf(tx("page: %s\n"), updatePageUrl(answer.flag == "must").c_str());
  CaptionMargins current = captionMargins(output);
  printMargins(N_("margins before"), current);
  if (answer.margins) {
    printMargins(N_("offered defaults"), *answer.margins);
    MarginRuleResult result = applyMarginRule(*answer.margins, knownDefaultMargins(), current);
    std::printf(tx("margin rule: %s\n"), ruleText(result));
  } else {
    std::printf(tx("margin rule: %s\n"), answer.hasMarginFields
                                              ? tx("not applied (a margin field is no number)")
                                              : tx("not applied (no margin fields)"));
  }
  printMargins(N_("margins"), current);
  printMargins(N_("known defaults"), knownDefaultMargins());
  return 0;
}

std::string usage() {
  return tx("usage: pelorin-gif-cli check-update\n"
            "\n"
            "Asks the vendor server (setting vendor_url, or PELORIN_GIF_VENDOR_URL)\n"
            "whether a newer version exists, as the program does at start, and prints\n"
            "its answer and the caption margins that result. Nothing is saved.\n");
}

const CliCommandRegistration registration({
    "check-update",
    N_("ask the vendor server whether a newer version exists"),
    usage,
    run,
});
}  // namespace
