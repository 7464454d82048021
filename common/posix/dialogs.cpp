// The POSIX half of platform.h, dialogs: GTK 3 loaded on the first dialog,
// the message dialog and the failure report's box, and standard error where
// no display is.

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "display_text.h"
#include "platform.h"

namespace platform {

namespace {

// GTK 3, reached through dlopen only when a dialog has to be shown, so the
// programs neither link it nor pay for it in runs that show nothing. The
// types are opaque: only pointers pass through.
using Gpointer = void*;
using GtkWidgetP = void*;

constexpr int kGtkOrientationHorizontal = 0;
constexpr int kGtkWinPosCenter = 1;
constexpr int kGtkResponseOk = -5;
constexpr int kGtkIconSizeDialog = 6;
constexpr int kGtkButtonBoxCenter = 5;
constexpr int kPangoWrapWord = 0;
constexpr int kPangoScale = 1024;
constexpr int kGLogWriterHandled = 1;

struct Gtk {
  int (*init_check)(int*, char***);
  GtkWidgetP (*dialog_new)();
  void (*window_set_title)(GtkWidgetP, const char*);
  void (*window_set_modal)(GtkWidgetP, int);
  void (*window_set_resizable)(GtkWidgetP, int);
  void (*window_set_position)(GtkWidgetP, int);
  GtkWidgetP (*dialog_get_content_area)(GtkWidgetP);
  GtkWidgetP (*dialog_add_button)(GtkWidgetP, const char*, int);
  void (*dialog_set_default_response)(GtkWidgetP, int);
  int (*dialog_run)(GtkWidgetP);
  void (*button_box_set_layout)(GtkWidgetP, int);
  GtkWidgetP (*box_new)(int, int);
  void (*box_pack_start)(GtkWidgetP, GtkWidgetP, int, int, unsigned);
  GtkWidgetP (*label_new)(const char*);
  void (*label_set_line_wrap)(GtkWidgetP, int);
  void (*label_set_line_wrap_mode)(GtkWidgetP, int);
  void (*label_set_max_width_chars)(GtkWidgetP, int);
  void (*label_set_xalign)(GtkWidgetP, float);
  GtkWidgetP (*image_new_from_icon_name)(const char*, int);
  void (*container_set_border_width)(GtkWidgetP, unsigned);
  GtkWidgetP (*widget_get_parent)(GtkWidgetP);
  void (*widget_set_valign)(GtkWidgetP, int);
  void (*widget_grab_focus)(GtkWidgetP);
  void (*widget_show_all)(GtkWidgetP);
  void (*widget_destroy)(GtkWidgetP);
  int (*events_pending)();
  int (*main_iteration)();
  int (*screen_width)();
  Gpointer (*widget_get_pango_context)(GtkWidgetP);
  Gpointer (*context_get_metrics)(Gpointer, const void*, const void*);
  int (*metrics_char_width)(Gpointer);
  int (*metrics_digit_width)(Gpointer);
  void (*metrics_unref)(Gpointer);
  Gpointer (*log_set_default_handler)(void (*)(const char*, int, const char*, Gpointer), Gpointer);
  void (*log_set_writer_func)(int (*)(int, const void*, size_t, Gpointer), Gpointer, void (*)(Gpointer));
  Gpointer (*set_printerr_handler)(void (*)(const char*));
};

void IgnoreLog(const char*, int, const char*, Gpointer) {}
int IgnoreStructuredLog(int, const void*, size_t, Gpointer) { return kGLogWriterHandled; }
void IgnorePrint(const char*) {}

template <typename Function>
bool Find(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(library, name));
  return function != nullptr;
}

bool LoadGtk(Gtk& g) {
  // The accessibility bridge would start a session bus helper (dbus-launch)
  // that outlives the run; a one-button dialog does not need it.
  setenv("NO_AT_BRIDGE", "1", 1);
  void* library = dlopen("libgtk-3.so.0", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return false;
  // dlsym on GTK's handle also finds its own dependencies (GDK, Pango, GLib).
  const bool found =
      Find(library, "gtk_init_check", g.init_check) && Find(library, "gtk_dialog_new", g.dialog_new) &&
      Find(library, "gtk_window_set_title", g.window_set_title) &&
      Find(library, "gtk_window_set_modal", g.window_set_modal) &&
      Find(library, "gtk_window_set_resizable", g.window_set_resizable) &&
      Find(library, "gtk_window_set_position", g.window_set_position) &&
      Find(library, "gtk_dialog_get_content_area", g.dialog_get_content_area) &&
      Find(library, "gtk_dialog_add_button", g.dialog_add_button) &&
      Find(library, "gtk_dialog_set_default_response", g.dialog_set_default_response) &&
      Find(library, "gtk_dialog_run", g.dialog_run) &&
      Find(library, "gtk_button_box_set_layout", g.button_box_set_layout) &&
      Find(library, "gtk_box_new", g.box_new) && Find(library, "gtk_box_pack_start", g.box_pack_start) &&
      Find(library, "gtk_label_new", g.label_new) &&
      Find(library, "gtk_label_set_line_wrap", g.label_set_line_wrap) &&
      Find(library, "gtk_label_set_line_wrap_mode", g.label_set_line_wrap_mode) &&
      Find(library, "gtk_label_set_max_width_chars", g.label_set_max_width_chars) &&
      Find(library, "gtk_label_set_xalign", g.label_set_xalign) &&
      Find(library, "gtk_image_new_from_icon_name", g.image_new_from_icon_name) &&
      Find(library, "gtk_container_set_border_width", g.container_set_border_width) &&
      Find(library, "gtk_widget_get_parent", g.widget_get_parent) &&
      Find(library, "gtk_widget_set_valign", g.widget_set_valign) &&
      Find(library, "gtk_widget_grab_focus", g.widget_grab_focus) &&
      Find(library, "gtk_widget_show_all", g.widget_show_all) &&
      Find(library, "gtk_widget_destroy", g.widget_destroy) &&
      Find(library, "gtk_events_pending", g.events_pending) &&
      Find(library, "gtk_main_iteration", g.main_iteration) &&
      Find(library, "gdk_screen_width", g.screen_width) &&
      Find(library, "gtk_widget_get_pango_context", g.widget_get_pango_context) &&
      Find(library, "pango_context_get_metrics", g.context_get_metrics) &&
      Find(library, "pango_font_metrics_get_approximate_char_width", g.metrics_char_width) &&
      Find(library, "pango_font_metrics_get_approximate_digit_width", g.metrics_digit_width) &&
      Find(library, "pango_font_metrics_unref", g.metrics_unref) &&
      Find(library, "g_log_set_default_handler", g.log_set_default_handler) &&
      Find(library, "g_log_set_writer_func", g.log_set_writer_func) &&
      Find(library, "g_set_printerr_handler", g.set_printerr_handler);
  if (!found) return false;
  // Standard error belongs to the no-display fallback: GLib and GTK keep
  // their warnings to themselves.
  g.log_set_writer_func(IgnoreStructuredLog, nullptr, nullptr);
  g.log_set_default_handler(IgnoreLog, nullptr);
  g.set_printerr_handler(IgnorePrint);
  return g.init_check(nullptr, nullptr) != 0;
}

// GTK, loaded and connected to the display on the first dialog; nullptr when
// no dialog can be shown.
const Gtk* DisplayGtk() {
  static Gtk gtk;
  static const bool available = [] {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const bool display = (x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0');
    return display && LoadGtk(gtk);
  }();
  return available ? &gtk : nullptr;
}

// Modal, fixed-size, centred dialog with the text (wrapped at blanks to half
// the screen width), an optional icon and one OK button that Enter and
// Escape both press. Returns when it has been closed in any way.
void RunDialog(const Gtk& g, const Text& caption, const Text& text, const char* iconName) {
  GtkWidgetP dialog = g.dialog_new();
  g.window_set_title(dialog, DisplayUtf8(caption).c_str());
  g.window_set_modal(dialog, 1);
  g.window_set_resizable(dialog, 0);
  g.window_set_position(dialog, kGtkWinPosCenter);

  GtkWidgetP row = g.box_new(kGtkOrientationHorizontal, 12);
  g.container_set_border_width(row, 12);
  if (iconName != nullptr) {
    GtkWidgetP icon = g.image_new_from_icon_name(iconName, kGtkIconSizeDialog);
    g.widget_set_valign(icon, 1);  // GTK_ALIGN_START
    g.box_pack_start(row, icon, 0, 0, 0);
  }
  GtkWidgetP label = g.label_new(DisplayUtf8(text).c_str());
  g.label_set_line_wrap(label, 1);
  g.label_set_line_wrap_mode(label, kPangoWrapWord);
  g.label_set_xalign(label, 0.0f);
  int charPixels = 8;
  if (Gpointer metrics = g.context_get_metrics(g.widget_get_pango_context(label), nullptr, nullptr)) {
    // GTK measures a label's width in characters by the wider of the two.
    const int widest = std::max(g.metrics_char_width(metrics), g.metrics_digit_width(metrics));
    if (widest >= kPangoScale) charPixels = (widest + kPangoScale - 1) / kPangoScale;
    g.metrics_unref(metrics);
  }
  g.label_set_max_width_chars(label, std::max(1, g.screen_width() / 2 / charPixels));
  g.box_pack_start(row, label, 1, 1, 0);
  g.box_pack_start(g.dialog_get_content_area(dialog), row, 1, 1, 0);

  GtkWidgetP ok = g.dialog_add_button(dialog, "OK", kGtkResponseOk);
  g.button_box_set_layout(g.widget_get_parent(ok), kGtkButtonBoxCenter);
  g.dialog_set_default_response(dialog, kGtkResponseOk);
  g.widget_show_all(dialog);
  g.widget_grab_focus(ok);
  g.dialog_run(dialog);
  g.widget_destroy(dialog);
  while (g.events_pending()) g.main_iteration();
}

void WriteBytesToStandardError(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = write(2, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return;
    done += static_cast<size_t>(wrote);
  }
}

}  // namespace

void ShowMessageDialog(const Text& caption, const Text& text) {
  if (const Gtk* gtk = DisplayGtk()) {
    RunDialog(*gtk, caption, text, nullptr);
    return;
  }
  WriteBytesToStandardError(Utf8FromText(text) + "\n");
}

void ShowFailureDialog(const Text& caption, const Text& text) {
  const Text lineFeeds = LineFeedsOnly(text);
  if (const Gtk* gtk = DisplayGtk()) {
    RunDialog(*gtk, caption, lineFeeds, "dialog-error");
    return;
  }
  WriteBytesToStandardError(Utf8FromText(lineFeeds));
}

void WriteToStandardError(const Text& text) { WriteBytesToStandardError(Utf8FromText(text)); }

}  // namespace platform
