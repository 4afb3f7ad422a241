// The moves of a set's files: the save's own steps, and the settle of a set whose save
// stopped part way. Each member is looked at once, the set tallied in the few facts the rule
// asks, and the first row of the rule's table that fits gives the action.
#include "SavedSet.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <set>

#include "Error.h"
#include "FreeName.h"
#include "SaveSteps.h"
#include "SavedSetRecord.h"

namespace Platform::FileSaving {

namespace {
void RemoveName(const std::filesystem::path& name, const std::filesystem::path& about) {
  AtSaveStep(SaveStep::Remove, name);
  if (unlink(name.c_str()) != 0 && errno != ENOENT)
    FailWithErrno(about, "cannot remove '" + name.string() + "' saving", errno);
}

void RenameTo(const std::filesystem::path& from, const std::filesystem::path& to, const std::filesystem::path& about,
              const std::string& what) {
  AtSaveStep(SaveStep::Rename, to);
  if (rename(from.c_str(), to.c_str()) != 0) FailWithErrno(about, what, errno);
}

// A rename onto a name only while nothing is there: false when something is.
bool RenameOntoNothing(const std::filesystem::path& from, const std::filesystem::path& to,
                       const std::filesystem::path& about, const std::string& what) {
  AtSaveStep(SaveStep::Rename, to);
  return PutOntoFreeName(from, to, about, what);
}

void KeepOld(const RecordedMember& member) {
  AtSaveStep(SaveStep::Link, member.file);
  const int err = LinksRefused() ? EPERM : link(member.file.c_str(), member.kept.c_str()) == 0 ? 0 : errno;
  if (err == 0 || err == EEXIST) return;  // EEXIST: kept by an earlier attempt
  if (!RefusesLinks(err)) FailWithErrno(member.chosen, "cannot keep the file replaced by", err);
  RenameTo(member.file, member.kept, member.chosen, "cannot keep the file replaced by");
}

// What a member's name holds now, by its bytes.
enum class AtName {
  Nothing,
  Old,    // what it held before the save
  New,    // what the save wrote
  Same,   // both: the save wrote it unchanged
  Third,  // neither, where the save would have put one: another program's save since
  Found,  // something not a file where the save found no old file: what it found there
};

// A member as the read finds it, each of its files looked at once. The actions below keep
// it up to date as they move files, so that nothing is read twice.
struct Seen {
  AtName name = AtName::Nothing;
  bool temporary = false;  // its temporary holds the new bytes
  bool kept = false;       // its kept name holds the old bytes
  bool keptNew = false, keptOld = false;  // the names a read keeps them under hold them
  bool HoldsOld() const { return name == AtName::Old || name == AtName::Same; }
};

AtName NameNow(const RecordedMember& member) {
  struct stat st {};
  if (lstat(member.file.c_str(), &st) != 0) return AtName::Nothing;
  const std::optional<Digest> digest =
      S_ISREG(st.st_mode) ? DigestOfFile(member.file, std::max(member.fresh.size, member.old ? member.old->size : 0))
                          : std::nullopt;
  const bool isNew = digest == member.fresh, isOld = member.old && digest == *member.old;
  if (isNew && isOld) return AtName::Same;
  if (isNew) return AtName::New;
  if (isOld) return AtName::Old;
  return S_ISREG(st.st_mode) || member.old ? AtName::Third : AtName::Found;
}

Seen Look(const RecordedMember& member, const std::filesystem::path& keptNew, const std::filesystem::path& keptOld) {
  Seen seen;
  seen.name = NameNow(member);
  seen.temporary = Holds(member.temporary, member.fresh);
  seen.kept = member.old && Holds(member.kept, *member.old);
  seen.keptNew = !keptNew.empty() && Holds(keptNew, member.fresh);
  seen.keptOld = !keptOld.empty() && member.old && Holds(keptOld, *member.old);
  return seen;
}

// A member the save wrote with the bytes it held: its old bytes are also in its temporary.
bool Unchanged(const RecordedMember& member) { return member.old && *member.old == member.fresh; }

bool OldOnHand(const RecordedMember& member, const Seen& seen) {
  return seen.kept || (Unchanged(member) && seen.temporary);
}

// The member's old bytes put back under its name, never over anything there: from its kept
// file, else from its temporary (a member written unchanged).
void PutBack(const RecordedMember& member, Seen& seen) {
  if (!seen.kept) ClearMark(member.temporary);
  if (!RenameOntoNothing(seen.kept ? member.kept : member.temporary, member.file, member.chosen,
                         "cannot put back the file replaced by"))
    FailWithErrno(member.chosen, "cannot put back the file replaced by", EEXIST);
  (seen.kept ? seen.kept : seen.temporary) = false;
  seen.name = Unchanged(member) ? AtName::Same : AtName::Old;
}

// An empty name whose old bytes are on hand gets them back: where links are refused the save
// itself leaves the name empty for a moment, and cannot be told from a deletion.
void Restore(const RecordedMember& member, Seen& seen) {
  if (member.old && seen.name == AtName::Nothing && OldOnHand(member, seen)) PutBack(member, seen);
}

std::string Opening(const std::filesystem::path& first) {
  return "An interrupted save of '" + first.string() + "' and the files saved with it ";
}

// The set as the read finds it, member by member, in the few facts the rule asks.
struct Tally {
  bool pending = false;       // a new file is still in its temporary: not every one was put in place
  bool allOld = true;         // every member holds what it held before
  std::vector<std::filesystem::path> since;  // hold another program's file
  bool sinceChanged = false;  // one of them a member the save changed (the versions disagree there)
  std::vector<std::filesystem::path> lost;   // their old bytes are nowhere
  std::vector<std::filesystem::path> back;   // changed, and holding their old file again
  std::vector<std::filesystem::path> gone;   // hold nothing
  std::vector<std::filesystem::path> emptied;  // hold nothing while their kept old file is there
  bool newTwice = false;      // a name holds new bytes the save never put there (its temporary still does)
  bool MayPutBackAround() const { return !sinceChanged && lost.empty() && !newTwice; }
};

Tally TallyOf(const std::vector<RecordedMember>& set, const std::vector<Seen>& seen) {
  Tally tally;
  for (std::size_t i = 0; i < set.size(); ++i) {
    const RecordedMember& member = set[i];
    const Seen& s = seen[i];
    tally.pending = tally.pending || s.temporary;
    if (member.old ? !s.HoldsOld() : s.name == AtName::New || s.name == AtName::Third) tally.allOld = false;
    if (s.name == AtName::Third) {
      tally.since.push_back(member.chosen);
      tally.sinceChanged = tally.sinceChanged || !Unchanged(member);
    } else if (member.old && !s.HoldsOld() && !OldOnHand(member, s)) {
      tally.lost.push_back(member.chosen);
    }
    if (s.name == AtName::Old) tally.back.push_back(member.chosen);
    if (s.name == AtName::Nothing) tally.gone.push_back(member.chosen);
    if (s.name == AtName::Nothing && s.kept) tally.emptied.push_back(member.chosen);
    tally.newTwice = tally.newTwice || (s.name == AtName::New && s.temporary);
  }
  return tally;
}

// What the read does with the set.
enum class Outcome {
  Finish,         // the new set stays, the kept old files go
  Undo,           // the old files go back, the new ones go
  Undone,         // every old file is back already: what is left of the save goes
  PutBackAround,  // the old set goes back around what another program saved; the save's kept beside
  Keep,           // every file stays as it is; the save's kept beside
};
enum class Why { None, Since, Back, Emptied };

// The rule, whole: the first row that fits the set as it is found. A row asks whether a new
// file is still in its temporary, whether some member holds another program's file or has
// lost its old bytes, whether one the save changed holds its old file again, and whether the
// old set may go back around what is there.
enum class Need { No, Yes, Any };
struct Row {
  Need resumedKeeping, resumedPuttingBack, pending, allOldNoneSince, sinceOrLost, back, mayPutBack, emptied;
  Outcome outcome;
  Why why;
};
constexpr Need N = Need::No, Y = Need::Yes, A = Need::Any;
constexpr Row kRule[] = {
    // keeping  putting  pending  all old  since     back  may put   emptied
    //  (a read killed part way)           or lost         back
    {Y, A, A, A, A, A, A, A, Outcome::Keep, Why::None},
    {N, Y, A, A, A, A, A, A, Outcome::PutBackAround, Why::None},
    // Every new file was put in place.
    {N, N, N, Y, A, A, A, A, Outcome::Undone, Why::None},
    {N, N, N, A, A, Y, Y, A, Outcome::PutBackAround, Why::None},
    {N, N, N, A, A, Y, N, A, Outcome::Keep, Why::Back},
    {N, N, N, A, A, N, A, Y, Outcome::Keep, Why::Emptied},
    {N, N, N, A, A, N, A, N, Outcome::Finish, Why::None},
    // Not every new file was put in place.
    {N, N, Y, A, N, A, A, A, Outcome::Undo, Why::None},
    {N, N, Y, A, Y, A, Y, A, Outcome::PutBackAround, Why::None},
    {N, N, Y, A, Y, A, N, A, Outcome::Keep, Why::Since},
};

const Row* Choose(Mode mode, const Tally& tally) {
  const auto fits = [](Need need, bool value) { return need == Need::Any || (need == Need::Yes) == value; };
  for (const Row& row : kRule)
    if (fits(row.resumedKeeping, mode == Mode::Keeping) && fits(row.resumedPuttingBack, mode == Mode::PuttingBack) &&
        fits(row.pending, tally.pending) && fits(row.allOldNoneSince, tally.allOld && tally.since.empty()) &&
        fits(row.sinceOrLost, !tally.since.empty() || !tally.lost.empty()) && fits(row.back, !tally.back.empty()) &&
        fits(row.mayPutBack, tally.MayPutBackAround()) && fits(row.emptied, !tally.emptied.empty()))
      return &row;
  return nullptr;
}

std::string WhyKept(Why why, const Tally& tally) {
  const auto holds = [](const std::vector<std::filesystem::path>& names) {
    return Quoted(names) + (names.size() == 1 ? " holds" : " hold");
  };
  switch (why) {
    case Why::None: return {};
    case Why::Since: {
      std::string text;
      if (!tally.since.empty()) text = holds(tally.since) + " what another program has saved since";
      if (!tally.lost.empty())
        text += (text.empty() ? "" : ", and ") + std::string("what ") + Quoted(tally.lost) +
                " held before it is no longer there";
      return text;
    }
    case Why::Back:
      return holds(tally.back) + " again what " + (tally.back.size() == 1 ? "it" : "they") + " held before it" +
             (tally.since.empty() ? "" : ", and another program has saved " + Quoted(tally.since) + " since");
    case Why::Emptied: return Quoted({tally.emptied.front()}) + " holds nothing now";
  }
  return {};
}

// A name for a file kept beside `file`: "<file><what>", or with a number where that is taken.
std::filesystem::path FreeName(const std::filesystem::path& file, const std::string& what,
                               const std::vector<std::filesystem::path>& taken) {
  for (unsigned n = 0;; ++n) {
    std::filesystem::path name = KeptNameBeside(file, what, n);
    struct stat st {};
    if (lstat(name.c_str(), &st) != 0 && errno == ENOENT && std::find(taken.begin(), taken.end(), name) == taken.end())
      return name;
  }
}

// Moves `from` to the kept name `to`, never over anything there.
void KeepAs(const std::filesystem::path& from, const std::filesystem::path& to, const RecordedMember& member,
            const std::string& what) {
  if (!RenameOntoNothing(from, to, member.chosen, "cannot keep the " + what + " of"))
    FailWithErrno(member.chosen, "cannot keep the " + what + " as '" + to.string() + "' of", EEXIST);
}

// Chooses the names the files of the members `keepNew` and `keepOld` pick are kept under and
// writes them into the record, once, before any file is moved: a read that goes on after a
// killed one keeps them under the same names. Gives the record's temporary, to be held (and
// so locked) until the set is settled.
std::unique_ptr<Member> NameWhatIsKept(Record& record, Mode mode, const std::function<bool(std::size_t)>& keepNew,
                                       const std::function<bool(std::size_t)>& keepOld,
                                       const std::filesystem::path& recordName, const std::filesystem::path& first) {
  if (record.mode == mode) return nullptr;
  std::vector<std::filesystem::path> taken;
  record.keptNew.assign(record.set.size(), {});
  record.keptOld.assign(record.set.size(), {});
  for (std::size_t i = 0; i < record.set.size(); ++i) {
    const std::filesystem::path& file = record.set[i].file;
    if (keepNew(i)) taken.push_back(record.keptNew[i] = FreeName(file, ".unsaved", taken));
    if (keepOld(i)) taken.push_back(record.keptOld[i] = FreeName(file, ".old", taken));
  }
  record.mode = mode;
  auto rewritten = std::make_unique<Member>();
  rewritten->chosen = rewritten->file = recordName;
  Prepare(*rewritten, TextOf(record), true, kLoneTemporary);
  RenameTo(rewritten->temporary.name, recordName, first, "cannot keep the record of a save of");
  rewritten->temporary.name.clear();
  return rewritten;
}

// The stopped save's new file of a member that is still in its temporary, kept.
void KeepTemporary(const RecordedMember& member, const std::filesystem::path& keptNew, Seen& seen) {
  if (keptNew.empty() || !seen.temporary) return;
  ClearMark(member.temporary);
  KeepAs(member.temporary, keptNew, member, "new file");
  seen.temporary = false;
  seen.keptNew = true;
}

void KeepOldAside(const RecordedMember& member, const std::filesystem::path& keptOld, Seen& seen) {
  if (keptOld.empty() || !seen.kept) return;
  KeepAs(member.kept, keptOld, member, "old file");
  seen.kept = false;
  seen.keptOld = true;
}

void RemoveKeptOld(const RecordedMember& member, Seen& seen) {
  if (!seen.kept) return;
  RemoveName(member.kept, member.chosen);
  seen.kept = false;
}

// The words for what is kept beside the set. What the save wrote is offered as a whole set
// only where every member's new bytes are on disk (beside it, or in place); else the words say
// which part is kept, and that the rest is gone: part of a set put back pairs, say, one
// location's record with another's point.
std::string KeptWords(const Record& record, const std::vector<Seen>& seen, const std::string& heldBefore) {
  std::vector<std::filesystem::path> keptNew, keptOld, wrote, goneFor;
  for (std::size_t i = 0; i < record.set.size(); ++i) {
    const RecordedMember& member = record.set[i];
    const Seen& s = seen[i];
    if (s.keptNew) keptNew.push_back(record.keptNew[i]);
    if (s.keptOld) keptOld.push_back(record.keptOld[i]);
    const std::filesystem::path where = s.keptNew                                         ? record.keptNew[i]
                                        : s.name == AtName::New || s.name == AtName::Same ? member.chosen
                                        : Unchanged(member) && s.keptOld                  ? record.keptOld[i]
                                                                                          : std::filesystem::path();
    if (where.empty()) goneFor.push_back(member.chosen);
    if (!where.empty() && std::find(wrote.begin(), wrote.end(), where) == wrote.end()) wrote.push_back(where);
  }
  std::string words;
  if (!keptNew.empty())
    words += goneFor.empty() ? "; what the interrupted save wrote is kept in " + Quoted(wrote)
                             : "; part of what the interrupted save wrote is kept in " + Quoted(wrote) +
                                   ", but what it wrote for " + Quoted(goneFor) + " is gone: it is not a whole set";
  if (!keptOld.empty()) words += "; what " + heldBefore + " held before it is kept in " + Quoted(keptOld);
  return words;
}

// Every new file was put in place: the save is done, only its kept old files go. A member
// another program has saved since keeps that program's file.
Settled Finish(const Record& record, std::vector<Seen>& seen, const Tally& tally, const std::filesystem::path& recordName,
               const std::filesystem::path& first) {
  for (std::size_t i = 0; i < record.set.size(); ++i) RemoveKeptOld(record.set[i], seen[i]);
  FlushFolders(record.set, recordName);
  std::string words = Opening(first) + "was finished: they hold what was saved";
  if (!tally.since.empty()) words += ", but for " + Quoted(tally.since) + ", which another program has saved since";
  if (!tally.gone.empty())
    words += std::string(tally.since.empty() ? ", but for " : ", and ") + Quoted(tally.gone) + ", which " +
             (tally.gone.size() == 1 ? "holds" : "hold") + " nothing now";
  return {InterruptedSave::Finished, words + "."};
}

// Every old file is in place again (a read killed as it put the old set back): what is left
// of the save goes.
Settled Undone(const Record& record, std::vector<Seen>& seen, const std::filesystem::path& recordName,
               const std::filesystem::path& first) {
  for (std::size_t i = 0; i < record.set.size(); ++i) RemoveKeptOld(record.set[i], seen[i]);
  FlushFolders(record.set, recordName);
  return {InterruptedSave::Undone, Opening(first) + "was undone: they hold what they held before it."};
}

// Not every new file was put in place, and every old one is still there: the old set goes
// back. The old files are put back before any temporary goes, so that a read killed part
// way still finds a save not done, and undoes it.
Settled Undo(const Record& record, std::vector<Seen>& seen, const std::filesystem::path& recordName,
             const std::filesystem::path& first) {
  const std::vector<RecordedMember>& set = record.set;
  for (std::size_t i = set.size(); i-- > 0;) {
    const RecordedMember& member = set[i];
    if (member.old && !seen[i].HoldsOld() && seen[i].kept) {
      RenameTo(member.kept, member.file, member.chosen, "cannot put back the file replaced by");
      seen[i].kept = false;
      seen[i].name = AtName::Old;
    } else if (!member.old && seen[i].name == AtName::New) {
      RemoveName(member.file, member.chosen);
      seen[i].name = AtName::Nothing;
    }
  }
  // Last, so that a read killed before it still finds a temporary and undoes the rest.
  for (std::size_t i = 0; i < set.size(); ++i) Restore(set[i], seen[i]);
  for (std::size_t i = 0; i < set.size(); ++i)
    if (seen[i].temporary) RemoveName(set[i].temporary, set[i].chosen);
  return Undone(record, seen, recordName, first);
}

// Every file stays as it is, and the stopped save's new files and the old files no name
// holds any more are kept beside their members.
Settled Keep(Record record, std::vector<Seen>& seen, const std::string& why, const std::filesystem::path& recordName,
             const std::filesystem::path& first) {
  const std::vector<RecordedMember>& set = record.set;
  const auto rewritten = NameWhatIsKept(
      record, Mode::Keeping, [&](std::size_t i) { return seen[i].temporary; },
      [&](std::size_t i) { return seen[i].kept && !seen[i].HoldsOld(); }, recordName, first);
  for (std::size_t i = 0; i < set.size(); ++i) {
    KeepTemporary(set[i], record.keptNew[i], seen[i]);
    if (seen[i].HoldsOld()) RemoveKeptOld(set[i], seen[i]);
    else KeepOldAside(set[i], record.keptOld[i], seen[i]);
  }
  FlushFolders(set, recordName);
  return {InterruptedSave::Kept, Opening(first) + "was neither finished nor put back" + (why.empty() ? "" : ", as " + why) +
                                     ": the files are left as they are" + KeptWords(record, seen, "they") + "."};
}

// Another program has saved since only members the stopped save left as they were, and every
// other member's old file is still there; or every new file was put in place and another
// program has put an old file back. Those others go back to what they held, the third
// versions stay, and the stopped save's new files, and the old files of the members another
// program saved, are kept beside them, so that the set is one whole version and every other
// is whole beside it. A new file already renamed in is taken aside before its old file goes
// back over its name.
Settled PutBackAround(Record record, std::vector<Seen>& seen, const std::filesystem::path& recordName,
                      const std::filesystem::path& first) {
  const std::vector<RecordedMember>& set = record.set;
  const auto rewritten = NameWhatIsKept(
      record, Mode::PuttingBack,
      [&](std::size_t i) {
        const Seen& s = seen[i];
        const bool restored = s.name == AtName::Nothing && !s.kept && OldOnHand(set[i], s);
        return !restored && (s.temporary || s.name == AtName::New);
      },
      [&](std::size_t i) { return seen[i].name == AtName::Third && seen[i].kept; }, recordName, first);
  std::vector<std::filesystem::path> since;
  for (std::size_t i = 0; i < set.size(); ++i) {
    const RecordedMember& member = set[i];
    Seen& s = seen[i];
    KeepTemporary(member, record.keptNew[i], s);
    if (s.name == AtName::Third) {
      since.push_back(member.chosen);
      KeepOldAside(member, record.keptOld[i], s);
      continue;
    }
    if (s.name == AtName::New && !record.keptNew[i].empty()) {
      KeepAs(member.file, record.keptNew[i], member, "new file");
      s.name = AtName::Nothing;
      s.keptNew = true;
    }
    if (!member.old) continue;
    if (record.keptNew[i].empty()) Restore(member, s);
    if (!s.HoldsOld() && s.kept) PutBack(member, s);
    if (s.HoldsOld()) RemoveKeptOld(member, s);
  }
  FlushFolders(set, recordName);
  const bool one = since.size() == 1;
  // No third version: another program put an old file back after every new one was in place.
  std::string words = since.empty() ? Opening(first) + "was put back, as another program has put back what one of "
                                                       "them held before it: they hold what they held before it"
                                    : Opening(first) + "was put back around " + Quoted(since) +
                                          ", which another program has saved since: " + (one ? "it is" : "they are") +
                                          " left as that program saved " + (one ? "it" : "them") +
                                          ", and the other files hold what they held before the interrupted save";
  return {InterruptedSave::Kept, words + KeptWords(record, seen, Quoted(since)) + "."};
}

// Each member looked at once, then the outcome the rule's table gives for the set.
Settled Act(const Record& record, const std::filesystem::path& recordName, const std::filesystem::path& first) {
  const std::vector<RecordedMember>& set = record.set;
  std::vector<Seen> seen;
  for (std::size_t i = 0; i < set.size(); ++i)
    seen.push_back(Look(set[i], record.keptNew[i], record.keptOld[i]));
  // Where every new file was put in place, what the save wrote unchanged is what was saved as
  // much as what was there before: an empty name of such a member gets its bytes back first.
  if (record.mode == Mode::Saving && std::none_of(seen.begin(), seen.end(), [](const Seen& s) { return s.temporary; }))
    for (std::size_t i = 0; i < set.size(); ++i)
      if (Unchanged(set[i])) Restore(set[i], seen[i]);
  const Tally tally = TallyOf(set, seen);
  const Row* const fits = Choose(record.mode, tally);
  // The rows cover every set; one they did not would be left as it is, record and all.
  if (!fits) Raise(75, "WriteFileAtomically", "Path/File access error: an interrupted save of '" + first.string() +
                                                  "' left its files as no rule knows: they are left as they are");
  const Row& row = *fits;
  switch (row.outcome) {
    case Outcome::Finish: return Finish(record, seen, tally, recordName, first);
    case Outcome::Undo: return Undo(record, seen, recordName, first);
    case Outcome::Undone: return Undone(record, seen, recordName, first);
    case Outcome::PutBackAround: return PutBackAround(record, seen, recordName, first);
    case Outcome::Keep: return Keep(record, seen, WhyKept(row.why, tally), recordName, first);
  }
  return Keep(record, seen, {}, recordName, first);
}

}  // namespace

Settled SettleRecord(const Record& record, const std::filesystem::path& recordName, const std::filesystem::path& first,
                     const std::function<void(const Settled&)>& tell) {
  const Settled settled = Act(record, recordName, first);
  if (tell) tell(settled);
  RemoveRecord(recordName, first);
  return settled;
}

bool PlaceRecord(Temporary& record, const std::filesystem::path& name, const std::filesystem::path& about) {
  // Renamed, the record keeps its temporary's descriptor and so its lock: no other save acts on it.
  if (!RenameOntoNothing(record.name, name, about, "cannot keep the record of a save of")) return false;
  record.name.clear();
  return true;
}

void RemoveRecord(const std::filesystem::path& record, const std::filesystem::path& about) {
  RemoveName(record, about);
  FlushFolder(FolderOf(record), about);
}

void PlaceMember(const RecordedMember& member) {
  if (member.old) KeepOld(member);
  ClearMark(member.temporary);
  RenameTo(member.temporary, member.file, member.chosen, "cannot replace");
}

void RemoveKept(const RecordedMember& member) { RemoveName(member.kept, member.chosen); }

void FlushFolders(const std::vector<RecordedMember>& set, const std::filesystem::path& record) {
  std::set<std::filesystem::path> folders = {FolderOf(record)};
  for (const RecordedMember& member : set) folders.insert(FolderOf(member.file));
  for (const std::filesystem::path& folder : folders) FlushFolder(folder, set.front().chosen);
}

Settled Settle(const std::vector<RecordedMember>& set, const std::filesystem::path& record,
               const std::filesystem::path& first, const std::function<void(const Settled&)>& tell) {
  return SettleRecord(WholeRecord(set), record, first, tell);
}

}  // namespace Platform::FileSaving
