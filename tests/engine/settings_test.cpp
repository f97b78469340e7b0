#include "engine/settings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <optional>
#include <set>
#ifndef _WIN32
#include <unistd.h>
#endif

#include "engine/pattern.h"
#include "platform/error.h"
#include "platform/private_file.h"
#include "support/scoped_env.h"
#include "support/support.h"

namespace pelmora {

// Failures show settings as the file they would make.
void PrintTo(const Settings& settings, std::ostream* out) { *out << settings_text(settings); }

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using test::read_file;
using test::ScopedEnv;
using test::TempDir;
using test::write_file;

#ifdef _WIN32
constexpr char kHomeVariable[] = "USERPROFILE";
#else
constexpr char kHomeVariable[] = "HOME";
#endif

// A C locale whose decimal point is a comma, set for the life of the object;
// "C" again afterwards. Linux machines often have no such locale generated:
// then ru_RU.UTF-8 is generated once into the build tree from the system's
// locale sources (Debian's package "locales") and found through LOCPATH.
class CommaLocale {
 public:
  CommaLocale() {
#ifdef _WIN32
    const char* names[] = {"ru-RU", "Russian_Russia.1251", "Russian", "de-DE", "German"};
#else
    const char* names[] = {"ru_RU.UTF-8", "ru_RU.utf8", "de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"};
#endif
    for (const char* name : names)
      if (try_name(name)) return;
#ifndef _WIN32
    if (const std::optional<fs::path> dir = generated()) {
      locpath_.emplace("LOCPATH", dir->string());
      if (try_name("ru_RU.UTF-8")) return;
    }
#endif
  }
  ~CommaLocale() { std::setlocale(LC_ALL, "C"); }
  CommaLocale(const CommaLocale&) = delete;
  CommaLocale& operator=(const CommaLocale&) = delete;

  // Empty when no comma locale could be set.
  const std::string& name() const { return name_; }

 private:
  bool try_name(const char* name) {
    if (!std::setlocale(LC_ALL, name)) return false;
    if (std::string(std::localeconv()->decimal_point) != ",") {
      std::setlocale(LC_ALL, "C");
      return false;
    }
    name_ = name;
    return true;
  }

#ifndef _WIN32
  // The folder holding ru_RU.UTF-8, generated on first use; test programs
  // running at the same time each generate their own copy and move it in.
  static std::optional<fs::path> generated() {
    const fs::path dir = test::build_dir() / "tests" / "locale";
    const auto ready = [&] { return fs::exists(dir / "ru_RU.UTF-8" / "LC_NUMERIC"); };
    if (ready()) return dir;
    const fs::path work = dir / ("work-" + std::to_string(::getpid()));
    std::error_code ec;
    fs::create_directories(work, ec);
    test::run({"localedef", "-i", "ru_RU", "-f", "UTF-8", (work / "ru_RU.UTF-8").string()});
    fs::rename(work / "ru_RU.UTF-8", dir / "ru_RU.UTF-8", ec);
    fs::remove_all(work, ec);
    if (ready()) return dir;
    return std::nullopt;
  }
  std::optional<ScopedEnv> locpath_;
#endif
  std::string name_;
};

// A home folder of the test's own, with a Downloads folder in it.
class SettingsTest : public testing::Test {
 protected:
  TempDir home_;
  ScopedEnv env_{kHomeVariable, home_.path().string()};
  fs::path path_ = home_ / "data" / "settings.json";

  void SetUp() override { fs::create_directories(home_ / "Downloads"); }

  // What loading gives when nothing can be used from the file.
  Settings defaults() const {
    Settings s;
    s.options.folder = (home_ / "Downloads").string();
    return s;
  }

  Settings load_text(const std::string& content) {
    write_file(path_, content);
    return load_settings(path_);
  }

  // The names in the settings folder besides settings.json.
  std::vector<std::string> others() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path_.parent_path()))
      if (entry.path().filename() != "settings.json") names.push_back(entry.path().filename().string());
    return names;
  }
};

