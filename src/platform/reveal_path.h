// Showing a file selected in its folder, the way "Show in folder" of a file
// manager does.
//
// Windows: explorer with "/select," and the path, started and not waited for.
// Elsewhere: the freedesktop file-manager interface, ShowItems of
// org.freedesktop.FileManager1 with the file's URI, called on the session bus
// through the dbus-send or gdbus tool; when no bus, no tool or no file manager
// answers, the file's folder is opened with the default program instead. The
// call runs on a detached thread of its own: a file manager may take seconds
// to answer, and the fallback waits for that answer.
//
// Thread safety: any thread.
#pragma once

#include <filesystem>
#include <string>

#include <vector>
#include "platform/open_path.h"

namespace pelmora::platform {

// Shows `file` (made absolute first) selected in its folder. Throws
// pelmora::Error with the system's text when explorer cannot be started
// (Windows); elsewhere failures end in the fallback, whose own failure goes
// to `failed` (see open_with_default_program).
void reveal_in_folder(const std::filesystem::path& file, OpenFailed failed = {});

// Platform-neutral text work, so that it is tested everywhere.

// Explorer's command line: "explorer /select," and the path in double quotes,
// exactly as given. Explorer reads its own command line, not by the C
// runtime's rules, so nothing inside is escaped.
std::wstring explorer_select_command_line(const std::wstring& path);

// The file: URI of an absolute POSIX path (bytes as stored): every byte but
// the unreserved ones and "/" percent-encoded, so the URI is one plain token
// for any tool that takes lists or quoted values.
std::string file_uri(const std::string& absolute_path);

// The argument vector that calls ShowItems([uri], "") through `tool` (the
// path of dbus-send or gdbus, told apart by file name) on the bus at
// `bus_address`, waiting for the reply.
std::vector<std::string> show_items_argv(const std::filesystem::path& tool, const std::string& bus_address,
                                         const std::string& uri);

}  // namespace pelmora::platform
