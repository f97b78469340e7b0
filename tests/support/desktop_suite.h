// A test fixture whose suite shares one private X display (with a window
// manager when asked for), one interpreter and one theme. Tk keeps its
// display connection for the life of the process, so a test program opens
// one private display and keeps it. Header only: the tests link the theme.
#pragma once

#include <gtest/gtest.h>

#include "support/desktop.h"
#include "theme/theme.h"
#include "tk/interp.h"

namespace pelmora::test {

template <bool WindowManager>
class DesktopSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    desk_ = new PrivateDesktop(WindowManager);
    tk_ = new tk::Interp;
    theme_ = new Theme(*tk_);
  }
  static void TearDownTestSuite() {
    delete theme_;
    delete tk_;
    delete desk_;
  }
  static inline PrivateDesktop* desk_ = nullptr;
  static inline tk::Interp* tk_ = nullptr;
  static inline Theme* theme_ = nullptr;

  tk::Interp& tk = *tk_;
  Theme& theme = *theme_;
};

}  // namespace pelmora::test