const char kDefaultFile[] =
    "{\r\n"
    "  \"options\": {\r\n"
    "    \"folder\": \"C:\\\\Users\\\\Иван\\\\Downloads\",\r\n"
    "    \"quality\": \"best\",\r\n"
    "    \"container\": \"mp4\",\r\n"
    "    \"prefer_h264\": true,\r\n"
    "    \"playlist\": false,\r\n"
    "    \"subtitles\": false,\r\n"
    "    \"cookies_browser\": \"\",\r\n"
    "    \"cookies_file\": \"\",\r\n"
    "    \"proxy\": \"\",\r\n"
    "    \"speed_limit_mb\": \"\"\r\n"
    "  },\r\n"
    "  \"parallel\": 2,\r\n"
    "  \"geometry\": \"\",\r\n"
    "  \"notify_when_done\": true,\r\n"
    "  \"watch_clipboard\": false\r\n"
    "}";

TEST_F(SettingsTest, SavesTheDefaultsAsEighteenLinesByteForByte) {
  Settings s;
  s.options.folder = "C:\\Users\\Иван\\Downloads";
  save_settings(s, path_);
  const std::string text = read_file(path_);
  EXPECT_EQ(text, kDefaultFile);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 17);
  EXPECT_TRUE(others().empty());
  EXPECT_EQ(load_settings(path_), s);
}

// The two switches came after the first sixteen-line layout: a file written
// before them loads with their defaults and everything else it holds, and
// each takes only true or false.
TEST_F(SettingsTest, TheNoticeAndClipboardSwitchesDefaultWhenMissingAndTakeOnlyBooleans) {
  std::string old_file = kDefaultFile;
  old_file.replace(old_file.find(",\r\n  \"notify_when_done\""), std::string::npos, "\r\n}");
  old_file.replace(old_file.find("\"parallel\": 2"), 13, "\"parallel\": 4");
  write_file(path_, old_file);
  Settings loaded = load_settings(path_);
  EXPECT_EQ(loaded.parallel, 4);
  EXPECT_TRUE(loaded.notify_when_done);
  EXPECT_FALSE(loaded.watch_clipboard);

  struct Case {
    std::string members;
    bool notify, watch;
  };
  const Case table[] = {
      {R"("notify_when_done": false, "watch_clipboard": true)", false, true},
      {R"("notify_when_done": 0, "watch_clipboard": 1)", true, false},
      {R"("notify_when_done": "false", "watch_clipboard": "true")", true, false},
      {R"("notify_when_done": null, "watch_clipboard": [true])", true, false},
      {R"("options": {"notify_when_done": false, "watch_clipboard": true})", true, false},
  };
  for (const Case& c : table) {
    const Settings s = load_text("{" + c.members + "}");
    EXPECT_EQ(s.notify_when_done, c.notify) << c.members;
    EXPECT_EQ(s.watch_clipboard, c.watch) << c.members;
  }

  Settings s = defaults();
  s.notify_when_done = false;
  s.watch_clipboard = true;
  save_settings(s, path_);
  EXPECT_THAT(read_file(path_),
              testing::EndsWith("  \"geometry\": \"\",\r\n  \"notify_when_done\": false,\r\n"
                                "  \"watch_clipboard\": true\r\n}"));
  EXPECT_EQ(load_settings(path_), s);
}

TEST_F(SettingsTest, EveryFieldSurvivesASaveAndALoad) {
  Settings s;
  s.options = {.folder = "/media/Видео",
               .quality = "m4a",
               .container = "mkv",
               .prefer_h264 = false,
               .playlist = true,
               .subtitles = true,
               .cookies_browser = "firefox",
               .cookies_file = "/srv/users/u/cookies.txt",
               .proxy = "socks5://user:пароль@127.0.0.1:1080",
               .speed_limit_mb = "1,5"};
  s.parallel = 5;
  s.geometry = "900x700+10+20";
  save_settings(s, path_);
  EXPECT_EQ(load_settings(path_), s);
  // Non-ASCII text is written as itself, not as escapes.
  EXPECT_THAT(read_file(path_), testing::HasSubstr("\"folder\": \"/media/Видео\",\r\n"));
  EXPECT_THAT(read_file(path_), testing::Not(testing::HasSubstr("\\u")));
}

