#pragma once
// Marker symbols by file: the system's symbol files (observation, report, position and GPS
// symbols) are drawn by us, looked up by the file's stem without regard to case; any other
// picture file is shown as it is.
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "Symbol.h"

namespace MapKit {

class SymbolList {
 public:
  // One list for the process, so that a symbol is prepared once.
  static SymbolList& Shared();

  // The symbol for a file path such as ".../Symbols/gps.cgm": our drawing of that stem, else
  // the picture in the file, else none (the marker's own style is drawn then).
  std::shared_ptr<Symbol> Prepare(const std::string& path);

  // The stem of a path: its file name without folder and extension ("\" counts as "/").
  static std::string Stem(const std::string& path);
  // A relative name taken from a style file is looked for in that file's folder.
  static std::string Resolve(const std::string& name, const std::string& baseDir);

 private:
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<Symbol>> pictures_;
};

// Our drawing for a stem (lower case), or none.
std::shared_ptr<Symbol> FindBuiltinSymbol(const std::string& stem);

}  // namespace MapKit
