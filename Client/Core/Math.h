#pragma once
// Sunrise and sunset for a place on the current day in local time, with the angle functions
// the sun computation uses. Degrees everywhere, north and east positive.
#include <optional>
#include <string>

#include "DateTime.h"

namespace NBRClient::Math {

// The value of pi that every geographic computation of the client uses.
inline constexpr double kPi = 3.14159265358979;

double DegToRad(double x);
double RadToDeg(double x);

// Into (0, 360]: 0 and 360 both give 360.
double FixAngle(double x);
double SafeSqrt(double x);
double SinD(double x);
double CosD(double x);
double ArcCos(double x);
double AcosD(double x);
double AtnD(double x);
float Atan2(float y, float x);
double Atan2D(double y, double x);

// "H:MM" of the local sunrise (rise true) or sunset on the given local day, with the given
// whole-hour offset from UTC; "0" when the sun does not cross the horizon that day.
std::string SunTimes(double latitude, double longitude, bool rise, Platform::Date localDay, int localTime);
// The same for today and the client's offset.
std::string SunTimes(double latitude, double longitude, bool rise);

// Today's date at the local sunrise or sunset; 7:00 AM of today when the sun does not cross
// the horizon (reported on the console once per run) or the time cannot be formed.
Platform::Date SunRise(double latitude, double longitude);
Platform::Date SunSet(double latitude, double longitude);

}  // namespace NBRClient::Math