TEST_F(SettingsTest, EscapesOnlyQuoteBackslashAndControlCharacters) {
  const std::pair<std::string, std::string> table[] = {
      {"a\"b", R"("a\"b")"},
      {"C:\\x", R"("C:\\x")"},
      {"\n\r\t\b\f", R"("\n\r\t\b\f")"},
      {std::string("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
      {"\x1b[0m", R"("\u001b[0m")"},
      {"\x7f/é/€/\u2028/😀", "\"\x7f/é/€/\u2028/😀\""},
  };
  for (const auto& [value, written] : table) {
    Settings s = defaults();
    s.options.speed_limit_mb = value;
    save_settings(s, path_);
    const std::string text = read_file(path_);
    EXPECT_THAT(text, testing::HasSubstr("    \"speed_limit_mb\": " + written + "\r\n  },")) << text;
    EXPECT_EQ(load_settings(path_).options.speed_limit_mb, value);
  }
}

TEST_F(SettingsTest, TextThatIsNotUtf8IsSavedReadable) {
  Settings s = defaults();
  s.options.speed_limit_mb =
      "a\xff"
      "b";
  save_settings(s, path_);
  EXPECT_EQ(load_settings(path_).options.speed_limit_mb, "a\uFFFDb");
}

TEST_F(SettingsTest, NoFileGivesDefaultsWithTheDownloadsFolder) {
  const Settings s = load_settings(path_);
  EXPECT_EQ(s, defaults());
  EXPECT_EQ(s.parallel, 2);
  EXPECT_EQ(s.geometry, "");
  EXPECT_EQ(s.options.folder, (home_ / "Downloads").string());
}

TEST_F(SettingsTest, DamagedFilesGiveDefaults) {
  const std::string table[] = {
      "",
      "[]",
      "42",
      "\"text\"",
      "null",
      "{",
      "{\"parallel\": 3,}",
      "{\"parallel\": 3} trailing",
      "\xEF\xBB\xBF\xEF\xBB\xBF{\"parallel\": 3}",  // one byte-order mark is harmless, two are not
      "{\"parallel\": 3, \"geometry\": \"\xff\"}",
      "{\"parallel\": 3, \"geometry\": \"\xC0\xAF\"}",      // overlong form
      "{\"parallel\": 3, \"geometry\": \"\xED\xA0\x80\"}",  // a surrogate
      "{\"parallel\": 3, \"geometry\": \"\\ud800\"}",       // a lone escaped surrogate
      "{\"parallel\": 3, \"geometry\": NaN}",
      "{\"parallel\": 3, \"options\": {\"quality\": \"720\"}, /* note */}",
      // A NUL byte is no end of the text: what follows it counts, and JSON
      // has no place for a NUL itself.
      "{\"parallel\": 4}\0junk"s,
      "{\"parallel\": 4}\0"s,
      "{\"parallel\": 4\0}"s,
      "{\"parallel\": 4, \"geometry\": \"a\0b\"}"s,
      "\0{\"parallel\": 4}"s,
  };
  for (const std::string& content : table) EXPECT_EQ(load_text(content), defaults()) << content;
}

TEST_F(SettingsTest, AFolderInPlaceOfTheFileGivesDefaults) {
  fs::create_directories(path_);
  EXPECT_EQ(load_settings(path_), defaults());
}

TEST_F(SettingsTest, ParallelIsClampedOnlyWhenItIsAnInteger) {
  const std::pair<std::string, int> table[] = {
      {"0", 1},
      {"1", 1},
      {"4", 4},
      {"5", 5},
      {"9", 5},
      {"-3", 1},
      {"-0", 1},
      {"2147483648", 5},
      {"-2147483649", 1},
      {"9223372036854775807", 5},
      {"18446744073709551615", 5},
      {"18446744073709551616", 5},
      {"123456789012345678901234567890123456789012345678901234567890", 5},
      {"-123456789012345678901234567890123456789012345678901234567890", 1},
      {"1" + std::string(400, '0'), 5},  // beyond the range of double, too
      {"-1" + std::string(400, '0'), 1},
      {"1e400", 2},
      {"-1e400", 2},
      {"1e-400", 2},
      {"1.5e308", 2},
      {"0.5", 2},
      {"-2.0", 2},
      {"3.0", 2},
      {"3e0", 2},
      {"1E1", 2},
      {"\"3\"", 2},
      {"true", 2},
      {"false", 2},
      {"null", 2},
      {"[3]", 2},
      {"{}", 2},
  };
  for (const auto& [value, parallel] : table)
    EXPECT_EQ(load_text("{\"parallel\": " + value + "}").parallel, parallel) << value;
}

TEST_F(SettingsTest, AnOptionIsTakenOnlyWithTheTypeOfItsDefault) {
  struct Case {
    std::string options;  // members of "options"
    Options expected;
  };
  Options d = defaults().options;
  auto with = [&](auto change) {
    Options o = d;
    change(o);
    return o;
  };
  const Case table[] = {
      {R"("prefer_h264": 1)", d},
      {R"("prefer_h264": false)", with([](Options& o) { o.prefer_h264 = false; })},
      {R"("playlist": "true")", d},
      {R"("playlist": true)", with([](Options& o) { o.playlist = true; })},
      {R"("subtitles": null)", d},
      {R"("quality": 1080)", d},
      {R"("quality": "1080")", with([](Options& o) { o.quality = "1080"; })},
      {R"("quality": "4k")", d},
      {R"("quality": "BEST")", d},
      {R"("quality": "audio")", with([](Options& o) { o.quality = "audio"; })},
      {R"("container": "webm")", d},
      {R"("container": "mkv")", with([](Options& o) { o.container = "mkv"; })},
      {R"("folder": "")", d},
      {R"("folder": null)", d},
      {R"("folder": "   ")", with([](Options& o) { o.folder = "   "; })},
      {R"("folder": ["/x"])", d},
      {R"("cookies_browser": true)", d},
      {R"("cookies_file": {"a": 1})", d},
      {R"("proxy": "not a proxy")", with([](Options& o) { o.proxy = "not a proxy"; })},
      {R"("speed_limit_mb": 5)", d},
      {R"("speed_limit_mb": "abc")", with([](Options& o) { o.speed_limit_mb = "abc"; })},
      {R"("unknown": "x", "quality": "mp3")", with([](Options& o) { o.quality = "mp3"; })},
  };
  for (const Case& c : table)
    EXPECT_EQ(load_text("{\"options\": {" + c.options + "}}").options, c.expected) << c.options;
}

// A number out of every range is a value of the wrong type for what it
// stands in: that member gets its default, the others keep their values.
TEST_F(SettingsTest, ANumberOutOfRangeLosesOnlyItsOwnMember) {
  const std::string numbers[] = {"1e400", "-1e400", "1" + std::string(400, '0'), "12.5e99999"};
  for (const std::string& number : numbers) {
    const Settings s =
        load_text(R"({"options": {"quality": "720", "proxy": )" + number +
                  R"(, "container": "mkv"}, "parallel": )" + number + R"(, "geometry": "1x1+0+0"})");
    Settings expected = defaults();
    expected.options.quality = "720";
    expected.options.container = "mkv";
    expected.parallel = number.starts_with("1") && number.find_first_of(".e") == std::string::npos ? 5 : 2;
    expected.geometry = "1x1+0+0";
    EXPECT_EQ(s, expected) << number;
  }
}

// The JSON reader writes the locale's decimal point into the text of a
// number; whether a number is an integer must not depend on that.
TEST_F(SettingsTest, ReadsTheSameUnderALocaleWithADecimalComma) {
  CommaLocale comma;
  ASSERT_FALSE(comma.name().empty()) << "no locale with a decimal comma: scripts/setup installs \"locales\"";
  ASSERT_STREQ(std::localeconv()->decimal_point, ",") << comma.name();
  const std::pair<std::string, int> table[] = {
      {"3.0", 2},   {"0.5", 2}, {"-2.0", 2}, {"3e0", 2}, {"2.5e1", 2},
      {"1e400", 2}, {"4", 4},   {"9", 5},    {"-3", 1},
  };
  for (const auto& [value, parallel] : table)
    EXPECT_EQ(load_text("{\"parallel\": " + value + "}").parallel, parallel)
        << value << " in " << comma.name();
  Settings s = defaults();
  s.parallel = 3;
  s.options.speed_limit_mb = "1,5";
  save_settings(s, path_);
  EXPECT_EQ(load_settings(path_), s);
}

TEST_F(SettingsTest, OptionsThatAreNotAnObjectLeaveEveryDefault) {
  for (const char* value : {"null", "[]", "\"x\"", "3"})
    EXPECT_EQ(load_text(std::string("{\"options\": ") + value + ", \"parallel\": 4}"), [&] {
      Settings s = defaults();
      s.parallel = 4;
      return s;
    }()) << value;
}

TEST_F(SettingsTest, GeometryIsTakenOnlyInTheToolkitsForm) {
  const std::pair<std::string, std::string> table[] = {
      {R"("1000x700+30+40")", "1000x700+30+40"},
      {R"("1000x700+-8+-31")", "1000x700+-8+-31"},
      {R"("1000x700")", "1000x700"},
      {R"("99999x99999+0+0")", "99999x99999+0+0"},  // cut to the screen when applied
      {R"("abc")", ""},
      {R"("")", ""},
      {R"(800)", ""},
      {R"("1000x700+30")", ""},
      {R"("1000x700-30-40")", ""},
      {R"("0x700+0+0")", ""},
      {R"("1000x700+30+40 ")", ""},
      {R"("1000X700")", ""},
      {R"("99999999999x700")", ""},
      {R"("1000x700+1+2+3")", ""},
      {R"("+10+10")", ""},
  };
  for (const auto& [value, geometry] : table)
    EXPECT_EQ(load_text(R"({"geometry": )" + value + "}").geometry, geometry) << value;
}

// A byte-order mark, which Windows editors put first, changes nothing.
TEST_F(SettingsTest, AByteOrderMarkIsHarmless) {
  const std::string text = "\xEF\xBB\xBF{\"parallel\": 3, \"options\": {\"quality\": \"720\"}}";
  EXPECT_EQ(load_text(text).parallel, 3);
  EXPECT_EQ(load_text(text).options.quality, "720");
  const OpenedSettings opened = open_settings(path_);
  EXPECT_EQ(opened.problem, "");
  EXPECT_EQ(opened.settings.parallel, 3);
  EXPECT_EQ(read_file(path_), text);
  EXPECT_TRUE(others().empty());
}

// The names beside settings.json that open_settings gave to files it put
// aside.
bool is_broken_name(const std::string& name) {
  static const Pattern form(R"(\Asettings\.json\.broken-\d{8}-\d{6}(-\d+)?\z)");
  return form.matches(name);
}

// Whatever cannot be used is kept, byte for byte, under a name of its own
// beside settings.json, before anything can write over it; the next save
// makes a new settings.json and leaves the kept file alone.
TEST_F(SettingsTest, AnUnusableFileIsKeptAsideUnchangedAndTheNextSaveLeavesIt) {
  const std::string table[] = {
      "{\"parallel\": 3,}",
      "{\"options\": {\"folder\": \"/media/\xff\"}}",
      "\xEF\xBB\xBF{\"parallel\": 3",
      "[{\"parallel\": 3}]",
      "{\"parallel\": 4}\0junk"s,
      std::string(SETTINGS_MAX_BYTES, '['),             // the largest file that is read
      std::string(SETTINGS_MAX_BYTES + 1, ' ') + "{}",  // one byte too many
  };
  for (const std::string& content : table) {
    const std::string shown = content.substr(0, 40);
    TempDir folder;
    const fs::path path = folder / "settings.json";
    write_file(path, content);
    const OpenedSettings opened = open_settings(path);
    EXPECT_EQ(opened.settings, defaults()) << shown;
    EXPECT_NE(opened.problem, "") << shown;
    EXPECT_EQ(opened.keep_error, "") << shown;
    EXPECT_EQ(opened.kept.parent_path(), folder.path()) << shown;
    EXPECT_TRUE(is_broken_name(opened.kept.filename().string())) << opened.kept;
    EXPECT_FALSE(fs::exists(path)) << shown;
    EXPECT_TRUE(read_file(opened.kept) == content) << shown;

    Settings s = defaults();
    s.parallel = 5;
    save_settings(s, path);
    EXPECT_EQ(load_settings(path), s) << shown;
    EXPECT_TRUE(read_file(opened.kept) == content) << shown;
  }
}

TEST_F(SettingsTest, EachReasonIsNamed) {
  const std::pair<std::string, std::string> table[] = {
      {"{\"parallel\": 3,}", "в нём ошибка формата JSON"},
      {"{\"geometry\": \"\xff\"}", "в нём есть байты не в кодировке UTF-8"},
      {"[]", "в нём нет объекта JSON с настройками"},
      {"", ""},
      {" \r\n\t", ""},
      {"\xEF\xBB\xBF", ""},
      {"{}", ""},
  };
  for (const auto& [content, problem] : table) EXPECT_EQ(settings_text_problem(content), problem) << content;
  write_file(path_, std::string(SETTINGS_MAX_BYTES + 1, ' '));
  EXPECT_EQ(open_settings(path_).problem, "он больше 1 МиБ");
  fs::create_directories(path_.parent_path() / "folder" / "settings.json");
  EXPECT_EQ(open_settings(path_.parent_path() / "folder" / "settings.json").problem, "это не обычный файл");
}

// Nothing is lost with no file, or with one that holds nothing: nothing is
// put aside and the user is not bothered.
TEST_F(SettingsTest, AMissingOrEmptyFileIsNoProblem) {
  OpenedSettings opened = open_settings(path_);
  EXPECT_EQ(opened.settings, defaults());
  EXPECT_EQ(opened.problem, "");
  EXPECT_EQ(opened.kept, fs::path());
  for (const std::string content : {"", "\r\n", "\xEF\xBB\xBF"}) {
    write_file(path_, content);
    opened = open_settings(path_);
    EXPECT_EQ(opened.problem, "");
    EXPECT_EQ(opened.kept, fs::path());
    EXPECT_TRUE(others().empty());
  }
}

TEST_F(SettingsTest, AFolderInPlaceOfTheFileIsKeptAsideWithWhatItHolds) {
  write_file(path_ / "inside.txt", "x");
  const OpenedSettings opened = open_settings(path_);
  EXPECT_EQ(opened.problem, "это не обычный файл");
  EXPECT_EQ(read_file(opened.kept / "inside.txt"), "x");
  save_settings(defaults(), path_);
  EXPECT_TRUE(fs::is_regular_file(path_));
}

// Two damaged files within the same second do not meet under one name.
TEST_F(SettingsTest, AKeptFileNeverReplacesAnEarlierOne) {
  std::set<fs::path> kept;
  for (int i = 0; i < 3; ++i) {
    write_file(path_, "{" + std::to_string(i));
    kept.insert(open_settings(path_).kept);
  }
  EXPECT_EQ(kept.size(), 3u);
  for (const fs::path& k : kept) EXPECT_TRUE(is_broken_name(k.filename().string())) << k;
  EXPECT_EQ(others().size(), 3u);
}

TEST_F(SettingsTest, AGoodFileIsLeftAsItIs) {
  Settings s = defaults();
  s.parallel = 4;
  save_settings(s, path_);
  const OpenedSettings opened = open_settings(path_);
  EXPECT_EQ(opened.settings, s);
  EXPECT_EQ(opened.problem, "");
  EXPECT_TRUE(others().empty());
}

TEST_F(SettingsTest, TheLaterOfTwoEqualKeysCounts) {
  const Settings s =
      load_text(R"({"parallel": 4, "options": {"quality": "720", "quality": "mp3"}, "parallel": 3,)"
                R"( "options": {"container": "mkv"}})");
  EXPECT_EQ(s.parallel, 3);
  EXPECT_EQ(s.options.quality, "best");  // the second "options" replaced the first whole
  EXPECT_EQ(s.options.container, "mkv");
}

TEST_F(SettingsTest, UnknownMembersDisappearAtTheNextSave) {
  Settings s = load_text(R"({"extra": 1, "options": {"quality": "480", "old_option": true}})");
  EXPECT_EQ(s.options.quality, "480");
  save_settings(s, path_);
  EXPECT_THAT(read_file(path_), testing::Not(testing::HasSubstr("extra")));
  EXPECT_THAT(read_file(path_), testing::Not(testing::HasSubstr("old_option")));
}

TEST_F(SettingsTest, SaveCreatesMissingFolders) {
  const fs::path deep = home_ / "a" / "b" / "c" / "settings.json";
  save_settings(defaults(), deep);
  EXPECT_EQ(load_settings(deep), defaults());
}

// A save killed in the middle leaves its temporary file; the next save
// removes it. Files of other names stay.
TEST_F(SettingsTest, SaveRemovesTemporaryFilesThatKilledSavesLeft) {
  const std::string left = platform::temporary_name("settings.json");
  write_file(home_ / "data" / left, "left by a killed save");
  write_file(home_ / "data" / "settings.json.notes.tmp", "not a temporary file of a save");
  write_file(home_ / "data" / "settings.tmp", "not one either");
  save_settings(defaults(), path_);
  std::vector<std::string> names = others();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"settings.json.notes.tmp", "settings.tmp"}));
  EXPECT_EQ(load_settings(path_), defaults());
}

