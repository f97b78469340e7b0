// The vertical list of job cards, for a queue of any length: only the cards
// in view, and one screen of margin above and below, are Tk windows.
//
// The list is a canvas whose scroll region is as tall as all its rows, one
// row per card, each row the card's height plus px(8) of space below. A small
// pool of JobCard widgets sits in it as canvas window items; as the view
// moves, the cards whose rows left the margin are moved to the rows that
// entered it and re-bound: the owner is asked to render the row into the
// card (`bind`). The rows themselves are the owner's: the list knows only how
// many there are. A window may not be taller than 32,767 pixels on X11 (and
// Windows has limits of its own), so no window here ever grows with the rows;
// the canvas's coordinates do.
//
// Because a card shows different rows over time, it holds nothing of a row
// beyond what it displays: the owner keeps each row's state (the cover, the
// selection) and hands it over in `bind`. A card's callbacks name the card;
// the owner knows which row it shows since its last `bind`.
//
// Scrolling: the scroll bar shows the real length and position; the wheel
// moves round(delta / 120) x 2 units of px(24), towards the top for a
// positive delta, only while the pointer is over the list and part of it is
// hidden; Page Up and Page Down move a screen, Home and End go to the ends,
// while the list has the keyboard focus (a click on a card or on the list
// gives it). The scroll bar is shown only while part of the rows is out of
// view. All of this follows the toolkit's <Configure> and view-change
// notifications and the list's own scrolling; nothing runs on a timer.
//
// Thread safety: UI thread only.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "theme/theme.h"
#include "tk/window.h"
#include "widgets/job_card.h"

namespace pelmora {

class CardList {
 public:
  struct Actions {
    // Renders row `row` into `card`: texts, selection, cover, glyph. Called
    // when a card comes into use for a row and whenever the rows changed.
    std::function<void(JobCard& card, std::size_t row)> bind;
    // The card no longer shows the row it was bound to.
    std::function<void(JobCard& card)> release;
    // The card's buttons and clicks, as JobCard raises them.
    std::function<void(JobCard&card)> primary, folder, log, remove, select, open;
    std::function<void(JobCard& card, const tk::Event& event)> menu;
    // The card's fix button `index` (JobCard::fix_buttons).
    std::function<void(JobCard& card, int index)> fix;
  };

  // Creates the list as the ttk frame `name` in `parent`, with no rows.
  CardList(const tk::Window& parent, std::string_view name, Theme& theme, Actions actions);
  // Destroys the list's widgets. Never throws.
  ~CardList();
  CardList(const CardList&) = delete;
  CardList& operator=(const CardList&) = delete;

  const tk::Window frame;      // the list itself; its owner lays it out
  const tk::Window canvas;     // the viewport; takes the keyboard focus
  const tk::Window scrollbar;  // vertical; in the grid only while needed

  // The rows changed: there are `rows` of them now, and any row may show
  // something else than before. The view keeps its place as far as the
  // rows allow. The cards are re-bound at the next idle moment, or at once
  // by sync().
  void set_rows(std::size_t rows);
  std::size_t rows() const { return _rows; }
  // Binds what set_rows left for later, now.
  void sync();
  // The card that shows `row`, or null while the row is out of the bound
  // range.
  JobCard* card_of(std::size_t row);

  // A wheel event: `delta` in Windows' units (+120 per notch away from the
  // user), `widget` the path of the window the event arrived at. The list
  // scrolls only when that window is the list or lies inside it and the
  // scroll bar is shown.
  void on_wheel(int delta, std::string_view widget);
  // Shows the last row at the bottom of the view, with every card bound.
  void scroll_to_end();
  // Moves the view as little as needed to show the whole of `row` (below
  // rows()), with every card bound.
  void see(std::size_t row);

  // The cards that exist, bound or not: the list's Tk windows grow with
  // these, not with the rows.
  std::size_t pool_size() const { return _slots.size(); }
  // The distance from one row's top to the next, in pixels.
  int pitch() const { return _pitch; }

 private:
  struct Slot {
    std::unique_ptr<JobCard> card;
    std::string item;          // the canvas window item that carries the card
    std::size_t row = NO_ROW;  // the row shown, NO_ROW when unused (hidden)
  };
  static constexpr std::size_t NO_ROW = static_cast<std::size_t>(-1);

  Slot& _new_slot();
  Slot* _slot_of(JobCard& card);
  void _measure();
  void _update_region();
  // Shows or hides the scroll bar for the rows there are, at once.
  void _fit_bar();
  void _on_view(const tk::Obj& first, const tk::Obj& last);
  void _on_resize(int width, int height);
  // Moves the view, then binds the cards for where it went.
  void _yview(const std::vector<tk::Obj>& args);
  void _scroll(int delta);
  void _layout();
  void _place(Slot& slot, std::size_t row);

  Theme& _theme;
  Actions _actions;
  std::deque<Slot> _slots;  // a deque: a new card moves none of the others
  std::size_t _rows = 0;
  int _pitch = 0;        // card height + gap; 0 until the first card is measured
  int _card_height = 0;  // the requested height every card has
  int _width = 1;        // the canvas's width, which every card takes
  bool _dirty = false;   // rows changed since the last layout: re-bind every card
  bool _idle_armed = false;
  bool _laying_out = false;
  bool _bar_shown = true;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace pelmora
