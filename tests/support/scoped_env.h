// Setting an environment variable for the length of a test.
#pragma once

#include <optional>
#include <string>

namespace pelmora::test {

// Sets (or, with nullopt, unsets) one environment variable and restores its
// earlier state when it goes. Not thread-safe: use it while no other thread
// of the test reads the environment.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::optional<std::string>& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace pelmora::test
