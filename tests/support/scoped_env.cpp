#include "support/scoped_env.h"

#include <cstdlib>

#ifdef _WIN32
#include <windows.h>

#include "platform/wide_win32.h"
#endif

namespace pelmora::test {

namespace {

void set(const std::string& name, const std::optional<std::string>& value) {
#ifdef _WIN32
  // Both copies of the environment: the C runtime's (getenv) and the
  // system's (GetEnvironmentVariableW, child processes). The runtime cannot
  // hold an empty value and drops the variable from both instead, so the
  // system's copy is set last.
  const std::wstring wide_name = platform::widen(name);
  const std::wstring wide_value = value ? platform::widen(*value) : std::wstring();
  _wputenv_s(wide_name.c_str(), wide_value.c_str());
  SetEnvironmentVariableW(wide_name.c_str(), value ? wide_value.c_str() : nullptr);
#else
  if (value)
    ::setenv(name.c_str(), value->c_str(), 1);
  else
    ::unsetenv(name.c_str());
#endif
}

}  // namespace

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
  if (const char* old = std::getenv(name_.c_str())) old_ = old;
  set(name_, value);
}

ScopedEnv::~ScopedEnv() { set(name_, old_); }

}  // namespace pelmora::test
