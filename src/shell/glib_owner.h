#pragma once

// Ownership of GLib values. A local that owns a value is declared with
// g_autoptr / g_autofree, so that every path out of its scope releases it; a
// value that outlives a scope (a member, a capture, a queued callback's data)
// is held by `Owned`, with the function that releases it:
//
//   Owned<WebKitWebContext, g_object_unref> context(webkit_web_context_new());
//
// Either way no release is written by hand, so none can be missed or doubled.

#include <glib.h>

#include <memory>

namespace quorvell::shell {

template <auto release>
struct Release {
  template <class T>
  void operator()(T* value) const {
    release(value);
  }
};

template <class T, auto release>
using Owned = std::unique_ptr<T, Release<release>>;

// A new reference to `object`, held.
template <class T>
Owned<T, g_object_unref> take_reference(T* object) {
  return Owned<T, g_object_unref>(static_cast<T*>(g_object_ref(object)));
}

}  // namespace quorvell::shell
