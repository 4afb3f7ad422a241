#include "RegionFilter.h"

#include <array>
#include <utility>

#include "Utils.h"

namespace NBRDownload::RegionFilter {

namespace {
struct Region {
  std::string_view name;
  std::vector<std::string_view> states;
};

const std::array<Region, 6>& Regions() {
  static const std::array<Region, 6> regions = {{
      {"northcentral", {"il", "in", "ia", "ky", "mi", "mn", "mo", "ne", "nd", "sd", "wi"}},
      {"southcentral", {"ar", "co", "ks", "la", "nm", "ok", "tx"}},
      {"southwest", {"az", "ca", "hi", "nv", "ut"}},
      {"northwest", {"ak", "id", "mt", "or", "wa", "wy"}},
      {"northeast", {"ct", "de", "me", "md", "ma", "nh", "nj", "ny", "oh", "pa", "ri", "vt", "va", "wv"}},
      {"southeast", {"al", "fl", "ga", "nc", "sc", "tn"}},
  }};
  return regions;
}
}  // namespace

std::string BuildFilterQuery(std::int32_t action, const std::vector<std::string>& regions,
                             const std::vector<std::string>& states) {
  std::string query;
  if (action == 1)
    query = "?action=include";
  else if (action == 2)
    query = "?action=exclude";
  else
    return query;
  for (const std::string& name : regions) {
    for (const Region& region : Regions()) {
      if (region.name != name) continue;
      for (const std::string_view code : region.states) {
        query += "&id=";
        query += code;
      }
    }
  }
  for (const std::string& code : states) {
    query += "&id=";
    query += Utils::URLEncode(code);
  }
  return query;
}

std::string AppendQuery(std::string_view url, std::string_view query) {
  std::string out(url);
  if (query.empty()) return out;
  if (url.find('?') != std::string_view::npos && query.front() == '?') {
    out += '&';
    out.append(query.substr(1));
  } else {
    out.append(query);
  }
  return out;
}

}  // namespace NBRDownload::RegionFilter
