#pragma once
// Date-time values as the program shows them: a double counting days from
// 30 December 1899, its fraction being the time of day.
#include <string>

// The current local date and time.
double DateTimeNow();
// The time-of-day part of `dateTime` in the user's long time format
// (strftime's %X under the process's LC_TIME); whole days are dropped.
std::string FormatTimeOfDay(double dateTime);
