// Short Russian texts for the numbers of a download: sizes, speeds and
// remaining times, as shown on the job card.
//
// All three are pure functions and safe to call from any thread.
#pragma once

#include <optional>
#include <string>

namespace pelmora {

// "500 Б", "2 КБ", "9.5 МБ", "5.0 ГБ", "1024.0 ТБ": binary units, no decimals
// for bytes and kilobytes, one for the larger units, a point as the decimal
// separator, exact halves to the even neighbour. Absent, 0, negative and
// values that are not finite give the empty text.
std::string format_bytes(std::optional<double> value);

// The size text of `value` followed by "/с"; the empty text wherever
// format_bytes gives it.
std::string format_speed(std::optional<double> value);

// "m:ss" below an hour, "h:mm:ss" from an hour on; the fraction of a second
// is dropped. Absent, negative and non-finite values give the empty text.
std::string format_eta(std::optional<double> seconds);

// A disk space as the space checks say it: whole megabytes below a
// gigabyte ("150 МБ"), else gigabytes with one decimal and a decimal comma
// ("2,1 ГБ"); binary units, halves to the even neighbour. Absent, negative
// and values that are not finite count as 0.
std::string format_space(double bytes);

// The nearest whole number, a value exactly halfway going to the even one,
// whatever the floating-point rounding mode is. `v` lies within the range of
// long long.
long long round_half_even(double v);

}  // namespace pelmora
