#pragma once
// Small helpers several dialog tests share.
#include <string>
#include <vector>

#include <QLocale>

#include "Filter.h"

namespace NBRClient::Testing {

// Makes a locale the default for one test; the C locale again afterwards.
struct LocaleGuard {
  explicit LocaleGuard(const QLocale& locale) { QLocale::setDefault(locale); }
  ~LocaleGuard() { QLocale::setDefault(QLocale::c()); }
};

// The texts of a stored list, in order.
inline std::vector<std::string> Texts(const NBRConfig::StringCollection& list) {
  std::vector<std::string> out;
  for (const auto& item : list) out.push_back(*item);
  return out;
}

}  // namespace NBRClient::Testing