TEST_F(SettingsTest, AFailedSaveReportsTheSystemMessageAndLeavesNoTemporaryFile) {
  // The target's name is taken by a folder that cannot be replaced.
  write_file(path_ / "inside", "x");
  try {
    save_settings(defaults(), path_);
    FAIL() << "saving over a folder succeeded";
  } catch (const Error& e) {
    EXPECT_THAT(e.what(), testing::EndsWith(path_.string()));
  }
  EXPECT_EQ(others().size(), 0u);
  EXPECT_EQ(read_file(path_ / "inside"), "x");
}

TEST_F(SettingsTest, AFolderThatCannotBeCreatedIsReported) {
  write_file(home_ / "file", "x");
  EXPECT_THROW(save_settings(defaults(), home_ / "file" / "settings.json"), Error);
}

TEST_F(SettingsTest, DefaultFolderIsDownloadsOrElseHome) {
  EXPECT_EQ(default_folder(), (home_ / "Downloads").string());
  fs::remove(home_ / "Downloads");
  EXPECT_EQ(default_folder(), home_.path().string());
  write_file(home_ / "Downloads", "a file, not a folder");
  EXPECT_EQ(default_folder(), home_.path().string());
}

TEST(ParseGeometry, Table) {
  using G = WindowGeometry;
  const std::pair<std::string, std::optional<G>> table[] = {
      {"1000x700+30+40", G{1000, 700, 30, 40}},
      {"1000x700+-8+-31", G{1000, 700, -8, -31}},
      {"1000x700", G{1000, 700, std::nullopt, std::nullopt}},
      {"1x1+0+0", G{1, 1, 0, 0}},
      {"2147483647x1+-2147483648+0", G{2147483647, 1, -2147483648, 0}},
      {"2147483648x1", std::nullopt},
      {"1x1+2147483648+0", std::nullopt},
      {"0x700", std::nullopt},
      {"700x0+0+0", std::nullopt},
      {"-5x700", std::nullopt},
      {"abc", std::nullopt},
      {"", std::nullopt},
      {"x", std::nullopt},
      {"1000x", std::nullopt},
      {"1000x700+", std::nullopt},
      {"1000x700+30", std::nullopt},
      {"1000x700+30+", std::nullopt},
      {"1000x700-30-40", std::nullopt},
      {"1000x700++30+40", std::nullopt},
      {"1000x700+--30+40", std::nullopt},
      {" 1000x700", std::nullopt},
      {"1000x700\n", std::nullopt},
      {"=1000x700", std::nullopt},
      {"１０００x700", std::nullopt},  // full-width digits
  };
  for (const auto& [text, expected] : table) {
    const std::optional<G> g = parse_geometry(text);
    ASSERT_EQ(g.has_value(), expected.has_value()) << text;
    if (!g) continue;
    EXPECT_EQ(g->width, expected->width) << text;
    EXPECT_EQ(g->height, expected->height) << text;
    EXPECT_EQ(g->x, expected->x) << text;
    EXPECT_EQ(g->y, expected->y) << text;
  }
}

