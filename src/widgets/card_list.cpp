#include "widgets/card_list.h"

#include <algorithm>
#include <cmath>

#include "engine/format.h"

namespace pelmora {

namespace {

constexpr int GAP = 8;  // below every card, at 96 dpi

}  // namespace

CardList::CardList(const tk::Window& parent, std::string_view name, Theme& theme, Actions actions)
    : frame(parent.create("ttk::frame", name)),
      canvas(frame.create("canvas", "canvas",
                          {{"-background", BG},
                           {"-highlightthickness", 0},
                           {"-borderwidth", 0},
                           // The list takes the focus by a click, not by Tab.
                           {"-takefocus", 0},
                           {"-yscrollincrement", theme.px(24)}})),
      scrollbar(frame.create("ttk::scrollbar", "scrollbar", {{"-orient", "vertical"}})),
      _theme(theme),
      _actions(std::move(actions)) {
  try {
    frame.grid_rowconfigure(0, {{"-weight", 1}});
    frame.grid_columnconfigure(0, {{"-weight", 1}});
    canvas.grid({{"-row", 0}, {"-column", 0}, {"-sticky", "nsew"}});
    scrollbar.grid(
        {{"-row", 0}, {"-column", 1}, {"-sticky", "ns"}, {"-padx", tk::Obj::list({theme.px(4), 0})}});
    // The scroll bar moves the view through the list, which binds the cards
    // for where it went before anything is drawn there.
    scrollbar.configure({{"-command", scrollbar.command([this](tk::Args args) {
                            _yview(std::vector<tk::Obj>(args.begin(), args.end()));
                          })}});
    canvas.configure({{"-yscrollcommand", canvas.command([this](tk::Args args) {
                         if (args.size() >= 2) _on_view(args[0], args[1]);
                       })}});
    canvas.bind("<Configure>", [this](const tk::Event& e) { _on_resize(e.width, e.height); });
    canvas.bind("<Button-1>", [this] { canvas.focus(); });
    canvas.bind("<Prior>", [this] { _yview({tk::Obj("scroll"), tk::Obj(-1), tk::Obj("pages")}); });
    canvas.bind("<Next>", [this] { _yview({tk::Obj("scroll"), tk::Obj(1), tk::Obj("pages")}); });
    canvas.bind("<Home>", [this] { _yview({tk::Obj("moveto"), tk::Obj(0.0)}); });
    canvas.bind("<End>", [this] { _yview({tk::Obj("moveto"), tk::Obj(1.0)}); });
    frame.interp().bind_wheel(scrollbar.path(), [this](int delta, std::string_view) {
      _scroll(delta);
      throw tk::Break();  // neither the scroll bar's own step nor the window's binding
    });
    _update_region();
  } catch (...) {
    try {
      frame.destroy();
    } catch (...) {
    }
    throw;
  }
}

CardList::~CardList() {
  *_alive = false;
  try {
    _slots.clear();
    frame.destroy();
  } catch (...) {
    // The interpreter is being torn down; its windows go with it.
  }
}

CardList::Slot& CardList::_new_slot() {
  // The card's callbacks reach it through this cell, set once it exists.
  auto self = std::make_shared<JobCard*>(nullptr);
  auto forward = [self](const std::function<void(JobCard&)>& action) {
    return [self, &action] {
      if (*self && action) action(**self);
    };
  };
  auto select = [this, self] {
    canvas.focus();
    if (*self && _actions.select) _actions.select(**self);
  };
  auto menu = [this, self](const tk::Event& e) {
    if (*self && _actions.menu) _actions.menu(**self, e);
  };
  const std::string name = "card" + std::to_string(_slots.size());
  auto card =
      std::make_unique<JobCard>(canvas, name, _theme, ICON_VIDEO, forward(_actions.primary),
                                forward(_actions.folder), forward(_actions.log), forward(_actions.remove),
                                select, forward(_actions.open), menu, [this, self](int index) {
                                  if (*self && _actions.fix) _actions.fix(**self, index);
                                });
  *self = card.get();
  tk::Options item{
      {"-window", card->frame.path()}, {"-anchor", "nw"}, {"-width", _width}, {"-state", "hidden"}};
  if (_card_height > 0) item.push_back({"-height", _card_height});
  std::vector<tk::Obj> create{tk::Obj(canvas.path()), tk::Obj("create"), tk::Obj("window"), tk::Obj(0),
                              tk::Obj(0)};
  for (const auto& [option, value] : item) {
    create.emplace_back(option);
    create.push_back(value);
  }
  std::string id = canvas.interp().call_argv(create).str();
  _slots.push_back(Slot{std::move(card), std::move(id), NO_ROW});
  return _slots.back();
}

CardList::Slot* CardList::_slot_of(JobCard& card) {
  for (Slot& slot : _slots)
    if (slot.card.get() == &card) return &slot;
  return nullptr;
}

void CardList::_measure() {
  // A card's height is known once Tk has laid it out, which takes the idle
  // tasks, and those draw whatever is pending. So the card is measured
  // hidden (a card's height does not depend on what it shows), and before
  // any row exists where possible: when the list first gets its size (see
  // _on_resize), so that adding rows later draws nothing half-laid-out.
  Slot& slot = _slots.empty() ? _new_slot() : _slots.front();
  canvas.call("itemconfigure", slot.item, "-state", "hidden");
  canvas.interp().update_idletasks();
  _card_height = std::max(slot.card->frame.reqheight(), 1);
  _pitch = _card_height + _theme.px(GAP);
  for (Slot& s : _slots) canvas.call("itemconfigure", s.item, "-height", _card_height);
  if (slot.row != NO_ROW) _place(slot, slot.row);
  _update_region();
  _fit_bar();
}

void CardList::_fit_bar() {
  // The canvas is as tall as the list's frame; 1 until it is laid out.
  const int height = frame.height();
  if (_pitch == 0 || height <= 1) return;
  const bool needed = static_cast<long long>(_rows) * _pitch > height;
  if (needed == _bar_shown) return;
  // Shown or hidden now, before anything is drawn, and the cards take the
  // width that the canvas will have, so no picture shows them at the old
  // width beside (or under) the bar.
  if (needed)
    scrollbar.grid();
  else
    scrollbar.grid_remove();
  _bar_shown = needed;
  const int width = frame.width() - (needed ? scrollbar.reqwidth() + _theme.px(4) : 0);
  if (width > 0 && width != _width) {
    _width = width;
    for (Slot& slot : _slots) canvas.call("itemconfigure", slot.item, "-width", _width);
    _update_region();
  }
}

void CardList::_update_region() {
  const long long height = static_cast<long long>(_rows) * _pitch;
  canvas.configure({{"-scrollregion", tk::Obj::list({0, 0, _width, height})}});
}

void CardList::set_rows(std::size_t rows) {
  _rows = rows;
  _dirty = true;
  _update_region();
  _fit_bar();
  if (!_idle_armed) {
    _idle_armed = true;
    std::weak_ptr<bool> alive = _alive;
    canvas.interp().after_idle([this, alive] {
      const auto live = alive.lock();
      if (!live || !*live) return;
      _idle_armed = false;
      if (_dirty) _layout();
    });
  }
}

void CardList::sync() {
  if (_dirty) _layout();
}

JobCard* CardList::card_of(std::size_t row) {
  for (Slot& slot : _slots)
    if (slot.row == row) return slot.card.get();
  return nullptr;
}

void CardList::_place(Slot& slot, std::size_t row) {
  slot.row = row;
  canvas.call("coords", slot.item, 0, static_cast<long long>(row) * _pitch);
  canvas.call("itemconfigure", slot.item, "-state", "normal");
}

void CardList::_layout() {
  // Measuring runs the idle tasks, and with them the view notifications that
  // lead back here: the outer call finishes the work.
  if (_laying_out) return;
  _laying_out = true;
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{_laying_out};
  const bool rows_changed = _dirty;
  _dirty = false;
  if (_rows > 0 && _pitch == 0) _measure();
  // The rows in view and one screen of them above and below.
  const double top = canvas.call("canvasy", 0).to_double();
  const int height = std::max(canvas.height(), 1);
  std::size_t first = 0, last = 0;
  if (_pitch > 0 && _rows > 0) {
    const double lo = std::floor((top - height) / _pitch);
    const double hi = std::ceil((top + 2.0 * height) / _pitch);
    first = static_cast<std::size_t>(std::clamp(lo, 0.0, static_cast<double>(_rows)));
    last = static_cast<std::size_t>(std::clamp(hi, 0.0, static_cast<double>(_rows)));
  }
  // Cards whose row stays in range keep it; the others become free. Kept
  // cards show what their row holds now, which is another thing when the
  // rows changed; an unchanged value costs the card nothing.
  std::vector<bool> covered(last - first, false);
  std::vector<Slot*> free;
  for (Slot& slot : _slots) {
    if (slot.row != NO_ROW && slot.row >= first && slot.row < last) {
      covered[slot.row - first] = true;
      if (rows_changed) _actions.bind(*slot.card, slot.row);
    } else {
      if (slot.row != NO_ROW && _actions.release) _actions.release(*slot.card);
      slot.row = NO_ROW;
      free.push_back(&slot);
    }
  }
  std::size_t next_free = 0;
  for (std::size_t row = first; row < last; ++row) {
    if (covered[row - first]) continue;
    Slot& slot = next_free < free.size() ? *free[next_free++] : _new_slot();
    _place(slot, row);
    _actions.bind(*slot.card, row);
  }
  // Cards out of use are hidden, and an animated bar in one stops: it would
  // step on out of sight.
  for (std::size_t i = next_free; i < free.size(); ++i) {
    canvas.call("itemconfigure", free[i]->item, "-state", "hidden");
    free[i]->card->stop_animation();
  }
}

void CardList::_on_resize(int width, int height) {
  (void)height;
  if (width > 0) _width = width;
  for (Slot& slot : _slots) canvas.call("itemconfigure", slot.item, "-width", _width);
  _update_region();
  // The list has its size: the first card is measured now, while there are
  // no rows to draw, and never again.
  if (_pitch == 0)
    _measure();
  else
    _fit_bar();
  _layout();
}

void CardList::_on_view(const tk::Obj& first, const tk::Obj& last) {
  scrollbar.call("set", first, last);
  const bool all_visible = first.to_double() <= 0 && last.to_double() >= 1;
  if (all_visible && _bar_shown) {
    scrollbar.grid_remove();
    _bar_shown = false;
  } else if (!all_visible && !_bar_shown) {
    scrollbar.grid();  // back with the options it had before grid_remove
    _bar_shown = true;
  }
  // The view may have moved by other means than the list's own (the canvas
  // keeps it inside a scroll region that shrank): the cards follow. Not
  // before the first card is measured: that runs the idle tasks, and the
  // canvas calls this while it draws, which is one of them.
  if (_pitch > 0) _layout();
}

void CardList::_yview(const std::vector<tk::Obj>& args) {
  std::vector<tk::Obj> call{tk::Obj(canvas.path()), tk::Obj("yview")};
  call.insert(call.end(), args.begin(), args.end());
  canvas.interp().call_argv(call);
  _layout();
}

void CardList::on_wheel(int delta, std::string_view widget) {
  // Inside means the list's own path followed by nothing or by ".": a sibling
  // whose name merely begins with the list's name is not inside it.
  const std::string& path = frame.path();
  const bool inside =
      widget.starts_with(path) && (widget.size() == path.size() || widget[path.size()] == '.');
  if (inside && scrollbar.mapped()) _scroll(delta);
}

void CardList::_scroll(int delta) {
  const long long units = -round_half_even(delta / 120.0) * 2;
  if (units != 0) _yview({tk::Obj("scroll"), tk::Obj(units), tk::Obj("units")});
}

void CardList::scroll_to_end() {
  sync();  // the first card gives the rows their height
  _update_region();
  canvas.call("yview", "moveto", 1.0);
  _layout();
}

}  // namespace pelmora

namespace pelmora {

void CardList::see(std::size_t row) {
  sync();
  if (row >= _rows || _pitch == 0) return;
  const double top = canvas.call("canvasy", 0).to_double();
  const double height = std::max(canvas.height(), 1);
  const double y0 = static_cast<double>(row) * _pitch;
  const double y1 = y0 + _card_height;
  double target = top;
  if (y0 < top)
    target = y0;
  else if (y1 > top + height)
    target = y1 - height;
  if (target == top) return;
  _yview({tk::Obj("moveto"), tk::Obj(target / (static_cast<double>(_rows) * _pitch))});
}

}  // namespace pelmora
