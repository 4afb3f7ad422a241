/*
 * Turns the wire bytes of one position message into a struct of plain numbers in a single pass.
 * Sync word, message number and checksums are copied like the other fields and compared with
 * nothing here, so a decoded struct is no proof of a valid message.
 */
#include "MSG_1000.h"

namespace NBRGPS {

MSG_1000 MSG_1000::Decode(std::span<const std::uint8_t, kSize> bytes) {
  const std::uint8_t* b = bytes.data();
  MSG_1000 m;
  m.Sync = ReadInt16LE(b + 0);
  // Low byte first: the bytes E8 03 give 0x03E8, which is 1000.
  m.MessageID = ReadInt16LE(b + 2);
  m.WordCount = ReadInt16LE(b + 4);
  m.Flags = ReadInt16LE(b + 6);
  m.HChecksum = ReadInt16LE(b + 8);
  // Offset 10 is not a multiple of four, so the struct may hold padding here that the wire lacks;
  // fixed offsets keep the two layouts independent.
  m.SetTime = ReadInt32LE(b + 10);
  m.SeqNum = ReadInt16LE(b + 14);
  m.SatSeqNum = ReadInt16LE(b + 16);
  m.SolValid = ReadInt16LE(b + 18);
  m.SolType = ReadInt16LE(b + 20);
  m.SolMeasure = ReadInt16LE(b + 22);
  m.PolarNav = ReadInt16LE(b + 24);
  m.GPSWeekNum = ReadInt16LE(b + 26);
  m.GPSSeconds = ReadInt32LE(b + 28);
  m.GPSNano = ReadInt32LE(b + 32);
  m.UTCDay = ReadInt16LE(b + 36);
  m.UTCMonth = ReadInt16LE(b + 38);
  m.UTCYear = ReadInt16LE(b + 40);
  m.UTCHours = ReadInt16LE(b + 42);
  m.UTCMinutes = ReadInt16LE(b + 44);
  m.UTCSeconds = ReadInt16LE(b + 46);
  m.UTCNano = ReadInt32LE(b + 48);
  m.Latitude = ReadInt32LE(b + 52);
  m.Longitude = ReadInt32LE(b + 56);
  m.Height = ReadInt32LE(b + 60);
  m.GeoidalSep = ReadInt16LE(b + 64);
  m.Speed = ReadInt32LE(b + 66);
  m.Course = ReadInt16LE(b + 70);
  m.MagVar = ReadInt16LE(b + 72);
  m.Climb = ReadInt16LE(b + 74);
  m.MapDatum = ReadInt16LE(b + 76);
  m.HorzPosErr = ReadInt32LE(b + 78);
  m.VertPosErr = ReadInt32LE(b + 82);
  m.TimeErr = ReadInt32LE(b + 86);
  m.HorzVelErr = ReadInt16LE(b + 90);
  m.ClockBias = ReadInt32LE(b + 92);
  m.CBStdDev = ReadInt32LE(b + 96);
  m.ClockDrift = ReadInt32LE(b + 100);
  m.CDStdDev = ReadInt32LE(b + 104);
  m.Checksum = ReadInt16LE(b + 108);
  return m;
}

}  // namespace NBRGPS
