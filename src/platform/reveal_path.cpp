/*
 * Builds, by string work alone, the texts that ask a file manager to select a file. file_uri
 * encodes the path first; show_items_argv then puts the URI unescaped into the tool's value
 * syntax, which holds because quotes and commas have become percent codes.
 */
#include "platform/reveal_path.h"

namespace pelmora::platform {

// Windows file names cannot contain a double quote, so the path cannot close the quoted part
// early.
std::wstring explorer_select_command_line(const std::wstring& path) {
  return L"explorer /select,\"" + path + L"\"";
}

std::string file_uri(const std::string& absolute_path) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  for (const unsigned char c : absolute_path) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
    if (plain) {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += hex[c >> 4];
      uri += hex[c & 0xF];
    }
  }
  return uri;
}

std::vector<std::string> show_items_argv(const std::filesystem::path& tool, const std::string& bus_address,
                                         const std::string& uri) {
  static constexpr char kName[] = "org.freedesktop.FileManager1";
  static constexpr char kPath[] = "/org/freedesktop/FileManager1";
  static constexpr char kMethod[] = "org.freedesktop.FileManager1.ShowItems";
  const std::string program = tool.string();
  const std::string name = tool.filename().string();
  if (name.starts_with("gdbus")) {
    // gdbus reads each argument as GVariant text; the URI holds no quote.
    return {program,         "call", "--address", bus_address, "--dest",          kName,
            "--object-path", kPath,  "--method",  kMethod,     "['" + uri + "']", "''"};
  }
  // dbus-send splits arrays at commas; the URI holds none.
  return {program,
          "--bus=" + bus_address,
          "--print-reply",
          "--reply-timeout=10000",
          std::string("--dest=") + kName,
          kPath,
          kMethod,
          "array:string:" + uri,
          "string:"};
}

}  // namespace pelmora::platform
