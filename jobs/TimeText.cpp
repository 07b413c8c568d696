#include "TimeText.h"

#include <chrono>
#include <cmath>
#include <ctime>

double DateTimeNow() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t t = system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  const double micros =
      static_cast<double>(duration_cast<microseconds>(now.time_since_epoch()).count() % 1000000);
  // Unix day 0 is day 25569 of the TDateTime count; the local offset makes
  // the fraction the local time of day.
  const double seconds = static_cast<double>(t) + static_cast<double>(local.tm_gmtoff) + micros / 1e6;
  return 25569.0 + seconds / 86400.0;
}

std::string FormatTimeOfDay(double dateTime) {
  double frac = dateTime - std::floor(dateTime);
  // Round to the millisecond first so 0.99999 of a second does not show as
  // the second before.
  long long ms = std::llround(frac * 86400000.0) % 86400000LL;
  if (ms < 0) ms += 86400000LL;
  const long long s = ms / 1000;
  std::tm tm{};
  tm.tm_hour = static_cast<int>(s / 3600);
  tm.tm_min = static_cast<int>(s / 60 % 60);
  tm.tm_sec = static_cast<int>(s % 60);
  tm.tm_mday = 30;
  tm.tm_mon = 11;
  tm.tm_year = -1;
  char buf[64];
  const std::size_t n = std::strftime(buf, sizeof buf, "%X", &tm);
  return std::string(buf, n);
}
