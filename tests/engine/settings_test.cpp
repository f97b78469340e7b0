#include "engine/settings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <optional>
#ifndef _WIN32
#include <unistd.h>
#endif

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
    "  \"geometry\": \"\"\r\n"
    "}";

TEST_F(SettingsTest, SavesTheDefaultsAsSixteenLinesByteForByte) {
  Settings s;
  s.options.folder = "C:\\Users\\Иван\\Downloads";
  save_settings(s, path_);
  const std::string text = read_file(path_);
  EXPECT_EQ(text, kDefaultFile);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 15);
  EXPECT_TRUE(others().empty());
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
               .cookies_file = "/home/u/cookies.txt",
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
    s.geometry = value;
    save_settings(s, path_);
    const std::string text = read_file(path_);
    EXPECT_TRUE(text.ends_with("  \"geometry\": " + written + "\r\n}")) << text;
    EXPECT_EQ(load_settings(path_).geometry, value);
  }
}

TEST_F(SettingsTest, TextThatIsNotUtf8IsSavedReadable) {
  Settings s = defaults();
  s.geometry =
      "a\xff"
      "b";
  save_settings(s, path_);
  EXPECT_EQ(load_settings(path_).geometry, "a\uFFFDb");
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
      "\xEF\xBB\xBF{\"parallel\": 3}",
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

TEST_F(SettingsTest, GeometryIsTakenUnchangedWhenItIsAString) {
  EXPECT_EQ(load_text(R"({"geometry": "nonsense"})").geometry, "nonsense");
  EXPECT_EQ(load_text(R"({"geometry": 800})").geometry, "");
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
