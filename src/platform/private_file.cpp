#include "platform/private_file.h"

#include <random>

namespace pelmora::platform {
namespace {

constexpr std::string_view LETTERS = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr size_t RANDOM_LETTERS = 12;  // 62^12: two names never meet
constexpr std::string_view SUFFIX = ".tmp";

}  // namespace

std::string temporary_name(std::string_view target_name) {
  // Fresh entropy from the system for every name, so that processes started
  // in the same instant, or forked from one another, draw different names.
  std::random_device device;
  std::string name(target_name);
  name += '.';
  for (size_t i = 0; i < RANDOM_LETTERS; ++i) name += LETTERS[device() % LETTERS.size()];
  name += SUFFIX;
  return name;
}

bool is_temporary_name(std::string_view name, std::string_view target_name) {
  if (name.size() != target_name.size() + 1 + RANDOM_LETTERS + SUFFIX.size()) return false;
  if (!name.starts_with(target_name) || name[target_name.size()] != '.' || !name.ends_with(SUFFIX))
    return false;
  const std::string_view random = name.substr(target_name.size() + 1, RANDOM_LETTERS);
  return random.find_first_not_of(LETTERS) == std::string_view::npos;
}

}  // namespace pelmora::platform
