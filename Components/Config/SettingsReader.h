#pragma once
// Reading values out of the settings file's elements. Every failure is a run-time error with
// the number callers expect (91 for a missing element or object, 94 for a missing attribute,
// 13 for text that is not a value, 6 for a number that does not fit) and names the element
// it met, so that a log line says where the file is wrong.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <DateTime.h>
#include <Error.h>
#include <Xml.h>

namespace NBRConfig::SettingsReader {

inline constexpr const char* kSource = "NBRConfig";

[[noreturn]] void RaiseObjectNotSet(std::string_view what);

// The first child element of that name; error 91 when there is none (or no parent).
Platform::XmlNode Child(const Platform::XmlNode& parent, std::string_view name);

// The text of the first child element of that name, converted.
std::string Text(const Platform::XmlNode& parent, std::string_view name);
// The text of a user name or password: error 5 when it holds a control character, which
// would reach a server as a command of its own.
std::string Credential(const Platform::XmlNode& parent, std::string_view name);
bool Boolean(const Platform::XmlNode& parent, std::string_view name);
std::int16_t Integer(const Platform::XmlNode& parent, std::string_view name);
std::int32_t Long(const Platform::XmlNode& parent, std::string_view name);
double Double(const Platform::XmlNode& parent, std::string_view name);
Platform::Date Date(const Platform::XmlNode& parent, std::string_view name);

// An attribute, converted; error 94 when it is absent.
bool BooleanAttribute(const Platform::XmlNode& element, std::string_view name);
std::int16_t IntegerAttribute(const Platform::XmlNode& element, std::string_view name);
std::int32_t LongAttribute(const Platform::XmlNode& element, std::string_view name);

// Hands the text of every child element of `list` to `add`, in document order and whatever
// the child's name. A child that is not an element (a comment, text that is not blank) is
// error 13 when it is reached; the items before it have been handed on.
void ForEachItem(const Platform::XmlNode& list, const std::function<void(const std::string&)>& add);
// The same with the element itself.
void ForEachItemElement(const Platform::XmlNode& list, const std::function<void(const Platform::XmlNode&)>& add);

// The object a reader is about to fill; error 91 when a caller set it to nothing.
template <typename T>
T& Need(const std::shared_ptr<T>& object, std::string_view what) {
  if (!object) RaiseObjectNotSet(what);
  return *object;
}

}  // namespace NBRConfig::SettingsReader
