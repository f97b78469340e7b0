// Shared libraries loaded while the program runs (POSIX only), for those
// that most runs never need: loading them at start costs mapping and
// relocating them and all they depend on.
#pragma once

namespace pelmora::platform {

// Loads the library `soname` for the rest of the process: it is never
// unloaded, so that the functions taken from it stay valid in every thread.
// Null when it cannot be loaded.
void* load_for_process(const char* soname);

// The address of the function `name` in `library`; null when it has none.
void* function_address(void* library, const char* name);

// Sets `function` to the function `name` of `library`; false when it has none.
template <typename F>
bool resolve(void* library, const char* name, F& function) {
  function = reinterpret_cast<F>(function_address(library, name));
  return function != nullptr;
}

}  // namespace pelmora::platform