TEST(FitGeometry, Table) {
  const ScreenArea screen{0, 0, 1280, 800};
  // Two monitors side by side, the left one at negative coordinates.
  const ScreenArea wide{-1920, 0, 3200, 1080};
  struct Case {
    std::string saved;
    ScreenArea area;
    std::string fitted;
  };
  const Case table[] = {
      {"1000x700+30+40", screen, "1000x700+30+40"},  // already on the screen
      {"1000x700", screen, "1000x700"},
      {"1280x800+0+0", screen, "1280x800+0+0"},
      {"99999x99999+0+0", screen, "1280x800+0+0"},
      {"1000x700+50000+50000", screen, "1000x700+280+100"},
      {"1000x700+-5000+-5000", screen, "1000x700+0+0"},
      {"1000x700+2000+100", screen, "1000x700+280+100"},  // a monitor that is gone
      {"500x300+1100+600", screen, "500x300+380+180"},    // at least the minimum size fits
      {"1000x700+-1900+10", wide, "1000x700+-1900+10"},
      {"1000x700+-5000+10", wide, "1000x700+-1920+10"},
      {"99999x700+0+0", wide, "3200x700+-1920+0"},
      {"abc", screen, ""},
      {"", screen, ""},
      {"1000x700+30+40", ScreenArea{}, ""},
  };
  for (const Case& c : table) EXPECT_EQ(fit_geometry(c.saved, c.area, 900, 620), c.fitted) << c.saved;
}

