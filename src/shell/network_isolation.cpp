#include "shell/network_isolation.h"

namespace quorvell::shell {

void isolate_from_network(WebKitWebsiteDataManager* manager) {
  // No ignored hosts: loopback addresses go to the proxy as well.
  WebKitNetworkProxySettings* nowhere = webkit_network_proxy_settings_new("http://127.0.0.1:0", nullptr);
  webkit_website_data_manager_set_network_proxy_settings(manager, WEBKIT_NETWORK_PROXY_MODE_CUSTOM, nowhere);
  webkit_network_proxy_settings_free(nowhere);
}

}  // namespace quorvell::shell
