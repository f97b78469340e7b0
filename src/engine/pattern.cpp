/*
 * Compiles an expression once in the constructor and runs it in search(), which copies no text:
 * the views it returns point into the caller's subject and must not outlive it. The compiled code
 * is only read after construction, while each search makes its own match data, and this split lets
 * threads share one Pattern.
 */
#include "engine/pattern.h"

// Must come before pcre2.h, which maps its generic names to the 8-bit functions by it.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <stdexcept>
#include <string>

namespace pelmora {

struct Pattern::Code {
  pcre2_code* code = nullptr;
  ~Code() { pcre2_code_free(code); }
};

Pattern::Pattern(std::string_view expression, unsigned extra) : code_(std::make_unique<Code>()) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  code_->code =
      pcre2_compile(reinterpret_cast<PCRE2_SPTR>(expression.data()), expression.size(),
                    PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF | extra, &error, &offset, nullptr);
  if (!code_->code) {
    PCRE2_UCHAR message[256];
    pcre2_get_error_message(error, message, sizeof message);
    throw std::logic_error("bad expression at " + std::to_string(offset) + ": " +
                           reinterpret_cast<const char*>(message));
  }
  // Faster matching where the JIT is available; the interpreter otherwise.
  pcre2_jit_compile(code_->code, PCRE2_JIT_COMPLETE);
}

// Defined here because unique_ptr needs the complete Code to delete it.
Pattern::~Pattern() = default;

std::optional<std::vector<std::string_view>> Pattern::search(std::string_view subject) const {
  struct MatchData {
    pcre2_match_data* data;
    ~MatchData() { pcre2_match_data_free(data); }
  } md{pcre2_match_data_create_from_pattern(code_->code, nullptr)};
  if (!md.data) return std::nullopt;
  const int rc = pcre2_match(code_->code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0, 0,
                             md.data, nullptr);
  if (rc <= 0) return std::nullopt;  // no match, or a matching error such as a resource limit
  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(md.data);
  // Counted from the expression, not from rc, so callers may index every group: "(a)|(b)" on "a"
  // gives rc 2 but three pairs, the last one unset.
  const uint32_t pairs = pcre2_get_ovector_count(md.data);
  std::vector<std::string_view> groups;
  groups.reserve(pairs);
  for (uint32_t i = 0; i < pairs; ++i) {
    const PCRE2_SIZE start = ovector[2 * i], end = ovector[2 * i + 1];
    // An end before the start can come from \K inside a lookahead; substr would get a huge length.
    if (start == PCRE2_UNSET || end < start)
      groups.emplace_back();
    else
      groups.push_back(subject.substr(start, end - start));
  }
  return groups;
}

}  // namespace pelmora
