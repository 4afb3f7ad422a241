#include "SettingsStore.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "AtomicFile.h"
#include "RegularFile.h"
#include "Text.h"

namespace Platform {

namespace {
std::string Escape(std::string_view v) {
  std::string out;
  for (char c : v) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else out += c;
  }
  return out;
}

std::string Unescape(std::string_view v) {
  std::string out;
  for (size_t i = 0; i < v.size(); ++i) {
    if (v[i] == '\\' && i + 1 < v.size()) {
      const char n = v[++i];
      out += n == 'n' ? '\n' : n == 'r' ? '\r' : n;
    } else {
      out += v[i];
    }
  }
  return out;
}

// Keeps the spelling of the first write for the file while matching without case.
std::string Fold(std::string_view s) { return ToLowerAscii(s); }
}  // namespace

MemorySettingsStore::Sections& MemorySettingsStore::AppSections(std::string_view app) const {
  return apps_[std::string(app)];
}

const std::string* MemorySettingsStore::Find(std::string_view app, std::string_view section, std::string_view key) const {
  const auto appIt = apps_.find(std::string(app));
  if (appIt == apps_.end()) return nullptr;
  const auto secIt = appIt->second.find(Fold(section));
  if (secIt == appIt->second.end()) return nullptr;
  const auto keyIt = secIt->second.find(Fold(key));
  return keyIt == secIt->second.end() ? nullptr : &keyIt->second;
}

std::string MemorySettingsStore::Get(std::string_view app, std::string_view section, std::string_view key,
                                     std::string_view defaultValue) const {
  const std::string* value = Find(app, section, key);
  return value ? *value : std::string(defaultValue);
}

void MemorySettingsStore::Set(std::string_view app, std::string_view section, std::string_view key,
                              std::string_view value) {
  AppSections(app)[Fold(section)][Fold(key)] = std::string(value);
}

void MemorySettingsStore::Remove(std::string_view app, std::string_view section, std::string_view key) {
  auto& sections = AppSections(app);
  const auto secIt = sections.find(Fold(section));
  if (secIt != sections.end()) secIt->second.erase(Fold(key));
}

IniSettingsStore::IniSettingsStore(std::filesystem::path folder) : folder_(std::move(folder)) {}

std::filesystem::path IniSettingsStore::DefaultFolder() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && *xdg) return std::filesystem::path(xdg) / "nimbrel";
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home && *home ? home : ".") / ".config" / "nimbrel";
}

std::filesystem::path IniSettingsStore::FileFor(std::string_view app) const {
  // Application names are our own constants; keep separators out of them all the same.
  std::string name(app);
  for (char& c : name)
    if (c == '/' || c == '\\') c = '_';
  return folder_ / (name + ".ini");
}

void IniSettingsStore::EnsureLoaded(std::string_view app) const {
  auto& loaded = loaded_[std::string(app)];
  if (loaded) return;
  loaded = true;
  const std::filesystem::path file = FileFor(app);
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) return;
  // A FIFO or a device in its place is refused (error 75) rather than waited on.
  std::istringstream in(ReadRegularFile(file));
  auto& sections = AppSections(app);
  std::string line, section;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line.front() == '[' && line.back() == ']') {
      section = Fold(line.substr(1, line.size() - 2));
      continue;
    }
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    sections[section][Fold(Unescape(line.substr(0, eq)))] = Unescape(line.substr(eq + 1));
  }
}

void IniSettingsStore::Write(std::string_view app) const {
  std::ostringstream out;
  for (const auto& [section, keys] : AppSections(app)) {
    if (keys.empty()) continue;
    out << '[' << section << "]\n";
    for (const auto& [key, value] : keys) {
      out << Escape(key) << '=' << Escape(value) << '\n';
    }
    out << '\n';
  }
  bool& unsaved = unsaved_[std::string(app)];
  unsaved = true;
  std::filesystem::create_directories(folder_);
  WriteFileAtomically(FileFor(app), out.str(), true);
  unsaved = false;
}

std::string IniSettingsStore::Get(std::string_view app, std::string_view section, std::string_view key,
                                  std::string_view defaultValue) const {
  EnsureLoaded(app);
  return MemorySettingsStore::Get(app, section, key, defaultValue);
}

void IniSettingsStore::Set(std::string_view app, std::string_view section, std::string_view key,
                           std::string_view value) {
  EnsureLoaded(app);
  const std::string* held = Find(app, section, key);
  if (held && *held == value && !unsaved_[std::string(app)]) return;
  MemorySettingsStore::Set(app, section, key, value);
  Write(app);
}

void IniSettingsStore::Remove(std::string_view app, std::string_view section, std::string_view key) {
  EnsureLoaded(app);
  if (!Find(app, section, key) && !unsaved_[std::string(app)]) return;
  MemorySettingsStore::Remove(app, section, key);
  Write(app);
}

namespace {
std::shared_ptr<SettingsStore>& DefaultStoreSlot() {
  static std::shared_ptr<SettingsStore> store;
  return store;
}
}  // namespace

SettingsStore& DefaultSettingsStore() {
  auto& slot = DefaultStoreSlot();
  if (!slot) slot = std::make_shared<IniSettingsStore>();
  return *slot;
}

void SetDefaultSettingsStore(std::shared_ptr<SettingsStore> store) { DefaultStoreSlot() = std::move(store); }

}  // namespace Platform
