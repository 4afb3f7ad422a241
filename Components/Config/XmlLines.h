#pragma once
// Composes the settings file one tag or value per line, every line ended by CR LF, as the
// sections of app.config are written. Text values are escaped for XML character data, and
// characters that XML cannot carry at all are dropped so that a stray control character
// never makes the whole file unreadable.
#include <initializer_list>
#include <string>
#include <utility>
#include <string_view>

namespace NBRConfig {

// The text with every character XML 1.0 cannot hold removed: C0 controls other than tab,
// CR and LF, U+FFFE, U+FFFF, surrogates and bytes that are not UTF-8.
std::string DropNonXmlCharacters(std::string_view text);
// The same, then escaped as character data.
std::string EscapeXmlText(std::string_view text);

class XmlLines {
 public:
  // "<name>"
  XmlLines& Open(int indent, std::string_view name);
  // "<name attribute="value">"
  XmlLines& Open(int indent, std::string_view name, std::string_view attribute, std::string_view value);
  // "<name a="1" b="2" />", an element without content.
  XmlLines& Empty(int indent, std::string_view name,
                  std::initializer_list<std::pair<std::string_view, std::string_view>> attributes);
  // "</name>"
  XmlLines& Close(int indent, std::string_view name);
  // "<name>text</name>", the text escaped.
  XmlLines& Value(int indent, std::string_view name, std::string_view text);
  // Lines composed elsewhere, already ended by CR LF.
  XmlLines& Append(std::string_view lines);

  std::string Text() const { return text_; }

 private:
  void Indent(int spaces);
  std::string text_;
};

}  // namespace NBRConfig