TEST(Options, IsAudioExactlyForTheAudioQualities) {
  for (const char* q : {"mp3", "m4a", "audio"}) EXPECT_TRUE(Options{.quality = q}.is_audio()) << q;
  for (const char* q : {"best", "2160", "1440", "1080", "720", "480", "360", "MP3", ""})
    EXPECT_FALSE(Options{.quality = q}.is_audio()) << q;
}

TEST(ParseSpeedLimit, Table) {
  const std::pair<std::string, std::optional<double>> table[] = {
      {"1,5", 1.5},     {" 2 ", 2},      {"\t2\u00a0", 2}, {"+3", 3},      {".5", 0.5}, {"5.", 5},
      {"1e3", 1000},    {"1E+3", 1000},  {"2.5e-1", 0.25}, {"0,25", 0.25}, {"0", {}},   {"-1", {}},
      {"-0", {}},       {"abc", {}},     {"", {}},         {"   ", {}},    {"inf", {}}, {"nan", {}},
      {"infinity", {}}, {"1,000.5", {}}, {"1e", {}},       {"e3", {}},     {".", {}},   {"+", {}},
      {"0x10", {}},     {"1 000", {}},   {"1e999", {}},    {"1e-999", {}}, {"٣", {}},   {"1.5M", {}},
      {"++1", {}},      {"1e3.5", {}},
  };
  for (const auto& [text, expected] : table)
    EXPECT_EQ(parse_speed_limit(text), expected) << '"' << text << '"';
}

