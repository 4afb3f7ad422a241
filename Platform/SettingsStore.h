#pragma once
// The per-user settings store: string values by application name, section and key, each
// read with a default. Application names are kept as given ("Nimbrel 2.5"); sections and
// keys are matched without regard to letter case, so a key typed by hand in another case in
// the INI file, or asked for in another case by a caller, finds the same value.
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <functional>
#include <utility>
#include <string_view>

#include "KnownFile.h"

namespace Platform {

class SettingsStore {
 public:
  virtual ~SettingsStore() = default;
  virtual std::string Get(std::string_view app, std::string_view section, std::string_view key,
                          std::string_view defaultValue = {}) const = 0;
  virtual void Set(std::string_view app, std::string_view section, std::string_view key,
                   std::string_view value) = 0;
  virtual void Remove(std::string_view app, std::string_view section, std::string_view key) = 0;
  // The values set from now on are the start's own, until TakeAsUnchanged: what the
  // application's settings hold then is no change of the user's, and a file that is left as
  // it is keeps no copy of it.
  virtual void StartValuesFollow(std::string_view /*app*/) {}
  virtual void TakeAsUnchanged(std::string_view /*app*/) {}
};

// Values held in memory; for tests and for programs run without a user profile.
class MemorySettingsStore : public SettingsStore {
 public:
  std::string Get(std::string_view app, std::string_view section, std::string_view key,
                  std::string_view defaultValue = {}) const override;
  void Set(std::string_view app, std::string_view section, std::string_view key, std::string_view value) override;
  void Remove(std::string_view app, std::string_view section, std::string_view key) override;

 protected:
  // section (folded) -> key (folded) -> value, per application
  using Sections = std::map<std::string, std::map<std::string, std::string>>;
  Sections& AppSections(std::string_view app) const;
  // The value held, or none when the key is absent.
  const std::string* Find(std::string_view app, std::string_view section, std::string_view key) const;
  mutable std::map<std::string, Sections> apps_;
};

// One INI file per application in a folder ($XDG_CONFIG_HOME/nimbrel by default), read
// once and written through atomically on every change. Setting the value a key already holds
// (or removing an absent key) is no change: the file, already holding it, is not rewritten.
// The file is written only over what this store last read or wrote (Platform::KnownFile):
// another program's save is read before the next change is written, the changes this store
// has not yet written applied again over it, and a file that could not be read whole (one cut
// short: a last line without a line end and no whole setting) is kept aside first, or never
// written this session. A blank at either end of a name or value is kept only after a '\\'.
// A write that fails never fails the caller: the values stay held and are written with the
// next change, and the notices say so once.
class IniSettingsStore : public MemorySettingsStore {
 public:
  explicit IniSettingsStore(std::filesystem::path folder = DefaultFolder());
  static std::filesystem::path DefaultFolder();

  std::string Get(std::string_view app, std::string_view section, std::string_view key,
                  std::string_view defaultValue = {}) const override;
  void Set(std::string_view app, std::string_view section, std::string_view key, std::string_view value) override;
  void Remove(std::string_view app, std::string_view section, std::string_view key) override;

  std::filesystem::path FileFor(std::string_view app) const;
  void StartValuesFollow(std::string_view app) override;
  void TakeAsUnchanged(std::string_view app) override;

 private:
  std::string Text(std::string_view app) const;
  static std::string Text(const Sections& sections);
  void EnsureLoaded(std::string_view app) const;
  void Read(std::string_view app) const;
  // Applies a change (false: nothing changed) and writes it, reading another program's
  // save first.
  void Change(std::string_view app, const std::function<bool()>& apply);
  // False when the file changed on disk meanwhile and was left as it is.
  [[nodiscard]] bool Write(std::string_view app);
  std::filesystem::path folder_;
  mutable std::map<std::string, bool> loaded_;
  mutable std::map<std::string, KnownFile> files_;
  // Per application, what the session read of the file (KnownFile's measure of a change).
  mutable std::map<std::string, std::string> read_;
  // Per application, the changes made since its last whole write by (folded) section and key,
  // none for a removal: the file may lack them, and they go again over another program's save.
  std::map<std::string, std::map<std::pair<std::string, std::string>, std::optional<std::string>>> pending_;
  // Applications whose start sets its own values (StartValuesFollow).
  std::set<std::string, std::less<>> starting_;
  // Applications whose failed write was told: told once until a write succeeds.
  std::map<std::string, bool> toldUnsaved_;
};

// The store a program uses unless told otherwise.
SettingsStore& DefaultSettingsStore();
// Replaces the process-wide store (tests install a MemorySettingsStore).
void SetDefaultSettingsStore(std::shared_ptr<SettingsStore> store);

}  // namespace Platform
