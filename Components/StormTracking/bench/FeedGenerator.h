/*
 * Builds the XML text of four feeds in memory from a record count alone, so equal counts give
 * equal bytes. Each generator opens a root element, appends one record per index and closes the
 * root; fields vary by remainders of the index, which keeps them in a fixed range however large
 * the count is. A count of zero gives a root without records.
 */
#pragma once
// Generated feeds of realistic size and shape for the benchmarks and the fuzz seeds.
#include <cstdio>
#include <string>

namespace NBRSTManagerBench {

// The format must take exactly two doubles. Text beyond 63 characters is cut; the longest use
// here, the latitude and longitude elements of a report, comes to 56.
inline std::string Format(const char* format, double a, double b) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, a, b);
  return buf;
}

// Warnings with twelve vertices each, in hundredths of a degree, west positive.
inline std::string WarningsFeed(int count) {
  std::string out = "<warnings updated=\"5/20/2024 10:15:00 PM GMT\">\n";
  for (int i = 0; i < count; ++i) {
    // Index 1501 gives latitude 3001 and longitude 9000 + 1501 = 10501, which stand for 30.01
    // north and 105.01 west.
    const double lat = 3000 + (i % 1500), lon = 9000 + (i % 2000);
    out += "<warning type=\"" + std::string(i % 3 == 0 ? "TOR" : i % 3 == 1 ? "SVR" : "FFW") + "\" id=\"W" +
           std::to_string(i) + "\" nws=\"OUN\" timeissued=\"202200\" timeexpires=\"202300\" dir=\"225\" speed=\"35\"" +
           " reason=\"Radar indicated rotation.\" counties=\"Cleveland, McClain\"";
    // Latitude grows by 3 with each vertex, so no two of the twelve coincide. For index 0 the
    // first is 3003 and 9000 + 7 + 1 = 9008.
    for (int k = 1; k <= 12; ++k)
      out += " lat" + std::to_string(k) + "=\"" + std::to_string(static_cast<int>(lat + k * 3)) + "\" lon" +
             std::to_string(k) + "=\"" + std::to_string(static_cast<int>(lon + (k % 4) * 7 + k)) + "\"";
    out += "/>\n";
  }
  return out + "</warnings>\n";
}

// Observations of as many stations.
inline std::string ObservationsFeed(int count) {
  std::string out = "<observations lastupdated=\"5/20/2024 10:00:00 PM\">\n";
  for (int i = 0; i < count; ++i) {
    out += "<obs station=\"K" + std::to_string(1000 + i) + "\" state=\"OK\"" +
           Format(" latitude=\"%.2f\" longitude=\"%.2f\"", 25 + (i % 2400) * 0.01, -125 + (i % 5800) * 0.01) +
           " temp=\"72\" dew=\"65\" pres=\"1004.5\" dir=\"180\" speed=\"15\" sky=\"3\" weather=\"95\" vis=\"7\"" +
           " ceil=\"2500\" presc=\"-1.2\" time=\"5/20/2024 9:53:00 PM\"/>\n";
  }
  return out + "</observations>\n";
}

// Storm cells spread over radar stations of twenty cells, every fifth with detections.
inline std::string StormCellsFeed(int count) {
  std::string out = "<stormattributes lastupdated=\"5/20/2024 10:20:00 PM\">\n";
  for (int i = 0; i < count; ++i) {
    // A new station starts at cells 0, 20, 40 and so on, closing the one before it; cell 0 has
    // none to close. Cell 40 opens K102.
    if (i % 20 == 0) {
      if (i) out += "</station>\n";
      out += "<station id=\"K" + std::to_string(100 + i / 20) + "\" update=\"5/20/2024 10:18:00 PM\">\n";
    }
    const double lat = 30 + (i % 1000) * 0.01, lon = -100 + (i % 700) * 0.01;
    // The id repeats after 100 cells, but within a station's twenty it is unique. The start tag
    // stays open here, because the branch below decides between children and an empty element.
    out += "<cell id=\"C" + std::to_string(i % 100) + "\" mph=\"30\" dir=\"225\"" +
           Format(" lat=\"%.2f\" lon=\"%.2f\"", lat, lon) + Format(" lat1=\"%.2f\" lon1=\"%.2f\"", lat + 0.1, lon + 0.1) +
           Format(" lat2=\"%.2f\" lon2=\"%.2f\"", lat + 0.2, lon + 0.2) +
           Format(" lat3=\"%.2f\" lon3=\"%.2f\"", lat + 0.3, lon + 0.3) +
           Format(" lat4=\"%.2f\" lon4=\"%.2f\"", lat + 0.4, lon + 0.4) +
           " dbz=\"60\" posh=\"50\" poh=\"90\" hailsize=\"1.75\" vil=\"55\" celltop=\"42\" cellheight=\"10.5\"";
    if (i % 5 == 0) {
      out += "><MesoCollection><m latitude=\"35.1\" longitude=\"-97.2\" radius=\"2\" feature=\"meso\" base=\"3\" top=\"12\"/>"
             "</MesoCollection><TVSCollection><t feature=\"tvs\" latitude=\"35.1\" longitude=\"-97.2\" depth=\"6\" base=\"1\""
             " top=\"7\" maxshearheight=\"2\" avgdv=\"50\" lldv=\"60\" maxdv=\"70\" maxdvheight=\"2\" maxshear=\"40\"/>"
             "</TVSCollection></cell>\n";
    } else {
      out += "/>\n";
    }
  }
  // The loop closes a station only when the next one opens, so the last is closed here. With no
  // cells none was opened, and a closing tag would break the XML.
  if (count) out += "</station>\n";
  return out + "</stormattributes>\n";
}

// Storm reports, each value a child element as the feed writes them.
inline std::string ReportsFeed(int count) {
  static const char* const kTypes[] = {"Tornado", "Hail", "Wind", "Flood"};
  std::string out = "<reports updated=\"5/20/2024 10:15:00 PM GMT\">\n";
  for (int i = 0; i < count; ++i) {
    // Only hail, at remainder 1, gets a numeric measure; the other three types carry the word UNK.
    out += std::string("<report><type>") + kTypes[i % 4] + "</type><time>" + std::to_string(1200 + i % 1000) +
           "</time><measure>" + (i % 4 == 1 ? "175" : "UNK") + "</measure><location>" + std::to_string(i % 9 + 1) +
           " N Norman</location><county>Cleveland</county><state>OK</state>" +
           Format("<latitude>%.2f</latitude><longitude>%.2f</longitude>", 30 + (i % 1000) * 0.01,
                  -100 + (i % 700) * 0.01) +
           "<comments>Report relayed by storm spotter.</comments></report>\n";
  }
  return out + "</reports>\n";
}

}  // namespace NBRSTManagerBench
