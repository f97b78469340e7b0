// The program's entry: the process prepared, the App run, and the report of
// a fault that ends it.
#include <exception>
#include <typeinfo>

#include "gui/app.h"

#if __has_include(<cxxabi.h>)
#include <cxxabi.h>
#endif

namespace pelmora {

namespace {

std::string exception_type_name(const std::type_info& type) {
#if __has_include(<cxxabi.h>)
  int status = 0;
  char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  if (status == 0 && demangled) {
    std::string out(demangled);
    std::free(demangled);
    return out;
  }
  std::free(demangled);
#endif
  return type.name();
}

}  // namespace

std::string fault_report(std::exception_ptr fault) {
  try {
    std::rethrow_exception(fault);
  } catch (const tk::TclError& e) {
    return "TclError: " + e.result() + (e.error_info().empty() ? "" : "\n" + e.error_info());
  } catch (const std::exception& e) {
    return exception_type_name(typeid(e)) + ": " + e.what();
  } catch (...) {
    return "unknown fault";
  }
}

int run() {
  prepare_frozen_environment();
  prepare_gui_process();
  tk::Interp tk(APP_NAME);
  App app(tk);
  tk.main_loop();
  return 0;
}

int main_guarded() noexcept {
  try {
    return run();
  } catch (...) {
    const std::string report = fault_report(std::current_exception());
    try {
      write_crash_log(report);
    } catch (...) {
    }
    show_fatal_message("Не удалось запустить программу.\n\n" + report);
    return 1;
  }
}

}  // namespace pelmora
