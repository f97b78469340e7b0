#include "engine/error_hints.h"

#include <utf8proc.h>

#include <vector>

#include "engine/pattern.h"
#include "engine/tools.h"
#include "engine/unicode_text.h"
#include "platform/utf8.h"

namespace pelmora {
namespace {

struct Hint {
  std::vector<std::string_view> needles;  // lower case; any one matches
  std::string hint;
  HintFix fix = HintFix::none;
  bool without_ffmpeg = false;      // the row applies only when ffmpeg is missing
  bool without_js_runtime = false;  // the row applies only when the run found no JavaScript runtime
};

// Order matters: the first row that applies and has a matching needle wins.
const std::vector<Hint>& error_hints() {
  static const std::vector<Hint> rows = {
      {{"drm protect", "drm-protect", "use drm", "uses drm"},
       "Видео защищено DRM, такие потоки скачать нельзя."},
      {{"cookie database"}, "Закройте браузер: он не даёт прочитать cookies.", HintFix::browser_cookies},
      {{"dpapi", "failed to decrypt", "app-bound encryption", "app bound encryption"},
       "Cookies недоступны: нужен Firefox или файл cookies.txt.",
       HintFix::browser_cookies},
      {{"cookies database"}, "В этом браузере не найден профиль с cookies.", HintFix::browser_cookies},
      {{"no space left", "errno 28", "not enough space", "winerror 112", "disk quota exceeded", "errno 122"},
       "На диске закончилось место.",
       HintFix::choose_folder},
      {{"file name too long", "errno 36", "winerror 206"},
       "Слишком длинный путь: выберите папку покороче.",
       HintFix::choose_folder},
      {{"winerror 32", "being used by another process"},
       "Файл открыт в другой программе: закройте её и повторите."},
      {{"permission denied", "errno 13", "winerror 5", "отказано в доступе"},
       "Нет доступа к папке загрузок или файлу.",
       HintFix::choose_folder},
      // yt-dlp's own wording for a finished piece it could not give its
      // name; the rows above say the common reasons more precisely.
      {{"unable to rename file"},
       "Не удалось переименовать скачанный файл: закройте программы, которые могут его держать, и "
       "нажмите «Повторить»."},
      // A link cut short when it was copied (yt-dlp names YouTube's case).
      {{"incomplete youtube id", "looks truncated", "did you forget to quote the url"},
       "Ссылка обрезана: скопируйте её целиком и добавьте снова."},
      // The resolver's words (glibc, macOS, Windows) as Python and urllib3
      // pass them on: the name of the server found no address.
      {{"name or service not known", "temporary failure in name resolution",
        "no address associated with hostname", "nodename nor servname", "getaddrinfo failed",
        "failed to resolve '", "errno 11001"},
       "Сервер не найден: проверьте подключение к интернету, прокси и ссылку.",
       HintFix::retry},
      {{"network is unreachable", "no route to host", "winerror 10051", "winerror 10065"},
       "Нет подключения к интернету: проверьте сеть или прокси.",
       HintFix::retry},
      {{"not a bot"}, "Сайт проверяет, не бот ли вы: укажите cookies.", HintFix::set_up_cookies},
      {{"private video", "is private", "members-only", "members only"},
       "Закрытое видео: нужны cookies аккаунта с доступом.",
       HintFix::set_up_cookies},
      {{"login", "logged-in", "log in", "sign in", "authentication", "registered users", "--cookies",
        "account credentials"},
       "Сайт требует вход: укажите cookies в Настройках.",
       HintFix::set_up_cookies},
      {{"your country", "your region", "geo restrict", "geo-restrict", "ip address is blocked",
        "not available in your"},
       "Недоступно из вашего региона: попробуйте прокси."},
      {{"unsupported url"}, "Этот сайт или тип ссылки не поддерживается."},
      {{"requested format"},
       "Нужен ffmpeg: здесь видео и звук идут отдельно. Установка: " + std::string(FFMPEG_INSTALL),
       HintFix::none,
       true},
      // Without a JavaScript runtime a site that needs one offers fewer
      // formats, or none; the run's warning said why.
      {{"requested format", "no video formats", "only images are available"},
       std::string(JS_RUNTIME_HINT),
       HintFix::install_js_runtime,
       false,
       true},
      {{"requested format"}, "Нужного качества нет. Выберите другое.", HintFix::update_ytdlp},
      // A server error (5xx) is the site's trouble, not the network's; it
      // comes before the rows whose needles its reason phrase may hold
      // ("Service Unavailable", "Connection").
      {{"http error 5"}, "Сайт ответил ошибкой сервера: повторите позже."},
      {{"unavailable", "has been removed", "no longer available", "not available", "does not exist",
        "http error 404", "no video could be found"},
       "Видео недоступно: удалено или неверная ссылка."},
      {{"http error 429", "too many requests"}, "Сайт ограничил запросы: подождите или укажите cookies."},
      {{"http error 403"},
       "Сервер отказал (403): обновите yt-dlp или укажите cookies.",
       HintFix::update_ytdlp},
      {{"bytes read", "more expected", "incompleteread", "connection reset", "remote end closed",
        "connection aborted", "winerror 10054"},
       "Соединение обрывалось: проверьте интернет и нажмите «Повторить». Загрузка продолжится с того же "
       "места.",
       HintFix::retry},
      {{"ffmpeg", "ffprobe"}, "Ошибка ffmpeg: он не найден или дал сбой."},
      {{"timed out", "getaddrinfo", "connection", "network", "unable to download webpage"},
       "Проблема с сетью: проверьте интернет или прокси.",
       HintFix::retry},
      {{"report this issue", "yt-dlp -u", "unable to extract", "no video formats"},
       "Сайт мог измениться: обновите yt-dlp и повторите.",
       HintFix::update_ytdlp},
  };
  return rows;
}

// "[tag] id: " at the start: the source of the message, not its content.
const Pattern& source_prefix() {
  static const Pattern pattern = [] {
    const std::string space(SPACE_CLASS);
    return Pattern(R"(^\[[^\]]+\][)" + space + "]*[^" + space + ":]+:[" + space + "]*");
  }();
  return pattern;
}

// Lower case by Unicode's simple mappings, code point by code point.
std::string lower(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(text.size());
  while (left > 0) {
    utf8proc_int32_t cp = 0;
    const utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
    if (n <= 0) break;  // cannot happen: the text is valid UTF-8
    p += n;
    left -= n;
    utf8proc_uint8_t buf[4];
    const utf8proc_ssize_t m = utf8proc_encode_char(utf8proc_tolower(cp), buf);
    out.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(m));
  }
  return out;
}

// The first row that applies in `context` and recognises `message`.
const Hint* matching_row(std::string_view message, const ErrorContext& context) {
  const std::string valid = platform::to_valid_utf8(message);
  std::string_view rest = valid;
  if (auto m = source_prefix().search(rest)) rest.remove_prefix((*m)[0].size());
  const std::string text = lower(rest);
  for (const Hint& row : error_hints()) {
    if (row.without_ffmpeg && context.ffmpeg) continue;
    if (row.without_js_runtime && !context.js_runtime_missing) continue;
    for (std::string_view needle : row.needles)
      if (text.find(needle) != std::string::npos) return &row;
  }
  return nullptr;
}

}  // namespace

std::string explain_error(std::string_view message, const ErrorContext& context) {
  const Hint* row = matching_row(message, context);
  return row ? row->hint : std::string(message);
}

HintFix error_fix(std::string_view message, const ErrorContext& context) {
  const Hint* row = matching_row(message, context);
  return row ? row->fix : HintFix::none;
}

std::string mpegts_hint() {
  return "Файл в формате MPEG-TS, а не MP4: нужен ffmpeg. Установка: " + std::string(FFMPEG_INSTALL);
}

}  // namespace pelmora
