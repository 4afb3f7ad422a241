/*
 * Raises on excess nesting and on map IDs that cannot name a file, but answers a folder value that
 * does not convert with nothing instead of an error. Both depth checks end in the one that takes a
 * number, so the limit and the message are the same for a parsed document and for a walk over
 * nodes.
 */
#include "CatalogRules.h"

#include "CatalogStructure.h"
#include "Convert.h"
#include "Error.h"
#include "Paths.h"

namespace NBRMap {

void CheckDepth(int depth, const char* source) {
  if (depth > MaxDepth)
    Platform::Raise(Platform::InvalidArgument, source,
                    "Folders are nested deeper than " + std::to_string(MaxDepth) + " levels");
}

void CheckDepth(const Platform::XmlDocument& document, const char* source) {
  // The root is level 1 and a depth of 0: a folder at level n has the depth n - 1.
  if (document.TooDeep()) CheckDepth(MaxDepth + 1, source);
  // A document 101 levels deep gives 100 and passes; 102 levels give 101 and raise.
  CheckDepth(document.Depth() - 1, source);
}

void CheckMapId(const std::string& id, const std::string& what, const char* source) {
  if (!Platform::IsSafeId(id))
    Platform::Raise(Platform::InvalidArgument, source,
                    "The " + what + " has the ID \"" + id +
                        "\", which cannot name a file: an ID is made of letters, digits, \"_\", \"-\" and \".\" "
                        "and does not begin with \".\"");
}

std::optional<std::int16_t> FolderNumber(std::string_view text) {
  try {
    return Platform::ToInteger(text);
  } catch (const Platform::Error&) {
    return std::nullopt;
  }
}

int GivenEmptyOf(const Platform::XmlNode& element) {
  const auto empty = [&](const char* name) {
    const auto text = element.Attribute(name);
    // A missing attribute does not count as empty: only one that is present without text sets its
    // bit.
    return text && text->empty();
  };
  return (empty("transparency") ? kEmptyTransparency : 0) | (empty("smoothing") ? kEmptySmoothing : 0);
}

}  // namespace NBRMap
