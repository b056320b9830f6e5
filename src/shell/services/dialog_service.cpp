// The "dialog" service: file choosers and message boxes, modal over the main
// window. Every dialog runs asynchronously: the call is answered from the
// dialog's response signal while the event loop keeps running.

#include <gtk/gtk.h>

#include <nlohmann/json.hpp>
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "shell/arguments.h"
#include "shell/file_scope.h"
#include "shell/glib_owner.h"
#include "shell/shell_runtime.h"
#include "shell/services/registered_services.h"

namespace quorvell::shell {

namespace {

using nlohmann::json;

using FilterOwner = Owned<GtkFileFilter, g_object_unref>;

// Each filter becomes a GtkFileFilter named `name` matching "*.ext".
std::vector<FilterOwner> dialog_filters(const Arguments& args) {
  std::vector<FilterOwner> made;
  const json* list = args.optional_list("filters");
  if (!list) return made;
  for (const json& entry : *list) {
    const bool well_formed = entry.is_object() && entry.contains("name") && entry["name"].is_string() &&
                             entry.contains("extensions") && entry["extensions"].is_array();
    if (!well_formed) args.reject("filters", "each filter needs a name and a list of extensions");
    FilterOwner filter(GTK_FILE_FILTER(g_object_ref_sink(gtk_file_filter_new())));
    gtk_file_filter_set_name(filter.get(), entry["name"].get<std::string>().c_str());
    for (const json& extension : entry["extensions"]) {
      if (!extension.is_string()) continue;
      const std::string text = extension.get<std::string>();
      gtk_file_filter_add_pattern(filter.get(), text == "*" ? "*" : ("*." + text).c_str());
    }
    made.push_back(std::move(filter));
  }
  return made;
}

// The icon of a message or question box.
GtkMessageType message_type(const Arguments& args, GtkMessageType absent) {
  const std::optional<std::string> kind = args.optional_string("kind");
  if (!kind) return absent;
  if (*kind == "info") return GTK_MESSAGE_INFO;
  if (*kind == "warning") return GTK_MESSAGE_WARNING;
  if (*kind == "error") return GTK_MESSAGE_ERROR;
  args.reject("kind", "expected \"info\", \"warning\" or \"error\"");
}

// Button labels from the page are shown as given: an underscore is not a
// mnemonic marker there.
std::string literal_label(const std::string& text) {
  std::string label;
  for (const char c : text) {
    if (c == '_') label.push_back('_');
    label.push_back(c);
  }
  return label;
}

// What a box shows of its message. Laying out text costs time with its
// length, and a long word more still: hundreds of kilobytes froze the window
// for seconds, a 2 MB word for minutes. A cut message ends with "…". A word
// longer than any line gets an invisible break opportunity (a zero-width
// space) every so often: wrapping one long word at any character costs the
// toolkit time with the square of its length.
constexpr std::size_t max_box_characters = 2000;
constexpr std::size_t max_box_lines = 30;
constexpr std::size_t max_unbroken_characters = 200;

std::string shown_message(const std::string& message) {
  std::string shown;
  shown.reserve(std::min(message.size(), max_box_characters * 4));
  std::size_t characters = 0, lines = 1, unbroken = 0;
  for (std::size_t at = 0; at < message.size(); ++at) {
    const auto byte = static_cast<unsigned char>(message[at]);
    if ((byte & 0xC0) != 0x80) {  // the first byte of a character
      if (++characters > max_box_characters || (byte == '\n' && ++lines > max_box_lines)) return shown + "…";
      if (byte == ' ' || byte == '\n' || byte == '\t') {
        unbroken = 0;
      } else if (++unbroken > max_unbroken_characters) {
        shown += "\u200B";
        unbroken = 1;
      }
    }
    shown.push_back(message[at]);
  }
  return shown;
}

// A word too long for the box's width wraps at any character.
void wrap_long_words(GtkMessageDialog* dialog) {
  GtkWidget* area = gtk_message_dialog_get_message_area(dialog);
  GList* children = gtk_container_get_children(GTK_CONTAINER(area));
  for (GList* child = children; child; child = child->next) {
    if (GTK_IS_LABEL(child->data)) gtk_label_set_line_wrap_mode(GTK_LABEL(child->data), PANGO_WRAP_WORD_CHAR);
  }
  g_list_free(children);
}

// The toolkit's own label, translated as its stock buttons are.
const char* toolkit_label(const char* text) { return g_dgettext("gtk30", text); }

void release_names(GSList* names) { g_slist_free_full(names, g_free); }

std::string path_list_json(GSList* names) {
  json paths = json::array();
  for (GSList* item = names; item; item = item->next) paths.push_back(static_cast<const char*>(item->data));
  return paths.dump(-1, ' ', false, json::error_handler_t::replace);
}

struct PendingChooser {
  // The chooser's one reference, given up once it has answered.
  Owned<GtkFileChooserNative, g_object_unref> dialog;
  Reply reply;
  FileScope* scope;
  bool multiple;
};

void chooser_answered(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto& pending = *static_cast<PendingChooser*>(data);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  if (response != GTK_RESPONSE_ACCEPT) {
    pending.reply.succeed("null");
  } else if (pending.multiple) {
    const Owned<GSList, release_names> names(gtk_file_chooser_get_filenames(chooser));
    for (GSList* item = names.get(); item; item = item->next) {
      pending.scope->allow_picked(static_cast<const char*>(item->data));
    }
    pending.reply.succeed(path_list_json(names.get()));
  } else if (g_autofree gchar* name = gtk_file_chooser_get_filename(chooser)) {
    pending.scope->allow_picked(name);
    pending.reply.succeed(json_string(name));
  } else {
    pending.reply.succeed("null");  // not a local file: nothing the page could read
  }
  // Released as the handler returns; the chooser then ends, and its
  // handler's notify frees `pending`.
  const Owned<GtkFileChooserNative, g_object_unref> last_reference = std::move(pending.dialog);
}

struct PendingMessage {
  Reply reply;
  bool question;
};

void message_answered(GtkDialog* dialog, gint response, gpointer data) {
  const auto& pending = *static_cast<PendingMessage*>(data);
  if (pending.question) {
    pending.reply.succeed(response == GTK_RESPONSE_YES || response == GTK_RESPONSE_OK ? "true" : "false");
  } else {
    pending.reply.succeed("null");
  }
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

class DialogService final : public Service {
 public:
  std::string_view name() const override { return "dialog"; }
  void attach(ShellRuntime& runtime) override { runtime_ = &runtime; }

  bool handle(std::string_view command, const CommandCall& call, const Reply& reply) override {
    const bool chooser = command == "open" || command == "save";
    const bool box = command == "message" || command == "ask" || command == "confirm";
    if (!chooser && !box) return false;
    if (!runtime_) {
      reply.fail("the window is not ready");
      return true;
    }
    const Arguments args(call);
    if (chooser) {
      show_chooser(command == "save", args, reply);
    } else {
      show_box(command, args, reply);
    }
    return true;
  }

 private:
  void show_chooser(bool save, const Arguments& args, const Reply& reply) {
    // Every argument is read before the dialog is made.
    const bool directory = !save && args.boolean("directory", false);
    const bool multiple = !save && args.boolean("multiple", false);
    const std::optional<std::string> title = args.optional_string("title");
    const std::optional<std::string> default_path = args.optional_string("defaultPath");
    const std::vector<FilterOwner> filters = dialog_filters(args);

    const GtkFileChooserAction action = save        ? GTK_FILE_CHOOSER_ACTION_SAVE
                                        : directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                    : GTK_FILE_CHOOSER_ACTION_OPEN;
    Owned<GtkFileChooserNative, g_object_unref> owned(
        gtk_file_chooser_native_new(title ? title->c_str() : nullptr, runtime_->window(), action, nullptr, nullptr));
    GtkFileChooserNative* dialog = owned.get();
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    gtk_file_chooser_set_select_multiple(chooser, multiple);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    // GTK would otherwise replace an existing file without asking.
    if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    for (const FilterOwner& filter : filters) gtk_file_chooser_add_filter(chooser, filter.get());
    if (default_path && !default_path->empty()) start_at(chooser, save, *default_path);

    g_signal_connect_data(
        dialog, "response", G_CALLBACK(chooser_answered),
        new PendingChooser{std::move(owned), reply, &runtime_->file_scope(), multiple},
        [](gpointer data, GClosure*) { delete static_cast<PendingChooser*>(data); }, GConnectFlags{});
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  }

  // A bare name only fills the name field; a path also opens its folder.
  static void start_at(GtkFileChooser* chooser, bool save, const std::string& path) {
    g_autofree gchar* base = g_path_get_basename(path.c_str());
    if (g_path_is_absolute(path.c_str())) {
      g_autofree gchar* folder = g_path_get_dirname(path.c_str());
      if (g_file_test(path.c_str(), G_FILE_TEST_IS_DIR)) {
        gtk_file_chooser_set_current_folder(chooser, path.c_str());
      } else if (!save && g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) {
        gtk_file_chooser_set_filename(chooser, path.c_str());
      } else {
        gtk_file_chooser_set_current_folder(chooser, folder);
        if (save) gtk_file_chooser_set_current_name(chooser, base);
      }
    } else if (save) {
      gtk_file_chooser_set_current_name(chooser, base);
    }
  }

  void show_box(std::string_view command, const Arguments& args, const Reply& reply) {
    const bool question = command != "message";
    const std::string message = shown_message(args.optional_string("message").value_or(""));
    const std::optional<std::string> title = args.optional_string("title");
    const GtkMessageType type = message_type(args, question ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO);
    const std::optional<std::string> ok_label = question ? args.optional_string("okLabel") : std::nullopt;
    const std::optional<std::string> cancel_label = question ? args.optional_string("cancelLabel") : std::nullopt;

    const bool labelled = ok_label || cancel_label;
    const bool yes_no = command == "ask";
    const GtkButtonsType buttons = !question  ? GTK_BUTTONS_OK
                                   : labelled ? GTK_BUTTONS_NONE
                                   : yes_no   ? GTK_BUTTONS_YES_NO
                                              : GTK_BUTTONS_OK_CANCEL;
    GtkWidget* widget = gtk_message_dialog_new(
        runtime_->window(), static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), type,
        buttons, "%s", message.c_str());
    GtkDialog* dialog = GTK_DIALOG(widget);
    wrap_long_words(GTK_MESSAGE_DIALOG(widget));
    if (title) gtk_window_set_title(GTK_WINDOW(widget), title->c_str());
    const GtkResponseType yes = yes_no ? GTK_RESPONSE_YES : GTK_RESPONSE_OK;
    if (labelled) {
      const std::string no_text =
          cancel_label ? literal_label(*cancel_label) : std::string(toolkit_label(yes_no ? "_No" : "_Cancel"));
      const std::string yes_text =
          ok_label ? literal_label(*ok_label) : std::string(toolkit_label(yes_no ? "_Yes" : "_OK"));
      gtk_dialog_add_button(dialog, no_text.c_str(), yes_no ? GTK_RESPONSE_NO : GTK_RESPONSE_CANCEL);
      gtk_dialog_add_button(dialog, yes_text.c_str(), yes);
    }
    if (question) gtk_dialog_set_default_response(dialog, yes);

    // The notify frees the state when the box goes, answered or destroyed
    // with the window.
    g_signal_connect_data(
        widget, "response", G_CALLBACK(message_answered), new PendingMessage{reply, question},
        [](gpointer data, GClosure*) { delete static_cast<PendingMessage*>(data); }, GConnectFlags{});
    gtk_widget_show(widget);
  }

  ShellRuntime* runtime_ = nullptr;
};

}  // namespace

std::unique_ptr<Service> make_dialog_service() { return std::make_unique<DialogService>(); }

}  // namespace quorvell::shell
