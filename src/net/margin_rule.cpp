/*
 * Decides what happens to a set of five caption margins offered from outside, given the known
 * defaults and the margins in use. The comparison works on whole ten-thousandths, so float noise
 * does not pass for a change. A set that is equal or out of range leaves both untouched.
 */
#include "net/margin_rule.h"

#include <cmath>
#include <limits>

#include "render/output_settings.h"

namespace {
float field(const CaptionMargins& m, int i) {
  // This order gives the index its meaning: tenThousandths relies on centre-bottom being 0.
  const float all[] = {m.centerBottom, m.left, m.right, m.top, m.bottom};
  return all[i];
}

// Field 0 (centre-bottom) is truncated, the others rounded.
long long tenThousandths(float value, int i) {
  // 0.12349 gives 1234 as field 0 and 1235 as any other. The negated test below also catches NaN.
  double scaled = static_cast<double>(value) * 10000.0;
  // A value no margin can have (a server's 1e30 or inf) would overflow the
  // conversion; it compares unequal and the range check refuses it.
  if (!(std::fabs(scaled) < 1e12)) return std::numeric_limits<long long>::min();
  return static_cast<long long>(i == 0 ? std::trunc(scaled) : std::round(scaled));
}

bool sameAtResolution(const CaptionMargins& a, const CaptionMargins& b) {
  for (int i = 0; i < 5; ++i)
    if (tenThousandths(field(a, i), i) != tenThousandths(field(b, i), i)) return false;
  return true;
}
}  // namespace

CaptionMargins& knownDefaultMargins() {
  static CaptionMargins known;
  return known;
}

void setMargins(OutputSettings& o, const CaptionMargins& m) {
  o.textMarginCenterBottom = m.centerBottom;
  o.textMarginLeft = m.left;
  o.textMarginRight = m.right;
  o.textMarginTop = m.top;
  o.textMarginBottom = m.bottom;
}

MarginRuleResult applyMarginRule(const CaptionMargins& offered, CaptionMargins& known,
                                 CaptionMargins& current) {
  if (sameAtResolution(offered, known)) return MarginRuleResult::SameDefaults;
  for (int i = 0; i < 5; ++i) {
    float v = field(offered, i);
    // Written as a negation so that NaN, which fails every comparison, is refused too.
    if (!(v > 0.0f && v < 0.5f)) return MarginRuleResult::OutOfRange;
  }
  // Must be worked out before `known` is overwritten, or the old defaults would be lost.
  bool userHadDefaults = sameAtResolution(current, known);
  if (userHadDefaults) current = offered;
  known = offered;
  return userHadDefaults ? MarginRuleResult::DefaultsAndMargins : MarginRuleResult::DefaultsOnly;
}
