/*
 * Finds a named child element or attribute, takes its text and passes it to a Platform conversion.
 * Element readers go through Text and Child, attribute readers through RequiredAttribute, and the
 * converting ones then run inside Converted, which adds the place and the text to a conversion
 * error. No reader falls back to a default: a missing value is an error, and the caller decides
 * what to do with it.
 */
#include "SettingsReader.h"

#include <Convert.h>
#include <Text.h>

namespace NBRConfig::SettingsReader {

namespace {

// Gives the place of a value as parent/name, such as warnings/url. A null parent gives (none)/url,
// so the place can be named even when the parent is what is missing.
std::string Where(const Platform::XmlNode& parent, std::string_view name) {
  std::string where = parent ? parent.Name() : std::string("(none)");
  return where.append("/").append(name);
}

// The refused text as the user finds it in the file, shortened, its control characters shown
// as "?": a line of a notice.
std::string Shown(std::string_view text) {
  // The limit counts bytes: a text of 40 is shown whole, one of 41 as its first 40 with three dots
  // before the closing quote.
  constexpr std::size_t kLongest = 40;
  std::string shown;
  // The cast matters where char is signed: without it, bytes from 0x80 up would be negative,
  // compare as less than 0x20 and be shown as question marks.
  for (const char c : text.substr(0, kLongest)) shown += static_cast<unsigned char>(c) < 0x20 ? '?' : c;
  return "\"" + shown + (text.size() > kLongest ? "...\"" : "\"");
}

// Runs a conversion of `text` and puts the element's place and the text behind the error's
// description.
template <typename Convert>
auto Converted(const Platform::XmlNode& parent, std::string_view name, std::string_view text, Convert convert) {
  // Only Platform::Error is caught; other exceptions pass through unchanged.
  try {
    return convert();
  } catch (const Platform::Error& e) {
    // The number is kept, so callers can still tell error 13 from error 6. For the text abc in the
    // blinkrate of tornado, the description gains (tornado/blinkrate holds "abc").
    throw Platform::Error(e.Number(), kSource, e.Description() + " (" + Where(parent, name) + " holds " + Shown(text) + ")");
  }
}

// Keeps two failures apart: a null element is error 91, an attribute that is absent from an
// existing element is error 94.
std::string RequiredAttribute(const Platform::XmlNode& element, std::string_view name) {
  if (!element) RaiseObjectNotSet(std::string(name) + " attribute");
  auto value = element.Attribute(name);
  if (!value)
    Platform::Raise(Platform::InvalidUseOfNull, kSource,
                    "Invalid use of Null (attribute " + Where(element, name) + " is missing)");
  return *value;
}

}  // namespace

// Raises error 91 for Child and, through the header, for Need. It does not return, so both can go
// on to use the object after their check.
void RaiseObjectNotSet(std::string_view what) {
  Platform::Raise(Platform::ObjectNotSet, kSource,
                  "Object variable or With block variable not set (" + std::string(what) + ")");
}

// A null parent counts as a missing child, so the element returned is never null and callers need
// no check.
Platform::XmlNode Child(const Platform::XmlNode& parent, std::string_view name) {
  Platform::XmlNode child = parent ? parent.FirstChild(name) : Platform::XmlNode();
  if (!child) RaiseObjectNotSet("element " + Where(parent, name) + " is missing");
  return child;
}

std::string Text(const Platform::XmlNode& parent, std::string_view name) { return Child(parent, name).Text(); }

std::string Credential(const Platform::XmlNode& parent, std::string_view name) {
  std::string text = Text(parent, name);
  // The message names the element but leaves out its text, unlike Converted, so the credential
  // does not show up in an error.
  if (Platform::HasControlCharacter(text))
    Platform::Raise(Platform::InvalidArgument, "NBRConfig",
                    "Invalid procedure call or argument: the element \"" + std::string(name) + "\" holds a control character");
  return text;
}

// The text is fetched outside Converted because a missing element already raises an error that
// names its place; inside, the place would be added twice. The element readers below follow the
// same pattern.
bool Boolean(const Platform::XmlNode& parent, std::string_view name) {
  const std::string text = Text(parent, name);
  return Converted(parent, name, text, [&] { return Platform::ToBoolean(text); });
}

// The result has 16 bits, so 40000 raises error 6 here, while Long accepts it.
std::int16_t Integer(const Platform::XmlNode& parent, std::string_view name) {
  const std::string text = Text(parent, name);
  return Converted(parent, name, text, [&] { return Platform::ToInteger(text); });
}

std::int32_t Long(const Platform::XmlNode& parent, std::string_view name) {
  const std::string text = Text(parent, name);
  return Converted(parent, name, text, [&] { return Platform::ToLong(text); });
}

double Double(const Platform::XmlNode& parent, std::string_view name) {
  const std::string text = Text(parent, name);
  return Converted(parent, name, text, [&] { return Platform::ToDouble(text); });
}

Platform::Date Date(const Platform::XmlNode& parent, std::string_view name) {
  const std::string text = Text(parent, name);
  return Converted(parent, name, text, [&] { return Platform::ToDate(text); });
}

// RequiredAttribute also runs outside Converted, so a missing attribute goes out with its own
// error 94 message.
bool BooleanAttribute(const Platform::XmlNode& element, std::string_view name) {
  const std::string text = RequiredAttribute(element, name);
  return Converted(element, name, text, [&] { return Platform::ToBoolean(text); });
}

std::int16_t IntegerAttribute(const Platform::XmlNode& element, std::string_view name) {
  const std::string text = RequiredAttribute(element, name);
  return Converted(element, name, text, [&] { return Platform::ToInteger(text); });
}

std::int32_t LongAttribute(const Platform::XmlNode& element, std::string_view name) {
  const std::string text = RequiredAttribute(element, name);
  return Converted(element, name, text, [&] { return Platform::ToLong(text); });
}

// There is no null check on the list, so pass one obtained from Child, as the section readers do.
// An exception from the callback ends the walk, and the items already handed over stay with the
// caller.
void ForEachItemElement(const Platform::XmlNode& list, const std::function<void(const Platform::XmlNode&)>& add) {
  for (const Platform::XmlNode& node : list.ChildNodes()) {
    if (node.IsElement()) {
      add(node);
      continue;
    }
    // Blank text between elements carries no meaning; anything else is no list item.
    if (node.Kind() == Platform::XmlNodeKind::Text && Platform::Trim(node.Text()).empty()) continue;
    Platform::Raise(Platform::TypeMismatch, kSource,
                    "Type mismatch (" + list.Name() + " holds " + node.Name() + ", not an element)");
  }
}

// Goes through the element version, so both follow the same rules for blank text and foreign
// nodes.
void ForEachItem(const Platform::XmlNode& list, const std::function<void(const std::string&)>& add) {
  ForEachItemElement(list, [&](const Platform::XmlNode& item) { add(item.Text()); });
}

}  // namespace NBRConfig::SettingsReader
