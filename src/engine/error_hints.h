// Short Russian hints for yt-dlp's error messages.
#pragma once

#include <string>
#include <string_view>

namespace pelmora {

// What else than the message decides a hint.
struct ErrorContext {
  // Whether the program found ffmpeg (and so gave it to yt-dlp). Without it
  // yt-dlp asks only for ready-made files with picture and sound, so "the
  // requested format is not available" means that the site has them only
  // apart, and ffmpeg is what is missing, not another quality.
  bool ffmpeg = true;
  // Whether the run warned that it found no JavaScript runtime (or could not
  // solve the site's script challenge without one): then formats that are
  // missing are missing for want of deno or node.
  bool js_runtime_missing = false;
};

// The one action that repairs the cause of a hint, which the failed card
// offers as a button. The kind names what is wrong; the window decides how
// the fix is done (and, for browser cookies, which of two fixes fits).
enum class HintFix {
  none,
  retry,               // the network: run again, and again by itself once it is back
  choose_folder,       // the folder cannot be written or its disk is full: another folder
  set_up_cookies,      // the site wants a sign-in or a bot check: the cookies settings
  browser_cookies,     // the browser's cookies cannot be read: Firefox's or a cookies.txt
  update_ytdlp,        // the site changed or the format is gone: a newer yt-dlp
  install_js_runtime,  // the site needs a JavaScript runtime: how to install one
  free_space,          // too little free space (the program's own check): another folder, or anyway
};

// Turns one error text as Progress collects it (without "ERROR:") into a
// short hint that tells the user what to do, or gives `message` back
// unchanged when it is not recognised. A leading "[tag] id: " is left out of
// the matching, so a site name or a video id never decides the hint; the rest
// is compared in Unicode lower case (Cyrillic included) against the fragments
// of an ordered table, the first hit of a row that applies in `context`
// winning.
//
// Pure; thread-safe.
std::string explain_error(std::string_view message, const ErrorContext& context = {});

// The fix of the hint that explain_error gives for the same message and
// context: the row that gives the hint names it. A message no row
// recognises has none.
//
// Pure; thread-safe.
HintFix error_fix(std::string_view message, const ErrorContext& context = {});

// The hint of a JavaScript runtime that is missing, and the commands that
// install one on this system (deno first, node second; on Linux only the
// distribution's node, and no second command).
inline constexpr std::string_view JS_RUNTIME_HINT =
    "Сайту нужен JavaScript (deno или node), а он не найден: нажмите «Как установить».";
#ifdef _WIN32
inline constexpr std::string_view JS_RUNTIME_INSTALL = "winget install DenoLand.Deno";
inline constexpr std::string_view JS_RUNTIME_INSTALL_OTHER = "winget install OpenJS.NodeJS.LTS";
#else
// Only the distribution's signed package: a command that pipes a downloaded
// script into a shell would run code that nobody checked. (Debian 12's own
// nodejs may be older than some sites need; yt-dlp then says so itself.)
inline constexpr std::string_view JS_RUNTIME_INSTALL = "sudo apt install nodejs";
inline constexpr std::string_view JS_RUNTIME_INSTALL_OTHER = "";
#endif

// The note for a finished file that yt-dlp fetched over HLS without ffmpeg:
// the pieces of an HLS stream are MPEG-TS, and only ffmpeg turns them into
// the MP4 that the file's name promises. Names the command that installs
// ffmpeg.
std::string mpegts_hint();

}  // namespace pelmora
