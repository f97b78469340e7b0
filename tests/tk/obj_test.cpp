// Values crossing into Tcl and back, without an interpreter.
#include "tk/obj.h"

#include <gtest/gtest.h>

namespace pelmora::tk {
namespace {

TEST(Obj, TextsRoundTripAsUtf8) {
  // The explicit length keeps the embedded NUL: 3 + 1 + 6 = 10 characters, where a plain literal
  // would end after "nul".
  const std::string texts[] = {
      "",
      "plain",
      "Скачать видео",
      std::string("nul\0inside", 10),
      "\xF0\x9F\x98\x80 emoji outside the BMP",
      "tab\tnewline\n{brace [bracket $dollar \\backslash \"quote",
  };
  for (const std::string& text : texts) {
    Obj o(text);
    EXPECT_EQ(o.str(), text);
  }
}

TEST(Obj, NullTextPointerIsTheEmptyText) {
  const char* none = nullptr;
  Obj o(none);
  ASSERT_TRUE(o);
  EXPECT_EQ(o.str(), "");
}

TEST(Obj, ListsKeepEveryElementWhole) {
  // Joined with bare spaces, "a b" would split, the empty item would vanish and the lone braces
  // would not parse; seven items come back only if each is quoted.
  std::vector<std::string> items = {"a b", "{", "}", "[exec x]", "", "$v", "\\"};
  Obj list = Obj::strings(items);
  EXPECT_EQ(list.to_strings(), items);
  Obj nested = Obj::list({"x", Obj::list({1, 2.5, "y z"})});
  auto outer = nested.to_list();
  ASSERT_EQ(outer.size(), 2u);
  EXPECT_EQ(outer[1].to_list()[0].to_int(), 1);
  EXPECT_DOUBLE_EQ(outer[1].to_list()[1].to_double(), 2.5);
  EXPECT_EQ(outer[1].to_list()[2].str(), "y z");
}

TEST(Obj, BytesStayBytes) {
  // 0xFF never occurs in UTF-8, and 0xC0 0x80 is how Tcl itself stores a NUL in text, so a detour
  // through text would alter these bytes.
  const std::uint8_t raw[] = {0x89, 'P', 'N', 'G', 0x00, 0xFF, 0xC0, 0x80};
  Obj o = Obj::bytes(std::span<const std::uint8_t>(raw));
  EXPECT_EQ(o.to_bytes(), std::vector<std::uint8_t>(std::begin(raw), std::end(raw)));
}

TEST(Obj, FailedConversionsThrowTclError) {
  EXPECT_THROW(Obj("12x").to_int(), TclError);
  EXPECT_THROW(Obj("one").to_double(), TclError);
  EXPECT_THROW(Obj("maybe").to_bool(), TclError);
  EXPECT_THROW(Obj("{unbalanced").to_list(), TclError);
  EXPECT_EQ(Obj("-42").to_int(), -42);
  EXPECT_TRUE(Obj("yes").to_bool());
  // Catching the base type shows that callers need not know TclError; that this input throws at
  // all is settled by the first check.
  try {
    Obj("12x").to_int();
  } catch (const pelmora::Error& e) {  // one error type for callers
    EXPECT_NE(std::string(e.what()).find("12x"), std::string::npos);
  }
}

TEST(Obj, CopiesShareOneValue) {
  Obj a("value");
  Obj b = a;
  EXPECT_EQ(a.get(), b.get());
  Obj c = std::move(b);
  // The move hands the reference to c and leaves b empty, which tests false.
  EXPECT_FALSE(b);  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(c.str(), "value");
  EXPECT_EQ(Obj().str(), "");
}

}  // namespace
}  // namespace pelmora::tk
