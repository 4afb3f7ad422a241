#pragma once
// For the tests of the windows that save the custom-layers file: the file with a slip in it, and
// the titles it and the manager hold.
#include <QString>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ConfigurationManager.h"
#include "MapManager.h"
#include "MapWindowHarness.h"

namespace NBRClient::Testing {

// Two whole layers, Alpha and Beta; with a slip, Rivers after them with a minimum zoom that is
// no number, and Roads after it: a load reads Alpha and Beta only.
inline std::string CustomLayersText(bool slip) {
  const auto layer = [](const std::string& title, const std::string& minzoom) {
    return "<layer active=\"True\">\n<title>" + title + "</title>\n<filepath>{app_path}/data/lakes.shp</filepath>\n"
           "<minzoom>" + minzoom + "</minzoom>\n<maxzoom>1E+15</maxzoom>\n<query></query>\n<render></render>\n</layer>\n";
  };
  return "<layers>\n" + layer("Alpha", "0") + layer("Beta", "0") +
         (slip ? layer("Rivers", "near") + layer("Roads", "0") : std::string()) + "</layers>\n";
}

inline std::string FileText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A custom-layers file named `name` in a new folder `folder` of the program folder, holding
// CustomLayersText(slip), loaded in place of the layers held as the start loads it (its error
// logged, the start going on) and named in the settings.
inline std::filesystem::path LoadCustomLayersFile(MapWindowHarness& h, const std::string& folder, const std::string& name,
                                                  bool slip) {
  const std::filesystem::path file = h.Folder() / folder / name;
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << CustomLayersText(slip);
  h.Maps().LayerCollection()->Clear();
  try {
    h.Maps().LoadCustomLayers(file.string());
  } catch (...) {
  }
  h.Config().LayerConfig->Filepath = file.string();
  return file;
}

// The layer titles the file holds, in order.
inline std::vector<std::string> TitlesIn(const std::filesystem::path& file) {
  const std::string text = FileText(file);
  std::vector<std::string> titles;
  for (std::size_t at = text.find("<title>"); at != std::string::npos; at = text.find("<title>", at)) {
    at += 7;
    titles.push_back(text.substr(at, text.find("</title>", at) - at));
  }
  return titles;
}

// The titles of the custom layers the manager holds, in order.
inline std::vector<std::string> LayerTitles(NBRMap::MapManager& maps) {
  std::vector<std::string> titles;
  for (const auto& layer : *maps.LayerCollection()) titles.push_back(layer->Title);
  return titles;
}

// Texts as plain strings, which a failure prints readably.
inline std::vector<std::string> Texts(const std::vector<QString>& texts) {
  std::vector<std::string> plain;
  for (const QString& text : texts) plain.push_back(text.toStdString());
  return plain;
}

}  // namespace NBRClient::Testing