TEST(IsValidProxy, Table) {
  const std::pair<std::string, bool> table[] = {
      {"socks5://127.0.0.1:1080", true},
      {"HTTP://host:8080", true},
      {"socks4a://h", true},
      {"  http://h  ", true},
      {"\u3000https://h\u2028", true},
      {"Socks5H://user:pass@h:1", true},
      {"socks4://h", true},
      {"http://h/путь", true},
      {"ftp://h", false},
      {"127.0.0.1:1080", false},
      {"http://", false},
      {"http://a b", false},
      {"http://a\u00a0b", false},
      {"http://a\u2003b", false},
      {"socks6://h", false},
      {"socks://h", false},
      {"http:/h", false},
      {" xhttp://h", false},
      {"http://h\n/x", false},
      {"", false},
      {"http://\xff", false},
  };
  for (const auto& [text, valid] : table) EXPECT_EQ(is_valid_proxy(text), valid) << '"' << text << '"';
}

TEST(WriteCrashLog, EntriesAreSeparatedByOneEmptyLineWithCrLf) {
  TempDir dir;
  const fs::path log = dir / "new" / "folder" / "crash.log";
  write_crash_log("Traceback:\n  frame 1\nError: boom\n", log);
  write_crash_log("Traceback:\r\n  frame 2\r\nError: again\r\n", log);
  EXPECT_EQ(read_file(log),
            "Traceback:\r\n  frame 1\r\nError: boom\r\n\r\n"
            "Traceback:\r\n  frame 2\r\nError: again\r\n\r\n");
}

TEST(WriteCrashLog, SwallowsEveryFailure) {
  TempDir dir;
  fs::create_directories(dir / "crash.log");  // a folder where the file should be
  EXPECT_NO_THROW(write_crash_log("x", dir / "crash.log"));
  write_file(dir / "file", "x");
  EXPECT_NO_THROW(write_crash_log("x", dir / "file" / "crash.log"));
}

}  // namespace
}  // namespace pelmora
