// What the program tells or offers while its window is not where the user
// looks: the desktop notice at the end of a batch, and the links another
// program put on the clipboard. Pure rules: the parts that show them
// (DesktopNotice, CopiedLinks) ask here and then act.
//
// Thread safety: user-interface thread, like the jobs.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gui/job.h"

namespace pelmora {

// The end of a batch (queue_rules.h, end_batch_if_idle).

// How the jobs of the batch that are still in the table ended: counted
// before the batch is closed, while they still carry `in_batch`.
struct BatchOutcome {
  long long done = 0, failed = 0;
  bool operator==(const BatchOutcome&) const = default;
};
BatchOutcome batch_outcome(const JobTable& jobs);

struct DesktopNoticeText {
  std::string summary, body;
  bool operator==(const DesktopNoticeText&) const = default;
};
inline constexpr std::string_view BATCH_DONE_SUMMARY = "Загрузки завершены";

// The notice at the end of a batch, or nothing: nothing when the user turned
// notices off, when the window is in front (active and not minimised: the
// user sees the list), or when no job of the batch ended done or failed (the
// user stopped or removed them all). The body is "Готово: {done}", with
// " · с ошибками: {failed}" when some failed; when every job failed,
// "Ни одна загрузка не удалась: {failed}".
std::optional<DesktopNoticeText> batch_notice(const BatchOutcome& outcome, bool window_in_front,
                                              bool enabled);

// Links on the clipboard.

// The links of a copied text that are worth offering: those extract_urls
// finds that no job of the table has (in any state), in their order.
std::vector<std::string> offered_links(const JobTable& jobs, std::string_view text);

// The bar's words for the links offered (at least one): "Скопирована ссылка:
// {site}" (site_name, or the link itself when it names no site) for one,
// "Скопировано ссылок: {count}" for more; its button: "Скачать" or "Скачать
// все".
struct OfferText {
  std::string message, button;
  bool operator==(const OfferText&) const = default;
};
OfferText offer_text(const std::vector<std::string>& links);

// Which clipboard changes are offered: none of the program's own copies, and
// not the same text twice in a row (a text copied again, or a change that
// brings back what was last seen, shows nothing new). The program's own
// copies count as seen, so copying a link from a card and then the same link
// elsewhere offers nothing.
class CopyFilter {
 public:
  // The clipboard changed to `text`; `own` when this program put it there.
  // True when the text is new and from another program.
  bool take(std::string_view text, bool own);

 private:
  std::optional<std::string> last_;
};

}  // namespace pelmora
