/*
 * Keeps the fixed table of storm products and answers lookups by map ID with a linear search. The
 * table is a function-local static, so pointers from FindProduct stay valid until the program
 * exits.
 */
#include "StormProducts.h"

namespace NBRClient::StormProducts {

const std::array<Product, 8>& All() {
  static const std::array<Product, 8> products = {{
      {"STWarnings", "Warnings", "Warning", "Warnings.xml", "Warning"},
      {"STWatches", "Watches", "Watch", "Watches.xml", "Watch"},
      {"STSA", "Storm Attributes", "SA", "SA.xml", "SA"},
      {"STMD", "Mesoscale Discussion", "MD", "MD.xml", "MD"},
      {"STSPC", "Convective Outlooks", "Outlook", "Outlooks.xml", "Outlook"},
      {"STOBS", "Surface Observations", "Obs", "Obs.xml", "METAR"},
      {"STReports", "Storm Reports", "Reports", "Reports.xml", "Report"},
      {"STPosTrack", "Position Tracking", "PosTrack", "PosTrack.xml", "Position"},
  }};
  return products;
}

const Product* FindProduct(std::string_view id) {
  for (const Product& product : All())
    if (id == product.ID) return &product;
  return nullptr;
}

// Passes on the table's bare file name without a folder. An empty result therefore means the ID is
// no storm product, as every row has a name.
std::string CacheFileName(std::string_view id) {
  const Product* product = FindProduct(id);
  return product ? product->CacheFile : std::string();
}

bool IsStormProduct(std::string_view id) { return FindProduct(id) != nullptr; }

}  // namespace NBRClient::StormProducts
