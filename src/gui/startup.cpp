// The program's entry: the process prepared, the App run, and the report of
// a fault that ends it.
#include <chrono>
#include <cstdio>
#include <exception>
#include <thread>
#include <typeinfo>

#include "engine/handover.h"
#include "engine/program_args.h"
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

void print(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

// How long a start keeps trying to reach a program that holds the instance
// but does not answer yet (one that is starting, or ending).
constexpr std::chrono::milliseconds HANDOVER_PATIENCE{3000};

// Hands `texts` to the program already running for the data folder, or
// makes this program the one. Returns true when the texts were handed over
// (this start ends); otherwise `start` gets the server, or the note why
// there is none.
bool hand_over_or_claim(const std::vector<std::string>& texts, StartRequest& start) {
  const std::filesystem::path data_dir = DATA_DIR();
  const std::optional<std::string> message = encode_handover(texts);
  const auto deadline = std::chrono::steady_clock::now() + HANDOVER_PATIENCE;
  std::string error;
  for (;;) {
    platform::InstanceClaim claim = platform::claim_instance(data_dir);
    if (claim.result == platform::InstanceClaim::Result::first) {
      start.server = std::move(claim.server);
      return false;
    }
    if (claim.result == platform::InstanceClaim::Result::unavailable) {
      start.instance_note = "Программа работает без связи с другими запусками: " + claim.error + ".";
      return false;
    }
    if (!message) {
      start.instance_note = "Ссылки из командной строки не переданы запущенной программе: их слишком много.";
      return false;
    }
    switch (platform::send_to_instance(data_dir, *message, error)) {
      case platform::SendResult::taken:
        return true;
      case platform::SendResult::refused:
        start.instance_note = "Запущенная программа не приняла ссылки из командной строки: " + error + ".";
        return false;
      case platform::SendResult::failed:
        break;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      start.instance_note = "Запущенная программа не отвечает (" + error + "); открыто отдельное окно.";
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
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

int run(const std::vector<std::string>& args) {
  const ProgramArgs parsed = parse_program_args(args);
  switch (parsed.action) {
    case ProgramArgs::Action::help:
      print(stdout, program_usage());
      return 0;
    case ProgramArgs::Action::wrong:
      print(stderr, parsed.wrong + "\n\n" + std::string(program_usage()));
      return EXIT_USAGE;
    case ProgramArgs::Action::run:
      break;
  }
  StartRequest start;
  start.texts = parsed.texts;
  if (!parsed.new_window && hand_over_or_claim(parsed.texts, start)) return 0;
  prepare_frozen_environment();
  prepare_gui_process();
  tk::Interp tk(APP_NAME);
  App app(tk, {}, std::move(start));
  tk.main_loop();
  return 0;
}

int main_guarded(const std::vector<std::string>& args) noexcept {
  try {
    return run(args);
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
