#pragma once

// The shell's services, each made by its factory; `registered_services`
// lists them in the order they are registered at start-up.

#include <memory>
#include <vector>

#include "shell/service.h"

namespace quorvell::shell {

class ResourceTable;

// File access, dialogs, the opener, the process, the updater, the program's
// own "app", then the menus, the images and "resources|close" around the
// one resource table they share with the updater's offers.
std::vector<std::unique_ptr<Service>> registered_services();

std::unique_ptr<Service> make_fs_service();
std::unique_ptr<Service> make_dialog_service();
// `open_links_on_click`: the page gets the script that sends a click on an
// outside link to the system's opener.
std::unique_ptr<Service> make_opener_service(bool open_links_on_click);
std::unique_ptr<Service> make_process_service();
std::unique_ptr<Service> make_updater_service(std::shared_ptr<ResourceTable> table);
std::unique_ptr<Service> make_app_service();
std::unique_ptr<Service> make_menu_service(std::shared_ptr<ResourceTable> table);
std::unique_ptr<Service> make_image_service(std::shared_ptr<ResourceTable> table);
std::unique_ptr<Service> make_resources_service(std::shared_ptr<ResourceTable> table);

}  // namespace quorvell::shell
