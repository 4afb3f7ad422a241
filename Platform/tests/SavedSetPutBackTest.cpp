// A member whose old bytes are put back under its empty name is taken, from then on, as
// holding them: the words told of the set never say it holds nothing.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "AtomicFile.h"
#include "FileSaving.h"
#include "KnownFile.h"
#include "SavedSet.h"

namespace fs = std::filesystem;
namespace FileSaving = Platform::FileSaving;

namespace {

std::string BytesOf(const fs::path& name) {
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void Write(const fs::path& name, const std::string& bytes) { std::ofstream(name, std::ios::binary) << bytes; }

class SavedSetPutBackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "nbr-putback-XXXXXX").string();
    ASSERT_TRUE(mkdtemp(pattern.data()));
    dir = pattern;
    Platform::SetFileNoticeSink([](const std::string&) {});
  }
  void TearDown() override {
    Platform::SetFileNoticeSink({});
    fs::remove_all(dir);
  }

  // A member as a killed save left it after its rename: its temporary gone, its old file kept.
  FileSaving::RecordedMember Placed(const std::string& name, const std::string& oldBytes, const std::string& newBytes) {
    FileSaving::RecordedMember member;
    member.chosen = member.file = dir / name;
    member.temporary = dir / FileSaving::NameBeside(name, "Ab12Cd");
    member.kept = dir / FileSaving::NameBeside(name, "kept-Ab12Cd");
    member.fresh = FileSaving::DigestOf(newBytes);
    member.old = FileSaving::DigestOf(oldBytes);
    Write(member.kept, oldBytes);
    Write(member.file, newBytes);
    return member;
  }

  fs::path dir;
};

// Every new file was renamed in, and the name of the member written unchanged is empty, as a
// save where links are refused leaves it for a moment: its kept old file goes back, and the set
// is finished whole.
TEST_F(SavedSetPutBackTest, AnEmptyNameOfAMemberWrittenUnchangedGetsItsBytesBackAndIsNotToldEmpty) {
  const std::vector<FileSaving::RecordedMember> set = {Placed("set.shp", "same", "same"),
                                                       Placed("set.dbf", "old dbf", "new dbf")};
  fs::remove(set[0].file);
  Write(FileSaving::RecordOf(set[0].chosen), FileSaving::RecordText(set));
  Platform::HeldFileNotices notices;
  EXPECT_EQ(Platform::FinishInterruptedSave({set[0].chosen, set[1].chosen}), Platform::InterruptedSave::Finished);
  EXPECT_EQ(BytesOf(set[0].file), "same");
  EXPECT_EQ(BytesOf(set[1].file), "new dbf");
  std::vector<fs::path> left;
  for (const auto& entry : fs::directory_iterator(dir)) left.push_back(entry.path().filename());
  EXPECT_EQ(left.size(), 2u) << "a kept file or the record is left";
  ASSERT_EQ(notices.Texts().size(), 1u);
  EXPECT_EQ(notices.Text().find("nothing"), std::string::npos) << notices.Text();
}

}  // namespace
