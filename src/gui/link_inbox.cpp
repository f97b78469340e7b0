#include "gui/link_inbox.h"

#include "engine/handover.h"
#include "engine/unicode_text.h"
#include "platform/window_front.h"

namespace pelmora {

namespace {

// The texts as one, as if pasted one after the other.
std::string joined(const std::vector<std::string>& texts) {
  std::string out;
  for (const std::string& text : texts) {
    if (!out.empty()) out += '\n';
    out += text;
  }
  return out;
}

}  // namespace

LinkInbox::LinkInbox(tk::Interp& tk, std::shared_ptr<EventQueue> events,
                     std::unique_ptr<platform::InstanceServer> server,
                     std::function<void(std::string_view)> add_text,
                     std::function<void(std::string_view)> log)
    : tk_(tk), add_text_(std::move(add_text)), log_(std::move(log)), server_(std::move(server)) {
  if (!server_) return;
  // The server's thread holds only the queue: it decodes, posts and answers
  // the sender at once, so that the sender ends without waiting for the
  // window.
  server_->serve(
      [events](platform::InstanceDelivery delivery) {
        HandoverEvent event;
        switch (delivery.kind) {
          case platform::InstanceDelivery::Kind::stranger:
            event.dropped = "соединение от процесса другого пользователя";
            break;
          case platform::InstanceDelivery::Kind::oversized:
            event.dropped = "сообщение больше " + std::to_string(HANDOVER_LIMIT) + " байт";
            break;
          case platform::InstanceDelivery::Kind::message: {
            DecodedHandover decoded = decode_handover(delivery.bytes);
            if (decoded.texts)
              event.texts = std::move(*decoded.texts);
            else
              event.dropped = std::move(decoded.error);
            break;
          }
        }
        const bool taken = event.dropped.empty();
        events->post(std::move(event));
        return taken;
      },
      HANDOVER_LIMIT);
}

// The server stops (and its thread ends) before the queue it posts to could
// go: the App owns both, and the inbox is made after the queue.
LinkInbox::~LinkInbox() = default;

void LinkInbox::add_texts(const std::vector<std::string>& texts) {
  const std::string text = joined(texts);
  if (!is_blank(text)) add_text_(text);
}

void LinkInbox::on_handover(const HandoverEvent& event) {
  if (!event.dropped.empty()) {
    log_("Сообщение от другого запуска отброшено: " + event.dropped + ".");
    return;
  }
  bring_window_to_front();
  add_texts(event.texts);
}

void LinkInbox::bring_window_to_front() {
  tk_.call("wm", "deiconify", ".");
  tk_.call("raise", ".");
  platform::bring_to_front(std::stoull(tk_.call("winfo", "id", ".").str(), nullptr, 16));
}

}  // namespace pelmora
