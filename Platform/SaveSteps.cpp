/*
 * Keeps one hook and four switches as process-wide state that the setters write. Saving code reads
 * the switches through the noexcept queries and reports each step through AtSaveStep. Until a
 * setter is called, the hook is empty and every switch false, so nothing here alters a save.
 */
#include "SaveSteps.h"

#include <functional>

namespace Platform {

// Set by tests only, through the declarations in the test support's TestSeams.h.
using SaveStepHook = std::function<void(SaveStep step, const std::filesystem::path& file)>;
void SetSaveStepHook(SaveStepHook hook);
void SetLinksRefused(bool refused);
void SetFlushesSkipped(bool skipped);

namespace {
// Built on first use, so a setter called during another file's static initialisation still finds a
// live object.
SaveStepHook& Hook() {
  static SaveStepHook hook;
  return hook;
}

bool& Refused() {
  static bool refused = false;
  return refused;
}

bool& NoReplaceRefused() {
  static bool refused = false;
  return refused;
}

bool& UnnamedRefused() {
  static bool refused = false;
  return refused;
}

bool& Skipped() {
  static bool skipped = false;
  return skipped;
}
}  // namespace

const char* NameOf(SaveStep step) {
  switch (step) {
    case SaveStep::Create: return "creation";
    case SaveStep::Write: return "write";
    case SaveStep::Flush: return "flush";
    case SaveStep::FlushFolder: return "folder flush";
    case SaveStep::Link: return "link";
    case SaveStep::Rename: return "rename";
    case SaveStep::Remove: return "removal";
    case SaveStep::Copy: return "copy";
    case SaveStep::Notice: return "notice";
  }
  // Reached only by a value outside the enumerators, such as one cast from an integer.
  return "step";
}

void SetSaveStepHook(SaveStepHook hook) { Hook() = std::move(hook); }

void AtSaveStep(SaveStep step, const std::filesystem::path& file) noexcept {
  if (!Hook()) return;
  // An exception leaving this noexcept function would end the process, so whatever the hook throws
  // is dropped and the save goes on.
  try {
    Hook()(step, file);
  } catch (...) {
  }
}

void SetLinksRefused(bool refused) { Refused() = refused; }
bool LinksRefused() noexcept { return Refused(); }
void SetNoReplaceRenamesRefused(bool refused) { NoReplaceRefused() = refused; }
bool NoReplaceRenamesRefused() noexcept { return NoReplaceRefused(); }
void SetUnnamedFilesRefused(bool refused) { UnnamedRefused() = refused; }
bool UnnamedFilesRefused() noexcept { return UnnamedRefused(); }
void SetFlushesSkipped(bool skipped) { Skipped() = skipped; }
bool FlushesSkipped() noexcept { return Skipped(); }

}  // namespace Platform
