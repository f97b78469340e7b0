#include "engine/handover.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelmora {
namespace {

using ::testing::ElementsAreArray;
using namespace std::string_literals;

TEST(Handover, TextsComeBackAsTheyWere) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {""},
      {"https://example.com/watch?v=1"},
      {"Смотри: https://example.com/a\nи https://example.com/b", "второй\r\nтекст:\x01", "1:\n"},
      {"PELMORA-HANDOVER 1\n0\n"},
      {std::string(100000, 'x'), "12:"},
  };
  for (const std::vector<std::string>& texts : cases) {
    const std::optional<std::string> message = encode_handover(texts);
    ASSERT_TRUE(message);
    const DecodedHandover decoded = decode_handover(*message);
    ASSERT_TRUE(decoded.texts) << decoded.error;
    EXPECT_THAT(*decoded.texts, ElementsAreArray(texts));
    EXPECT_TRUE(decoded.error.empty());
  }
}

TEST(Handover, TheFormatIsTheDocumentedOne) {
  EXPECT_EQ(encode_handover({"ab", "в"}), "PELMORA-HANDOVER 1\n2\n2:ab\n2:в\n");
  EXPECT_EQ(encode_handover({}), "PELMORA-HANDOVER 1\n0\n");
}

TEST(Handover, BytesThatAreNotUtf8AreReplacedWhenSent) {
  const std::optional<std::string> message =
      encode_handover({"a\xff"
                       "b"});
  ASSERT_TRUE(message);
  const DecodedHandover decoded = decode_handover(*message);
  ASSERT_TRUE(decoded.texts);
  EXPECT_THAT(*decoded.texts, ElementsAreArray({"a\uFFFDb"s}));
}

TEST(Handover, WhatWouldExceedTheLimitIsNotSent) {
  EXPECT_FALSE(encode_handover({std::string(HANDOVER_LIMIT, 'x')}));
  EXPECT_FALSE(encode_handover(std::vector<std::string>(HANDOVER_LIMIT / 8, "1234567")));
  EXPECT_FALSE(encode_handover(std::vector<std::string>(HANDOVER_MAX_TEXTS + 1, "")));
  EXPECT_TRUE(encode_handover(std::vector<std::string>(HANDOVER_MAX_TEXTS, "")));
}

TEST(Handover, MalformedMessagesAreDroppedWithTheReason) {
  struct Case {
    std::string bytes;
    const char* reason;
  };
  const Case cases[] = {
      {"", "не сообщение программы"},
      {"garbage", "не сообщение программы"},
      {"pelmora-handover 1\n0\n", "не сообщение программы"},
      {"PELMORA-HANDOVER \n0\n", "повреждён заголовок"},
      {"PELMORA-HANDOVER 01\n0\n", "повреждён заголовок"},
      {"PELMORA-HANDOVER +1\n0\n", "повреждён заголовок"},
      {"PELMORA-HANDOVER 1", "повреждён заголовок"},
      {"PELMORA-HANDOVER 2\n0\n", "неизвестная версия 2"},
      {"PELMORA-HANDOVER 1\n", "повреждено число текстов"},
      {"PELMORA-HANDOVER 1\n-1\n", "повреждено число текстов"},
      {"PELMORA-HANDOVER 1\n99999\n", "повреждено число текстов"},
      {"PELMORA-HANDOVER 1\n1\n", "повреждён текст 1"},
      {"PELMORA-HANDOVER 1\n1\n3:ab\n", "повреждён текст 1"},
      {"PELMORA-HANDOVER 1\n1\n2:ab", "повреждён текст 1"},
      {"PELMORA-HANDOVER 1\n1\n2:abc", "повреждён текст 1"},
      {"PELMORA-HANDOVER 1\n1\n02:ab\n", "повреждён текст 1"},
      {"PELMORA-HANDOVER 1\n1\n9999999999:ab\n", "повреждён текст 1"},
      {"PELMORA-HANDOVER 1\n2\n1:a\n", "повреждён текст 2"},
      {"PELMORA-HANDOVER 1\n1\n2:\xc3\x28\n", "текст 1 не в UTF-8"},
      {"PELMORA-HANDOVER 1\n1\n1:a\nX", "лишние байты в конце"},
      {"PELMORA-HANDOVER 1\n0\n\n", "лишние байты в конце"},
      {"PELMORA-HANDOVER 1\n1\n" + std::to_string(HANDOVER_LIMIT) + ":" + std::string(HANDOVER_LIMIT, 'x') +
           "\n",
       "сообщение больше 1048576 байт"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes.substr(0, 60)));
    const DecodedHandover decoded = decode_handover(c.bytes);
    EXPECT_FALSE(decoded.texts);
    EXPECT_EQ(decoded.error, c.reason);
  }
}

}  // namespace
}  // namespace pelmora
