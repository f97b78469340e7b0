/*
 * Checks how yt-dlp's error text is turned into a Russian hint for the user and into the repair
 * offered beside it. The tests are tables: a row holds a raw message and the result it must give,
 * and a loop passes the rows to explain_error or error_fix and compares the results exactly. Many
 * messages fit more than one hint, so the rows also fix which reason wins. ErrorContext brings in
 * facts that the message alone does not hold, such as a missing ffmpeg or JavaScript runtime. The
 * tests share just the constant hint texts below and can run in any order.
 */
#include "engine/error_hints.h"

#include <gtest/gtest.h>

namespace pelmora {
namespace {

// These constants are compared with the whole returned string, so a reworded hint, even by one
// full stop, has to be changed here as well.
const std::string DRM = "Видео защищено DRM, такие потоки скачать нельзя.";
// This hint and the next two tell apart three cookie failures: the database cannot be copied, its
// contents cannot be decrypted, or no database is found. The texts differ, yet all three kinds of
// message lead to the same fix, browser_cookies, in the ErrorFix table.
const std::string CLOSE_BROWSER = "Закройте браузер: он не даёт прочитать cookies.";
const std::string NO_COOKIES = "Cookies недоступны: нужен Firefox или файл cookies.txt.";
const std::string NO_PROFILE = "В этом браузере не найден профиль с cookies.";
// A full disk outranks the operation that ran into it: "Unable to rename file: [Errno 28] No space
// left on device" must give this text and not RENAME.
const std::string NO_SPACE = "На диске закончилось место.";
// Expected for both systems' codes, Errno 36 and WinError 206. The fix paired with it is choosing
// another folder, since a shorter folder path shortens the whole path.
const std::string LONG_PATH = "Слишком длинный путь: выберите папку покороче.";
// The WinError 32 message also starts with "Unable to rename file", so this reason has to be found
// before RENAME, which would leave out the known cause.
const std::string FILE_OPEN = "Файл открыт в другой программе: закройте её и повторите.";
// Covers Errno 13 as well as WinError 5. Windows translates the words after the code, so a row
// with the Russian wording is there beside the English ones.
const std::string NO_ACCESS = "Нет доступа к папке загрузок или файлу.";
// The bot message also says "Sign in" and names the cookies options, so it could pass for a login
// demand. It must be recognised first to get this text instead of LOGIN.
const std::string BOT = "Сайт проверяет, не бот ли вы: укажите cookies.";
// A private video's message goes on with "Sign in if you've been granted access", yet it must end
// here and not at LOGIN: an account alone does not help unless it has access. Members-only content
// gets the same text.
const std::string PRIVATE = "Закрытое видео: нужны cookies аккаунта с доступом.";
// One message expected here lists three possible causes, "not available, rate-limit reached or
// login required". The login reading wins over GONE and TOO_MANY.
const std::string LOGIN = "Сайт требует вход: укажите cookies в Настройках.";
const std::string REGION = "Недоступно из вашего региона: попробуйте прокси.";
const std::string UNSUPPORTED = "Этот сайт или тип ссылки не поддерживается.";
// The calls without a context expect this text, so a default ErrorContext has to act as if ffmpeg
// were present. With ffmpeg set to false the same message gives NEEDS_FFMPEG.
const std::string FORMAT = "Нужного качества нет. Выберите другое.";
// The end-to-end test FailuresBecomeHints spells out this text, UNSUPPORTED and SERVER_ERROR again
// as literals, so a new wording for any of them must be made there too.
const std::string GONE = "Видео недоступно: удалено или неверная ссылка.";
const std::string TOO_MANY = "Сайт ограничил запросы: подождите или укажите cookies.";
const std::string FORBIDDEN = "Сервер отказал (403): обновите yt-dlp или укажите cookies.";
// For transfers that broke off partway, such as "1234 bytes read, 5678 more expected". The promise
// to go on from the same place depends on the job's partial file being kept and resumed, which
// AStoppedDownloadContinuesFromItsPieces checks.
const std::string CUT =
    "Соединение обрывалось: проверьте интернет и нажмите «Повторить». Загрузка продолжится с того же места.";
// For ffmpeg failing or not being found during post-processing. It differs from NEEDS_FFMPEG,
// which is for a format request that could not be met because ffmpeg is absent.
const std::string FFMPEG = "Ошибка ffmpeg: он не найден или дал сбой.";
// The general network text, expected when nothing more exact is known, as with a read that timed
// out. Its row matches "unable to download webpage", a phrase that HTTP errors and failed name
// lookups carry too, so those have to be matched earlier.
const std::string NETWORK = "Проблема с сетью: проверьте интернет или прокси.";
const std::string CHANGED = "Сайт мог измениться: обновите yt-dlp и повторите.";
// Expected for 500, 502 and 503. The fix table offers no repair for a 500, because the fault is on
// the site's side.
const std::string SERVER_ERROR = "Сайт ответил ошибкой сервера: повторите позже.";
// The rename failure left over when no closer cause is given: here the message says Errno 2, the
// file is not there. A full disk, a denied permission or a file in use has its own text.
const std::string RENAME =
    "Не удалось переименовать скачанный файл: закройте программы, которые могут его держать, и нажмите "
    "«Повторить».";
const std::string TRUNCATED = "Ссылка обрезана: скопируйте её целиком и добавьте снова.";
// The name lookup failed, so no address was obtained. The wording differs by system and library
// (Errno -2, -3, -5, 11001, "getaddrinfo failed"), and the rows hold several forms that must all
// end here.
const std::string NO_SERVER = "Сервер не найден: проверьте подключение к интернету, прокси и ссылку.";
// Here the address was known but there was no way to reach it: Errno 101, Errno 113 or WinError
// 10051. That is why this text, unlike NO_SERVER, does not ask the user to check the link.
const std::string OFFLINE = "Нет подключения к интернету: проверьте сеть или прокси.";
// The install command the hint names is the system's own.
#ifdef _WIN32
const std::string NEEDS_FFMPEG =
    "Нужен ffmpeg: здесь видео и звук идут отдельно. Установка: winget install Gyan.FFmpeg";
#else
// Expected for "Requested format is not available" when the context says there is no ffmpeg. A
// message that itself reports ffmpeg as not found still gives FFMPEG.
const std::string NEEDS_FFMPEG =
    "Нужен ffmpeg: здесь видео и звук идут отдельно. Установка: sudo apt install ffmpeg";
#endif

// One call of explain_error with the default context. For a message that is not recognised, the
// expected value is the message itself.
struct Case {
  std::string message, expected;
};

// Error texts as yt-dlp prints them after "ERROR: ".
TEST(ExplainError, RealErrorTexts) {
  // The position of a row in this table does not matter, since each is checked on its own; what
  // counts is the order of reasons inside explain_error. For example, a 404 message holds both
  // "Unable to download webpage" and "HTTP Error 404", and GONE must win over NETWORK. When adding
  // a reason to the engine, add a message that also fits an older reason, so that the precedence
  // is fixed too.
  const Case cases[] = {
      {"[youtube] abc123: This video is DRM protected", DRM},
      {"[DRM] The requested site is known to use DRM protection. It will NOT be supported.", DRM},
      {"Could not copy Chrome cookie database. See  https://github.com/yt-dlp/yt-dlp/issues/7271  for more "
       "info",
       CLOSE_BROWSER},
      {"Failed to decrypt with DPAPI. See  https://github.com/yt-dlp/yt-dlp/issues/10927  for more info",
       NO_COOKIES},
      {"could not find chrome cookies database in \"C:\\Users\\me\\AppData\\Local\\Google\\Chrome\\User "
       "Data\"",
       NO_PROFILE},
      {"unable to write data: [Errno 28] No space left on device", NO_SPACE},
      {"unable to open for writing: [Errno 36] File name too long: '/d/x.part'", LONG_PATH},
      {"unable to open for writing: [WinError 206] The filename or extension is too long: 'C:\\d\\x.part'",
       LONG_PATH},
      {"Unable to rename file: [WinError 32] The process cannot access the file because it is being used by "
       "another process: 'C:\\d\\a.mp4.part' -> 'C:\\d\\a.mp4'",
       FILE_OPEN},
      {"unable to open for writing: [Errno 13] Permission denied: '/d/a.mp4.part'", NO_ACCESS},
      {"unable to create directory [WinError 5] Отказано в доступе: 'C:\\Program Files\\x'", NO_ACCESS},
      {"[youtube] dQw4w9WgXcQ: Sign in to confirm you’re not a bot. Use --cookies-from-browser or --cookies "
       "for the "
       "authentication. See  https://github.com/yt-dlp/yt-dlp/wiki/FAQ#how-do-i-pass-cookies-to-yt-dlp  for "
       "how to "
       "manually pass cookies",
       BOT},
      {"[youtube] abc123: Private video. Sign in if you've been granted access to this video. Use "
       "--cookies-from-browser or --cookies for the authentication.",
       PRIVATE},
      {"[youtube] abc123: Join this channel to get access to members-only content like this video, and other "
       "exclusive perks.",
       PRIVATE},
      {"[instagram] Cx1: Requested content is not available, rate-limit reached or login required. Use "
       "--cookies, "
       "--cookies-from-browser, --username and --password, --netrc-cmd, or --netrc (instagram) to provide "
       "account "
       "credentials.",
       LOGIN},
      {"[vimeo] 76979871: This video is only available for registered users", LOGIN},
      {"[youtube] abc123: The uploader has not made this video available in your country", REGION},
      {"[generic] clip: Video is geo restricted.", REGION},
      {"Unsupported URL: https://example.com/", UNSUPPORTED},
      {"[youtube] abc123: Requested format is not available. Use --list-formats for a list of available "
       "formats",
       FORMAT},
      {"[youtube] abc123: Video unavailable. This video has been removed by the uploader", GONE},
      {"[generic] clip: Unable to download webpage: HTTP Error 404: Not Found (caused by <HTTPError 404: Not "
       "Found>)",
       GONE},
      {"[youtube] abc123: Unable to download API page: HTTP Error 429: Too Many Requests (caused by "
       "<HTTPError 429: "
       "Too Many Requests>)",
       TOO_MANY},
      {"unable to download video data: HTTP Error 403: Forbidden", FORBIDDEN},
      {"1234 bytes read, 5678 more expected", CUT},
      {"('Connection aborted.', RemoteDisconnected('Remote end closed connection without response'))", CUT},
      {"[Errno 104] Connection reset by peer", CUT},
      {"[WinError 10054] An existing connection was forcibly closed by the remote host", CUT},
      {"Postprocessing: ffprobe and ffmpeg not found. Please install or provide the path using "
       "--ffmpeg-location",
       FFMPEG},
      {"Postprocessing: Stream #1:0 -> #0:1 (copy): ffmpeg exited with code 1", FFMPEG},
      {"[generic] clip: Unable to download webpage: <urlopen error [Errno -3] Temporary failure in name "
       "resolution> "
       "(caused by TransportError('<urlopen error [Errno -3] Temporary failure in name resolution>'))",
       NO_SERVER},
      {"[generic] clip: Unable to download webpage: The read operation timed out", NETWORK},
      {"<urlopen error [Errno 11001] getaddrinfo failed>", NO_SERVER},
      {"[generic] v: Unable to download webpage: [Errno -2] Name or service not known (caused by "
       "TransportError('[Errno -2] Name or service not known'))",
       NO_SERVER},
      {"Unable to obtain version info ([Errno -2] Name or service not known); Please try again later or "
       "visit  "
       "https://github.com/yt-dlp/yt-dlp/releases/latest",
       NO_SERVER},
      {"unable to download video data: HTTPSConnectionPool(host='rr1.example', port=443): Max retries "
       "exceeded (Caused by NameResolutionError(\"Failed to resolve 'rr1.example' ([Errno -5] No address "
       "associated with hostname)\"))",
       NO_SERVER},
      {"[generic] v: Unable to download webpage: <urlopen error [Errno 101] Network is unreachable>",
       OFFLINE},
      {"unable to download video data: [Errno 113] No route to host", OFFLINE},
      {"[generic] v: Unable to download webpage: [WinError 10051] A socket operation was attempted to an "
       "unreachable network",
       OFFLINE},
      {"Unable to rename file: [Errno 2] No such file or directory: '/d/a.mp4.part' -> '/d/a.mp4'", RENAME},
      {"[youtube:truncated_id] abc: Incomplete YouTube ID abc. URL https://www.youtube.com/watch?v=abc looks "
       "truncated.",
       TRUNCATED},
      {"[youtube:truncated_url] watch: Did you forget to quote the URL? Remember that & is a meta character "
       "in most shells",
       TRUNCATED},
      {"[youtube] abc123: Unable to extract uploader id; please report this issue on  "
       "https://github.com/yt-dlp/yt-dlp/issues?q= , filling out the appropriate issue template. Confirm you "
       "are "
       "on the latest version using  yt-dlp -U",
       CHANGED},
      {"[generic] clip: No video formats found!", CHANGED},
      // A server error is the site's answer, not a network problem, and a
      // 503's "Unavailable" is no removed video.
      {"[generic] err: Unable to download webpage: HTTP Error 500: Internal Server Error (caused by "
       "<HTTPError 500: Internal Server Error>)",
       SERVER_ERROR},
      {"[download] Got error: HTTP Error 500: Internal Server Error. Giving up after 10 retries",
       SERVER_ERROR},
      {"[generic] clip: Unable to download webpage: HTTP Error 503: Service Unavailable", SERVER_ERROR},
      // The more precise reasons of a failed rename come first.
      {"Unable to rename file: [Errno 28] No space left on device", NO_SPACE},
      {"Unable to rename file: [Errno 13] Permission denied: '/d/a.mp4.part' -> '/d/a.mp4'", NO_ACCESS},
      // A playlist's own lookup failure is no name resolution.
      {"[youtube:tab] PL1: Failed to resolve url (does the playlist exist?)",
       "[youtube:tab] PL1: Failed to resolve url (does the playlist exist?)"},
      {"unable to download video data: HTTP Error 502: Bad Gateway", SERVER_ERROR},
  };
  // EXPECT_EQ lets the loop go on after a mismatch, so one run shows all the failing rows, and the
  // streamed message tells which they are.
  for (const Case& c : cases) EXPECT_EQ(explain_error(c.message), c.expected) << c.message;
}

// Pins the matching rules. A leading "[tag] id: " is set aside, the rest is compared without
// regard to case, and the first matching reason wins. "[login] abc: Video unavailable" is matched
// as "Video unavailable" and gives GONE, while "[a] b: [login] c: x" loses just "[a] b: ", so the
// "login" that remains gives LOGIN. If nothing matches, the original message is returned with its
// prefix.
TEST(ExplainError, EdgeCases) {
  // Used as both message and expected value, because a program that could not be found must be
  // reported word for word, path included. FailuresBecomeHints relies on the same behaviour for a
  // missing yt-dlp.
  const std::string winerror2 =
      "не удалось запустить C:\\bin\\yt-dlp.exe: [WinError 2] Не удается найти указанный файл";
  // The start failures differ by their code alone: Errno 2 and WinError 2 come back unchanged,
  // while Errno 13 and WinError 5 become NO_ACCESS. The row with the byte \xff is not valid UTF-8;
  // lower-casing for the match must neither fail on it nor alter the text returned.
  const Case cases[] = {
      {"[youtube] abc123: Video unavailable", GONE},
      // Row order: the bot check comes before the sign-in row.
      {"[youtube] abc123: Sign in to confirm you’re not a bot", BOT},
      // "http error 404" comes before the network row's "unable to download webpage".
      {"Unable to download webpage: HTTP Error 404: Not Found", GONE},
      {"HTTP Error 403: Forbidden", FORBIDDEN},
      {"HTTP Error 429: Too Many Requests", TOO_MANY},
      {"yt-dlp завершился с кодом 1", "yt-dlp завершился с кодом 1"},
      {"не удалось запустить C:\\bin\\yt-dlp.exe: [WinError 5] Access is denied", NO_ACCESS},
      {winerror2, winerror2},
      {"не удалось запустить /x/yt-dlp: [Errno 2] No such file or directory",
       "не удалось запустить /x/yt-dlp: [Errno 2] No such file or directory"},
      {"не удалось запустить /x/yt-dlp: [Errno 13] Permission denied", NO_ACCESS},
      // Needles are plain substrings: every code that begins with 5.
      {"[WinError 58] The specified server cannot perform the requested operation", NO_ACCESS},
      // No colon right after the first word: the prefix stays, and nothing matches.
      {"[generic] 'x' is not a valid URL", "[generic] 'x' is not a valid URL"},
      {"", ""},
      // The tag and the id never take part in the matching...
      {"[login] abc: Video unavailable", GONE},
      {"[youtube] private_video_network: Something new", "[youtube] private_video_network: Something new"},
      // ...but only the first prefix is removed.
      {"[a] b: [login] c: x", LOGIN},
      // Unicode lower case, Cyrillic included.
      {"[WinError 1] ОТКАЗАНО В ДОСТУПЕ", NO_ACCESS},
      {"PERMISSION DENIED", NO_ACCESS},
      // An unrecognised message comes back exactly, letter case and all.
      {"[Site] ID: Odd Failure", "[Site] ID: Odd Failure"},
      {"bytes \xff invalid", "bytes \xff invalid"},
  };
  for (const Case& c : cases) EXPECT_EQ(explain_error(c.message), c.expected) << c.message;
}

// Without ffmpeg yt-dlp is asked for ready-made files with picture and sound
// only: a site that has them apart answers "Requested format is not
// available", and the hint asks for ffmpeg instead of another quality. Every
// other row reads the same either way.
TEST(ExplainError, WithoutFfmpeg) {
  // Adds to the message the one fact that can change its hint here, whether ffmpeg is available.
  // The other context fields keep their defaults.
  struct ContextCase {
    std::string message;
    bool ffmpeg;
    std::string expected;
  };
  // Shared by two rows so that the flag is the single difference between them: false must give
  // NEEDS_FFMPEG and true FORMAT.
  const std::string format =
      "[generic] manifest: Requested format is not available. Use --list-formats for a list of available "
      "formats";
  // Checked with both flag values, which must give the same text: the message already names the
  // cause, so the context has nothing to add.
  const std::string missing =
      "Postprocessing: ffprobe and ffmpeg not found. Please install or provide the path using "
      "--ffmpeg-location";
  const ContextCase cases[] = {
      {format, false, NEEDS_FFMPEG},
      {format, true, FORMAT},
      {"Unsupported URL: https://example.com/", false, UNSUPPORTED},
      {missing, false, FFMPEG},
      {missing, true, FFMPEG},
      {"[generic] err: Unable to download webpage: HTTP Error 500: Internal Server Error", false,
       SERVER_ERROR},
      {"yt-dlp завершился с кодом 1", false, "yt-dlp завершился с кодом 1"},
  };
  // Some messages appear twice with different flags, so the flag is printed too, as 0 or 1; the
  // message alone would not tell which row failed.
  for (const ContextCase& c : cases)
    EXPECT_EQ(explain_error(c.message, {.ffmpeg = c.ffmpeg}), c.expected) << c.message << " " << c.ffmpeg;
}

// The fix a failed card offers, from yt-dlp's own wording (its source and
// real runs), after "ERROR: ".
TEST(ErrorFix, RealErrorTexts) {
  // Expects a repair action instead of a text. Several hints can share one action, so this table
  // groups its rows by action.
  struct FixCase {
    std::string message;
    HintFix fix;
    // Rows that leave this out get a default context, in which no JavaScript runtime is reported
    // missing. Give it just where the run's circumstances change the answer.
    ErrorContext context = {};
  };
  // Appears twice below. With the default context the fix is update_ytdlp; with js_runtime_missing
  // set it is install_js_runtime, because a newer yt-dlp would not bring the runtime that the
  // formats need.
  const std::string no_format =
      "[youtube] dQw4w9WgXcQ: Requested format is not available. Use --list-formats for a list of available "
      "formats";
  // HintFix::none is a checked result as well: removed videos, DRM, unsupported links, server
  // errors and unrecognised messages must not offer an action that could not help.
  const FixCase cases[] = {
      // Sign-in, age and bot checks: the cookies settings.
      {"[youtube] dQw4w9WgXcQ: Sign in to confirm you’re not a bot. Use --cookies-from-browser or --cookies "
       "for the authentication. See  "
       "https://github.com/yt-dlp/yt-dlp/wiki/FAQ#how-do-i-pass-cookies-to-yt-dlp "
       " for how to manually pass cookies",
       HintFix::set_up_cookies},
      {"[youtube] abc123: Sign in to confirm your age. This video may be inappropriate for some users. Use "
       "--cookies-from-browser or --cookies for the authentication.",
       HintFix::set_up_cookies},
      {"[dplay] 123: This video is only available for registered users. You may want to use --cookies.",
       HintFix::set_up_cookies},
      {"[youtube] abc123: Private video. Sign in if you've been granted access to this video. Use "
       "--cookies-from-browser or --cookies for the authentication.",
       HintFix::set_up_cookies},
      // A browser whose cookies cannot be read: Firefox's, or a file.
      {"Could not copy Chrome cookie database. See  https://github.com/yt-dlp/yt-dlp/issues/7271  for more "
       "info",
       HintFix::browser_cookies},
      {"Failed to decrypt with DPAPI. See  https://github.com/yt-dlp/yt-dlp/issues/10927  for more info",
       HintFix::browser_cookies},
      {"could not find edge cookies database in \"C:\\Users\\me\\AppData\\Local\\Microsoft\\Edge\\User "
       "Data\"",
       HintFix::browser_cookies},
      // A site that changed, a format that went: a newer yt-dlp.
      {no_format, HintFix::update_ytdlp},
      {"[youtube] abc123: Unable to extract initial player response; please report this issue on  "
       "https://github.com/yt-dlp/yt-dlp/issues?q= , filling out the appropriate issue template. Confirm you "
       "are on the latest version using  yt-dlp -U",
       HintFix::update_ytdlp},
      {"unable to download video data: HTTP Error 403: Forbidden", HintFix::update_ytdlp},
      // Formats missing for want of a JavaScript runtime (the run's warning
      // said so).
      {no_format, HintFix::install_js_runtime, {.js_runtime_missing = true}},
      {"[youtube] abc123: No video formats found!; please report this issue on  "
       "https://github.com/yt-dlp/yt-dlp/issues?q= , filling out the appropriate issue template.",
       HintFix::install_js_runtime,
       {.js_runtime_missing = true}},
      // The folder: not writable, or its disk full.
      {"unable to write data: [Errno 28] No space left on device", HintFix::choose_folder},
      {"unable to write data: [WinError 112] There is not enough space on the disk", HintFix::choose_folder},
      {"unable to open for writing: [Errno 13] Permission denied: '/d/a.mp4.part'", HintFix::choose_folder},
      {"unable to create directory [WinError 5] Отказано в доступе: 'C:\\Program Files\\x'",
       HintFix::choose_folder},
      {"unable to open for writing: [Errno 36] File name too long: '/d/x.part'", HintFix::choose_folder},
      // The network: retry, by hand or once it is back.
      {"[generic] clip: Unable to download webpage: <urlopen error [Errno 111] Connection refused> (caused "
       "by "
       "URLError(ConnectionRefusedError(111, 'Connection refused')))",
       HintFix::retry},
      {"[generic] clip: Unable to download webpage: <urlopen error [Errno -3] Temporary failure in name "
       "resolution> (caused by TransportError(\"<urlopen error [Errno -3] Temporary failure in name "
       "resolution>\"))",
       HintFix::retry},
      {"[generic] clip: Unable to download webpage: <urlopen error [Errno 101] Network is unreachable>",
       HintFix::retry},
      {"The read operation timed out", HintFix::retry},
      {"[download] Got error: 5242880 bytes read, 10485760 more expected. Giving up after 10 retries",
       HintFix::retry},
      // No fix: the cause is not the user's to repair.
      {"[youtube] abc123: Video unavailable", HintFix::none},
      {"[DRM] The requested site is known to use DRM protection. It will NOT be supported.", HintFix::none},
      {"Unsupported URL: https://example.com/", HintFix::none},
      {"[generic] err: Unable to download webpage: HTTP Error 500: Internal Server Error", HintFix::none},
      {"yt-dlp завершился с кодом 1", HintFix::none},
  };
  for (const FixCase& c : cases) {
    // The context goes into both calls. Without it explain_error would answer the no_format row
    // with FORMAT while the fix spoke of a runtime, and text and action would disagree.
    EXPECT_EQ(error_fix(c.message, c.context), c.fix) << c.message;
    // The hint and its fix come from the same row.
    if (c.fix == HintFix::install_js_runtime) {
      // The runtime hint is checked in this test because it needs js_runtime_missing, which the
      // explain_error tables above never set.
      EXPECT_EQ(explain_error(c.message, c.context), JS_RUNTIME_HINT);
    }
  }
}

}  // namespace
}  // namespace pelmora
