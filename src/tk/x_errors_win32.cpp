/*
 * Empty definitions, so callers need no platform check of their own.
 */
#include "tk/x_errors.h"

namespace pelmora::tk {

void install_x_error_handler() {}
void watch_x_errors(Interp&) {}
void forget_x_errors(Interp&) {}

}  // namespace pelmora::tk
