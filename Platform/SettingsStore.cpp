#include "SettingsStore.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "Error.h"
#include "RegularFile.h"
#include "Text.h"

namespace Platform {

namespace {
// A blank at either end is written after a backslash: the reader leaves out only bare ones.
std::string Escape(std::string_view v) {
  const size_t first = v.find_first_not_of(" \t"), last = v.find_last_not_of(" \t");
  std::string out;
  for (size_t i = 0; i < v.size(); ++i) {
    const char c = v[i];
    if (c == '\\' || c == '\n' || c == '\r' || i < first || i > last) out += '\\';
    out += c == '\n' ? 'n' : c == '\r' ? 'r' : c;
  }
  return out;
}

// Bare blanks at either end are no part of a key or value, as INI files are written by hand.
std::string Unescape(std::string_view v) {
  std::string out;
  size_t kept = 0;  // the length up to the last character that is no bare blank
  for (size_t i = 0; i < v.size(); ++i) {
    // Only what Escape writes is an escape: a hand-written path keeps its backslashes.
    const bool escaped = v[i] == '\\' && i + 1 < v.size() && std::string_view("\\nr \t").find(v[i + 1]) != v.npos;
    const char c = escaped ? v[++i] : v[i];
    const bool bare = !escaped && (c == ' ' || c == '\t');
    if (bare && out.empty()) continue;
    out += escaped && c == 'n' ? '\n' : escaped && c == 'r' ? '\r' : c;
    if (!bare) kept = out.size();
  }
  out.resize(kept);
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
  Read(app);
}

void IniSettingsStore::StartValuesFollow(std::string_view app) { starting_.emplace(app); }

void IniSettingsStore::TakeAsUnchanged(std::string_view app) {
  starting_.erase(std::string(app));
  EnsureLoaded(app);
  read_[std::string(app)] = Text(app);
  files_[std::string(app)].Holds(Text(app));
}

// What is held is replaced only by what was read: a file that cannot be read (a FIFO, a
// device, one of another user's) leaves it, and the file's own rule keeps the file. A last
// line without a line end that is no whole setting was cut while the file was written: the
// load is not whole, so the file is kept aside before it is written over.
void IniSettingsStore::Read(std::string_view app) const {
  const std::filesystem::path file = FileFor(app);
  // What the session read: the last whole read's keys without the changes not yet written over
  // them; a read that fails leaves it as it was (the defaults before any).
  std::string& read = read_[std::string(app)];
  // Another program's save over a read that did not load whole is read in its turn.
  files_[std::string(app)].Load(file, [&read] { return read; }, [&](KnownFile::Loading& loading) {
    if (loading.Absent()) return;
    Sections sections;
    bool cut = false;
    try {
      std::string text = ReadRegularFile(file);
      if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);  // an editor's byte-order mark
      std::istringstream in(text);
      std::string line, section;
      bool whole = true;  // whether the last line read is a setting, section, comment or blank
      while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string bare = Trim(line);
        whole = true;
        if (bare.empty() || bare[0] == ';' || bare[0] == '#') continue;
        if (bare.front() == '[' && bare.back() == ']')
          section = Fold(Trim(std::string_view(bare).substr(1, bare.size() - 2)));
        else if (const size_t eq = line.find('='); eq != std::string::npos)
          sections[section][Fold(Unescape(line.substr(0, eq)))] = Unescape(line.substr(eq + 1));
        else
          whole = false;
      }
      cut = !whole && text.back() != '\n';
    } catch (...) {
      return;
    }
    read = Text(sections);
    // The changes not yet written are newer than any save read.
    if (const auto changes = pending_.find(std::string(app)); changes != pending_.end()) {
      for (const auto& [name, value] : changes->second) {
        if (value)
          sections[name.first][name.second] = *value;
        else if (const auto keys = sections.find(name.first); keys != sections.end())
          keys->second.erase(name.second);
      }
    }
    AppSections(app) = std::move(sections);
    if (cut)
      loading.Failed("its last line has no line end and is no whole setting");
    else
      loading.Done();
  });
}

std::string IniSettingsStore::Text(std::string_view app) const { return Text(AppSections(app)); }

std::string IniSettingsStore::Text(const Sections& sections) {
  std::ostringstream out;
  for (const auto& [section, keys] : sections) {
    if (keys.empty()) continue;
    out << '[' << section << "]\n";
    for (const auto& [key, value] : keys) {
      out << Escape(key) << '=' << Escape(value) << '\n';
    }
    out << '\n';
  }
  return out.str();
}

bool IniSettingsStore::Write(std::string_view app) {
  const std::filesystem::path file = FileFor(app);
  KnownFile& known = files_[std::string(app)];
  const std::string text = Text(app);
  try {
    std::filesystem::create_directories(folder_);
    // A file that cannot be read: the values are held for the session and kept beside it.
    if (known.Withheld(file)) {
      // The start's own values are no version of the user's to keep beside it.
      if (starting_.contains(app)) return true;
      if (!known.WriteOrKeepBeside(file, text, true)) return true;
    } else if (!known.TryWriting(file, text, true)) {
      return false;
    }
  } catch (...) {
    if (!toldUnsaved_[std::string(app)])
      TellFileNotice("The settings in '" + file.string() + "' cannot be saved (" +
                     AsError(std::current_exception(), "SettingsStore").Description() +
                     "); this session's settings are held until it ends but not saved.");
    toldUnsaved_[std::string(app)] = true;
    return true;
  }
  pending_.erase(std::string(app));
  toldUnsaved_[std::string(app)] = false;
  return true;
}

void IniSettingsStore::Change(std::string_view app, const std::function<bool()>& apply) {
  // A program that saves again and again while we write is given up on after this many reads.
  constexpr int kAttempts = 3;
  EnsureLoaded(app);
  const std::filesystem::path file = FileFor(app);
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (files_[std::string(app)].ChangedOnDisk(file)) Read(app);
    // A file put out of reach since the session wrote its change: the next save, even of a
    // value held already, keeps the session's version beside it.
    if (!apply() && pending_[std::string(app)].empty() && !files_[std::string(app)].Withheld(file)) return;
    if (Write(app)) return;
  }
  files_[std::string(app)].TellRefusal(file);
}

std::string IniSettingsStore::Get(std::string_view app, std::string_view section, std::string_view key,
                                  std::string_view defaultValue) const {
  EnsureLoaded(app);
  return MemorySettingsStore::Get(app, section, key, defaultValue);
}

void IniSettingsStore::Set(std::string_view app, std::string_view section, std::string_view key,
                           std::string_view value) {
  Change(app, [&] {
    const std::string* held = Find(app, section, key);
    if (held && *held == value) return false;
    MemorySettingsStore::Set(app, section, key, value);
    pending_[std::string(app)][{Fold(section), Fold(key)}] = std::string(value);
    return true;
  });
}

void IniSettingsStore::Remove(std::string_view app, std::string_view section, std::string_view key) {
  Change(app, [&] {
    if (!Find(app, section, key)) return false;
    MemorySettingsStore::Remove(app, section, key);
    pending_[std::string(app)][{Fold(section), Fold(key)}] = std::nullopt;
    return true;
  });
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
