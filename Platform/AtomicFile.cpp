#include "AtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <memory>

#include "Error.h"
#include "FileSaving.h"
#include "KnownFile.h"
#include "SavedSet.h"
#include "SaveSteps.h"

namespace Platform {

namespace FileSaving {
namespace {

bool SaveLoneFile(const std::filesystem::path& path, std::string_view content, bool ownerOnly,
                  const ReplaceCheck& mayReplace) {
  Member member;
  member.chosen = path;
  Prepare(member, content, ownerOnly, kLoneTemporary);
  if (mayReplace && !mayReplace(member.temporary.name)) return false;
  // A single rename replaces the file whole: no record is needed.
  AtSaveStep(SaveStep::Rename, member.file);
  if (rename(member.temporary.name.c_str(), member.file.c_str()) != 0)
    FailWithErrno(member.chosen, "cannot replace", errno);
  member.temporary.name.clear();
  // The saved file is no temporary.
  ClearMark(member.temporary.fd);
  return true;
}

bool SaveSet(const std::vector<FileToWrite>& files, const SetReplaceCheck& mayReplace, bool ownerOnly) {
  std::vector<std::filesystem::path> chosen;
  for (const FileToWrite& file : files) chosen.push_back(file.Path);
  // A record that is not the user's, or one held past the wait, is never written over.
  const auto refuseWhenLeft = [&](const RecordFound& found) {
    if (found.outcome == InterruptedSave::Left)
      Raise(75, "WriteFileAtomically",
            "Path/File access error: cannot save '" + chosen.front().string() + "' and the files saved with it: " +
                found.words + "; nothing is saved");
  };
  refuseWhenLeft(FinishAndTell(chosen));
  const std::filesystem::path record = RecordOf(chosen.front());
  std::vector<Member> members(files.size());
  std::vector<std::filesystem::path> temporaries;
  for (std::size_t i = 0; i < files.size(); ++i) {
    members[i].chosen = files[i].Path;
    members[i].file = std::filesystem::absolute(FileLedTo(files[i].Path));
    Prepare(members[i], files[i].Content, ownerOnly, record.string());
    temporaries.emplace_back(members[i].temporary.name);
  }
  // The record goes in place only where no other save of the set has one: one that came
  // after the check is waited for, and the check asked again.
  std::vector<RecordedMember> set;
  std::unique_ptr<Member> recordFile;
  for (;;) {
    if (mayReplace && !mayReplace(temporaries)) return false;
    set.clear();
    for (std::size_t i = 0; i < files.size(); ++i) set.push_back(Recorded(members[i], files[i].Content));
    recordFile = std::make_unique<Member>();
    recordFile->chosen = recordFile->file = record;
    Prepare(*recordFile, RecordText(set), ownerOnly, kLoneTemporary);
    if (PlaceRecord(recordFile->temporary, record, chosen.front())) break;
    refuseWhenLeft(FinishAndTell(chosen));
  }
  // From here the record has the temporaries: a kill leaves them to the next read of the set.
  for (Member& member : members) member.temporary.name.clear();
  try {
    // The record reaches the disk before any member changes, or a power cut could leave
    // members moved with nothing to say how to put them back.
    FlushFolders(set, record);
    for (const RecordedMember& member : set) PlaceMember(member);
  } catch (...) {
    // Where the set cannot be settled here the record stays, for the next read to.
    try {
      Settle(set, record, chosen.front(), [](const Settled& settled) {
        if (settled.outcome == InterruptedSave::Kept) TellFileNotice(settled.words);
      });
    } catch (...) {
    }
    throw;
  }
  try {
    FlushFolders(set, record);
    for (const RecordedMember& member : set)
      if (member.old) RemoveKept(member);
    RemoveRecord(record, chosen.front());
  } catch (...) {
    // The new set is in place; a record left has its next read remove what is left.
  }
  return true;
}

}  // namespace
}  // namespace FileSaving

bool WriteFileAtomically(const std::filesystem::path& path, std::string_view content, bool ownerOnly,
                         const ReplaceCheck& mayReplace) {
  return FileSaving::SaveLoneFile(path, content, ownerOnly, mayReplace);
}

bool WriteFilesAtomically(const std::vector<FileToWrite>& files, const SetReplaceCheck& mayReplace, bool ownerOnly) {
  if (files.empty()) return !mayReplace || mayReplace({});
  if (files.size() == 1) {
    ReplaceCheck check;
    if (mayReplace) check = [&](const std::filesystem::path& temporary) { return mayReplace({temporary}); };
    return WriteFileAtomically(files[0].Path, files[0].Content, ownerOnly, check);
  }
  return FileSaving::SaveSet(files, mayReplace, ownerOnly);
}

}  // namespace Platform
