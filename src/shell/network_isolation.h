#pragma once

// The web view needs no network: the page comes from the app's own scheme,
// and updates go through the shell's update client. Whatever the page still
// asks of the network process (a preconnect, a prefetch, a load the
// content-security policy does not cover) must not leave the machine, nor
// name a host to a resolver.

#include <webkit2/webkit2.h>

namespace quorvell::shell {

// Sends every request of `manager`'s network session, for every host, to a
// proxy that cannot exist: no name is resolved and no connection is made
// beyond a refused one on the loopback port 0, which nothing can listen on.
void isolate_from_network(WebKitWebsiteDataManager* manager);

}  // namespace quorvell::shell
