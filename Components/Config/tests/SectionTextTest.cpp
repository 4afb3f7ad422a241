/*
 * Compares the exact text that the application, connection, GPS, APRS, layer and perimeter
 * sections write, without saving or loading a file. Each test builds a section in memory, calls
 * ToXML and compares tags, order, indentation and line ends in full. Fresh objects fix the
 * defaults, and a few set values show number format and escaping. The last test covers the one
 * conversion with rules of its own, in which a block of text becomes a list of station elements.
 */
#include <gtest/gtest.h>

#include "APRSConfig.h"
#include "AppConfig.h"
#include "ConnConfig.h"
#include "GPSConfig.h"
#include "LayerConfig.h"
#include "PerimeterConfig.h"
#include "TestFiles.h"

namespace {

using namespace NBRConfig;

using NBRConfigTest::Lines;

// Sets three members that must leave no trace in the text, which the comparison of the whole
// section proves.
TEST(SectionTextTest, FreshAppConfig) {
  AppConfig a;
  a.Version = "1.0";  // never written: the file always says 2.0
  // The program folder and the user identifier exist in memory only, so a file cannot supply them
  // to whoever loads it.
  a.AppPath = "/somewhere";
  a.UserIdentifier = "someone";
  EXPECT_EQ(a.ToXML(), Lines({"    <appconfig>",
                              "        <version>2.0</version>",
                              "        <localtime>0</localtime>",
                              "        <filterfile></filterfile>",
                              "        <cityfile></cityfile>",
                              "        <clearcacheonexit>False</clearcacheonexit>",
                              "        <splash>False</splash>",
                              "        <uselastcatalog>False</uselastcatalog>",
                              "        <defaultcatalog></defaultcatalog>",
                              "        <mapproject></mapproject>",
                              "        <catalogproject></catalogproject>",
                              "        <maxshapes>0</maxshapes>",
                              "        <consolelogsize>0</consolelogsize>",
                              "        <systemstate>0</systemstate>",
                              "        <form>",
                              "            <windowstate>0</windowstate>",
                              "            <left>0</left>",
                              "            <top>0</top>",
                              "            <width>0</width>",
                              "            <height>0</height>",
                              "        </form>",
                              "    </appconfig>"}));
}

// The UDP port is a number and starts as 0, while the proxy and firewall ports are text and start
// empty. Changing the type of one of them would change the file.
TEST(SectionTextTest, FreshConnConfigAndFileLocations) {
  EXPECT_EQ(ConnConfig().ToXML(), Lines({"    <connconfig>",
                                         "        <udpserverhost></udpserverhost>",
                                         "        <udpserverport>0</udpserverport>",
                                         "        <useproxy>False</useproxy>",
                                         "        <proxyserver></proxyserver>",
                                         "        <proxyport></proxyport>",
                                         "        <proxyusername></proxyusername>",
                                         "        <proxypassword></proxypassword>",
                                         "        <usefirewall>False</usefirewall>",
                                         "        <firewallserver></firewallserver>",
                                         "        <firewallport></firewallport>",
                                         "        <firewallusername></firewallusername>",
                                         "        <firewallpassword></firewallpassword>",
                                         "        <autodisconnect>False</autodisconnect>",
                                         "    </connconfig>"}));
  PerimeterConfig p;
  // The ampersand shows that file paths are escaped like other text; unescaped, it would make the
  // file invalid XML.
  p.Filepath = "/home/a&b/perimeters.xml";
  EXPECT_EQ(p.ToXML(), Lines({"    <perimeterconfig>", "        <filepath>/home/a&amp;b/perimeters.xml</filepath>",
                              "    </perimeterconfig>"}));
  EXPECT_EQ(LayerConfig().ToXML(), Lines({"    <layerconfig>", "        <filepath></filepath>", "    </layerconfig>"}));
}

// Covers number format, sign, enum value and escaping together, in a section with a nested home
// position.
TEST(SectionTextTest, GPSConfigWithHomePosition) {
  GPSConfig g;
  // Checked before the position is set: a zero coordinate is written as a plain 0, without a
  // decimal point or further digits.
  EXPECT_NE(g.ToXML().find("            <latitude>0</latitude>\r\n"), std::string::npos);
  // Both coordinates have exact binary fractions, so the expected digits do not depend on
  // rounding. The negative longitude shows that the sign is written.
  g.HomeLatitude = 35.25;
  g.HomeLongitude = -97.5;
  g.HomeLabel = "<KD0ABC>";
  // The protocol appears as its number, 2 for Tripmate. Renumbering the enum would therefore
  // change the meaning of files already saved.
  g.Protocol = NBRGPS::Tripmate;
  EXPECT_EQ(g.ToXML(), Lines({"    <gpsconfig>",
                              "        <protocol>2</protocol>",
                              "        <commport>0</commport>",
                              "        <baudrate></baudrate>",
                              "        <parity></parity>",
                              "        <databits>0</databits>",
                              "        <stopbits>0</stopbits>",
                              "        <icon>0</icon>",
                              "        <refreshinterval>0</refreshinterval>",
                              "        <showtrail>False</showtrail>",
                              "        <homebase>",
                              "            <icon>0</icon>",
                              "            <latitude>35.25</latitude>",
                              "            <longitude>-97.5</longitude>",
                              "            <label>&lt;KD0ABC&gt;</label>",
                              "        </homebase>",
                              "    </gpsconfig>"}));
}

// The refresh interval is empty here but 0 in the GPS section, because this one is held as text.
// An empty station list still writes both of its tags.
TEST(SectionTextTest, FreshAPRSConfig) {
  EXPECT_EQ(APRSConfig().ToXML(), Lines({"    <aprsconfig>",
                                         "        <protocol>0</protocol>",
                                         "        <commport>0</commport>",
                                         "        <baudrate></baudrate>",
                                         "        <parity></parity>",
                                         "        <databits>0</databits>",
                                         "        <stopbits>0</stopbits>",
                                         "        <icon>0</icon>",
                                         "        <refreshinterval></refreshinterval>",
                                         "        <showicon>False</showicon>",
                                         "        <showlabel>False</showlabel>",
                                         "        <showlastupdated>False</showlastupdated>",
                                         "        <showtrail>False</showtrail>",
                                         "        <beaconinterval>0</beaconinterval>",
                                         "        <callsign></callsign>",
                                         "        <filter action=\"0\">",
                                         "            <range>0</range>",
                                         "            <stationcollection>",
                                         "            </stationcollection>",
                                         "        </filter>",
                                         "    </aprsconfig>"}));
}

// How the station list is written, whatever line ends and blanks a caller hands in.
TEST(SectionTextTest, StationListBecomesOneElementPerNonBlankLine) {
  // A line ends at CR LF, at LF alone or at CR alone, and blank lines give no element. Blanks are
  // removed only at the two ends of the whole list: "  KB0AAA \r\n W5&Co" loses the first two but
  // keeps the one after KB0AAA and the one before W5. Repeated stations are kept.
  struct Case {
    const char* list;
    // Holds the expected elements in order, each followed by a bar, with their text still escaped
    // as in the file.
    std::string stations;
  } cases[] = {
      {"", ""},
      {"  \r\n \r\n  ", ""},
      {"KB0AAA\r\n\r\nW5XYZ", "KB0AAA|W5XYZ|"},
      {"KB0AAA\r\nW5XYZ\r\n", "KB0AAA|W5XYZ|"},
      {"KB0AAA\nW5XYZ\n", "KB0AAA|W5XYZ|"},
      {"KB0AAA\rW5XYZ", "KB0AAA|W5XYZ|"},
      {"  KB0AAA \r\n W5&Co", "KB0AAA | W5&amp;Co|"},
      {"A\r\nA", "A|A|"},
  };
  for (const Case& c : cases) {
    // A new section for each row, so that no station of an earlier list can appear in the next
    // result.
    APRSConfig r;
    r.FilterList = c.list;
    const std::string xml = r.ToXML();
    std::string got;
    // The indentation and the line end belong to the search texts, so a station written at another
    // depth, or not alone on its line, does not match.
    const std::string open = "                <station>", close = "</station>\r\n";
    // Searching again from at + 1 moves past the current match; from at itself, find would return
    // the same station without end.
    for (size_t at = xml.find(open); at != std::string::npos; at = xml.find(open, at + 1)) {
      const size_t start = at + open.size();
      // Takes the text between the tags as it stands, so blanks and escapes remain visible to the
      // comparison.
      got += xml.substr(start, xml.find(close, start) - start) + "|";
    }
    EXPECT_EQ(got, c.stations) << "list: " << c.list;
  }
}

}  // namespace
