// Regular expressions of the engine: PCRE2 with Unicode-aware classes.
#pragma once

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace pelmora {

// One compiled expression. \d, \w and \s are Unicode-aware (PCRE2_UTF |
// PCRE2_UCP). A subject that is not valid UTF-8 is never an error: its
// invalid sequences simply match nothing.
//
// Thread safety: a Pattern is immutable after construction; any number of
// threads may search with it at once. Meant to live in function-local
// statics, compiled once for the whole program.
class Pattern {
 public:
  // `extra` adds PCRE2 options (PCRE2_CASELESS, say). An expression that does
  // not compile is a programming error: throws std::logic_error.
  explicit Pattern(std::string_view expression, unsigned extra = 0);
  ~Pattern();
  Pattern(const Pattern&) = delete;
  Pattern& operator=(const Pattern&) = delete;

  // The leftmost match in `subject`, as Python's re.search finds it: element
  // 0 is the whole match, then one element per group (empty when the group
  // took no part). nullopt when nothing matches.
  std::optional<std::vector<std::string_view>> search(std::string_view subject) const;
  bool matches(std::string_view subject) const { return search(subject).has_value(); }

 private:
  struct Code;
  std::unique_ptr<Code> code_;
};

}  // namespace pelmora
