#pragma once
// The perimeter file's XML form: one <perimeter> element per perimeter, written as text and
// read back from a parsed element.
#include <memory>
#include <string>

#include "Perimeter.h"
#include "Xml.h"

namespace NBRSAP::PerimeterFile {

// Appends the <perimeter> element of one perimeter, one element per CR LF line.
void Write(const Perimeter& perimeter, std::string& out);

// Reads one <perimeter> element; raises on a missing element or attribute, on a text that
// does not convert and on a centre off the globe or a negative range, naming the perimeter,
// the element and its text in the description. A longitude from 180 to 360 east is taken as
// the same longitude from -180 to 0.
std::shared_ptr<Perimeter> Read(const Platform::XmlNode& element);

// The child element `name`, or error 91 naming it.
Platform::XmlNode Child(const Platform::XmlNode& parent, const char* name);
// A switch from an element's text.
bool ReadSwitch(const Platform::XmlNode& element, const std::string& where);

}  // namespace NBRSAP::PerimeterFile
