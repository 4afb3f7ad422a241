/*
 * Turns a symbol's name or path into a drawable symbol, trying the built-in ones first and then
 * local picture files. Prepare keeps each picture it has read under its path, so later requests
 * share one object.
 */
#include "SymbolList.h"

#include <QFileInfo>
#include <QImageReader>
#include <algorithm>
#include <cctype>

#include "PictureSymbol.h"

namespace MapKit {

SymbolList& SymbolList::Shared() {
  static SymbolList list;
  return list;
}

std::string SymbolList::Stem(const std::string& path) {
  std::string name = path;
  std::replace(name.begin(), name.end(), '\\', '/');
  auto slash = name.find_last_of('/');
  if (slash != std::string::npos) name = name.substr(slash + 1);
  auto dot = name.find_last_of('.');
  // A dot in first place is part of the name: "Star.png" gives "Star", while ".png" stays whole.
  if (dot != std::string::npos && dot > 0) name = name.substr(0, dot);
  return name;
}

std::string SymbolList::Resolve(const std::string& name, const std::string& baseDir) {
  if (name.empty() || name.front() == '/' || baseDir.empty()) return name;
  return baseDir + "/" + name;
}

std::shared_ptr<Symbol> SymbolList::Prepare(const std::string& path) {
  std::string stem = Stem(path);
  std::transform(stem.begin(), stem.end(), stem.begin(), [](unsigned char c) { return std::tolower(c); });
  // The folder and extension play no part here, so a picture whose stem matches a built-in symbol
  // yields the built-in one.
  if (auto builtin = FindBuiltinSymbol(stem)) return builtin;
  // Held through the reading as well, so that two threads asking for one path do not both decode
  // it.
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = pictures_.find(path);
  if (it != pictures_.end()) return it->second;
  std::shared_ptr<Symbol> symbol;
  // Only local picture files; a name with "://" is never fetched.
  if (path.find("://") == std::string::npos && QFileInfo(QString::fromStdString(path)).isFile()) {
    QImageReader reader(QString::fromStdString(path));
    QImage image = reader.read();
    if (!image.isNull()) symbol = std::make_shared<PictureSymbol>(path, image);
  }
  if (symbol) pictures_[path] = symbol;  // a file that appears later is read then
  return symbol;
}

}  // namespace MapKit
