#pragma once
// The region filter query that narrows the storm-cell and observation feeds to chosen
// regions and states.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace NBRDownload::RegionFilter {

// "?action=include" or "?action=exclude" (action 1 or 2), then "&id=" and a state code for
// every state of each named region (names compared exactly) and for every state code given,
// the codes URL-encoded. Any other action gives the empty query.
std::string BuildFilterQuery(std::int32_t action, const std::vector<std::string>& regions,
                             const std::vector<std::string>& states);

// The query joined to the address: with "&" instead of its "?" when the address already has
// a query.
std::string AppendQuery(std::string_view url, std::string_view query);

}  // namespace NBRDownload::RegionFilter
