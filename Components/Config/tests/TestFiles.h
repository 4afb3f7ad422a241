/*
 * Gives each test a scratch directory that lasts as long as its object, and builds, reads and
 * edits text fixtures in it. Text is handled as raw bytes, so CR LF survives a write and a read
 * unchanged. The editing helpers return a changed copy and throw when the text they look for is
 * absent, so a test cannot pass on an unedited fixture.
 */
#pragma once
// A private temporary folder per test and small file helpers.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>

namespace NBRConfigTest {

// Joins lines with the CR LF every written line ends in.
inline std::string Lines(std::initializer_list<std::string> lines) {
  std::string out;
  for (const std::string& line : lines) out.append(line).append("\r\n");
  return out;
}

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "nbrconfig-XXXXXX").string();
    // mkdtemp overwrites the X's in place, so the buffer must be writable and holds the real
    // folder name afterwards.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// A file that cannot be opened reads as an empty string, just like an empty file.
inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// Replaces the first occurrence; the test fails loudly when the text is not there.
inline std::string ReplaceFirst(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  if (at == std::string::npos) throw std::runtime_error("fixture text not found: " + from);
  return text.replace(at, from.size(), to);
}

// Replaces the first occurrence behind `anchor`.
inline std::string ReplaceAfter(const std::string& text, const std::string& anchor, const std::string& from,
                                const std::string& to) {
  const size_t at = text.find(anchor);
  if (at == std::string::npos) throw std::runtime_error("fixture anchor not found: " + anchor);
  // The search starts at the anchor's first character, so a match inside the anchor itself counts
  // too.
  return text.substr(0, at) + ReplaceFirst(text.substr(at), from, to);
}

// Removes the first element of that name with everything it holds.
inline std::string RemoveElement(std::string text, const std::string& name) {
  size_t start = text.find("<" + name);
  // Skips longer names that merely begin with this one: for "Map", "<Maps>" is passed over because
  // 's' follows.
  while (start != std::string::npos && std::string(" />").find(text[start + name.size() + 1]) == std::string::npos)
    start = text.find("<" + name, start + 1);
  if (start == std::string::npos) throw std::runtime_error("fixture element not found: " + name);
  const size_t selfClosing = text.find("/>", start);
  const size_t openEnd = text.find('>', start);
  // Self-closing only if the first '>' belongs to the "/>": in "<A><B/></A>" they are at 2 and 5,
  // so A has content.
  if (selfClosing != std::string::npos && selfClosing + 1 == openEnd) return text.erase(start, openEnd + 1 - start);
  const std::string close = "</" + name + ">";
  const size_t end = text.find(close, start);
  return text.erase(start, end + close.size() - start);
}

inline bool XmllintAccepts(const std::string& path) {
  const std::string command = "xmllint --noout '" + path + "' 2>/dev/null";
  // A missing xmllint also gives a nonzero status and counts as not accepted.
  return std::system(command.c_str()) == 0;
}

}  // namespace NBRConfigTest
