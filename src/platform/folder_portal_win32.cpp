/*
 * Makes no chooser request on Windows: the constructor records only the reason, and poll() returns
 * the state unchanged.
 */
#include "platform/folder_portal.h"

namespace pelmora::platform {

struct FolderPortal::Bus {};

FolderPortal::FolderPortal(const std::string&, const std::string&, const std::filesystem::path&)
    : problem_("на Windows папку выбирают в окне системы") {}

FolderPortal::~FolderPortal() = default;

FolderPortal::State FolderPortal::poll() { return state_; }

}  // namespace pelmora::platform
