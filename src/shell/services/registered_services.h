#pragma once

// The services registered at start-up, in this order: file access, dialogs,
// the opener, the process and the updater.

#include <memory>

#include "shell/service.h"

namespace quorvell::shell {

std::unique_ptr<Service> make_fs_service();
std::unique_ptr<Service> make_dialog_service();
// `open_links_on_click`: the page gets the script that sends a click on an
// outside link to the system's opener.
std::unique_ptr<Service> make_opener_service(bool open_links_on_click);
std::unique_ptr<Service> make_process_service();
std::unique_ptr<Service> make_updater_service();

}  // namespace quorvell::shell
