#pragma once
// Drawing parameters as XML, for layer style files and style projects:
//   <params transparency=".." minzoom=".." maxzoom="..">
//     <marker style=".." size=".." color=".." outlinecolor=".." outlinewidth=".." pattern=".."
//             symbol=".." symbolrotate=".."/>
//     <line style width color outlinecolor outlinewidth/>
//     <area color pattern outlinecolor outlinestyle outlinewidth/>
//     <labels value field color fontcolor pattern outlinecolor outlinewidth position alignment
//             width height visible><font name size bold italic underline/></labels>
//     <pixel><zone>$RRGGBB,$RRGGBB</zone>...</pixel>
//   </params>
// Colours are colour numbers; attributes left out keep the value they had.
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <string>

#include "DrawParams.h"

namespace MapKit {

void WriteParams(QXmlStreamWriter& xml, const DrawParams& params);
// Reads the <params> element the reader stands on, up to its end. Symbols are looked up
// with SymbolList, relative to baseDir. Throws Error(BadFormat) for a malformed value.
void ReadParams(QXmlStreamReader& xml, DrawParams& params, const std::string& baseDir);

// A style file: one <style> element holding one <params> element; written atomically.
void WriteParamsFile(const std::string& path, const DrawParams& params);
void ReadParamsFile(const std::string& path, DrawParams& params);

}  // namespace MapKit
