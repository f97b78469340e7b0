#include "engine/format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace pelmora {
namespace {

// Fixed notation of the exact binary value, correctly rounded with ties to
// even and independent of the locale (printf would follow LC_NUMERIC).
std::string fixed(double value, int decimals) {
  char buf[400];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  if (ec != std::errc()) return {};
  return std::string(buf, end);
}

}  // namespace

std::string format_bytes(std::optional<double> value) {
  // A negative size is no size at all, as everywhere else in the program.
  if (!value || !(*value > 0) || !std::isfinite(*value)) return {};
  static const char* const units[] = {"Б", "КБ", "МБ", "ГБ"};
  double v = *value;
  for (int i = 0; i < 4; ++i) {
    if (v < 1024) return fixed(v, i < 2 ? 0 : 1) + " " + units[i];
    v /= 1024;
  }
  return fixed(v, 1) + " ТБ";
}

std::string format_space(double bytes) {
  if (!(bytes > 0) || !std::isfinite(bytes)) bytes = 0;
  constexpr double MB = 1024.0 * 1024.0;
  const long long mb = round_half_even(std::min(bytes / MB, 1.0e15));
  if (mb < 1024) return std::to_string(mb) + " МБ";
  const long long tenths = round_half_even(std::min(bytes / (MB * 1024) * 10, 1.0e15));
  return std::to_string(tenths / 10) + "," + std::to_string(tenths % 10) + " ГБ";
}

std::string format_speed(std::optional<double> value) {
  std::string size = format_bytes(value);
  return size.empty() ? size : size + "/с";
}

std::string format_eta(std::optional<double> seconds) {
  // A remaining time is never negative; such input and values beyond any
  // integer would otherwise be undefined to convert.
  if (!seconds || !std::isfinite(*seconds) || *seconds < 0 || *seconds >= 9.0e18) return {};
  const auto total = static_cast<std::int64_t>(*seconds);
  const auto hours = total / 3600;
  const auto minutes = total % 3600 / 60;
  const auto secs = total % 60;
  char buf[64];
  if (hours > 0)
    std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", static_cast<long long>(hours),
                  static_cast<long long>(minutes), static_cast<long long>(secs));
  else
    std::snprintf(buf, sizeof buf, "%lld:%02lld", static_cast<long long>(minutes),
                  static_cast<long long>(secs));
  return buf;
}

long long round_half_even(double v) {
  const double lower = std::floor(v);
  const double diff = v - lower;
  const auto l = static_cast<long long>(lower);
  if (diff < 0.5) return l;
  if (diff > 0.5) return l + 1;
  return l % 2 == 0 ? l : l + 1;
}

}  // namespace pelmora
