/*
 * Builds every service the shell registers, in start-up order, around one resource table shared by
 * the updater, menu, image and resources services.
 */
#include "shell/services/registered_services.h"

#include "shell/services/resource_table.h"

namespace quorvell::shell {

std::vector<std::unique_ptr<Service>> registered_services() {
  auto resources = std::make_shared<ResourceTable>();
  std::vector<std::unique_ptr<Service>> services;
  services.push_back(make_fs_service());
  services.push_back(make_dialog_service());
  services.push_back(make_opener_service(/*open_links_on_click=*/true));
  services.push_back(make_process_service());
  services.push_back(make_updater_service(resources));
  services.push_back(make_app_service());
  services.push_back(make_menu_service(resources));
  services.push_back(make_image_service(resources));
  // The table is moved in only at its last use; the earlier factories each took a copy of the
  // shared pointer.
  services.push_back(make_resources_service(std::move(resources)));
  return services;
}

}  // namespace quorvell::shell
