#include "platform/gio/desktop_applications.h"

#include <gio/gio.h>

#include <memory>

namespace tarnwick {

namespace {

struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <class Object>
using GObjectPtr = std::unique_ptr<Object, ObjectUnref>;

}  // namespace

bool OpenInDesktopTextEditor(const std::string& absolutePath) {
    // GIO reads the associations and desktop entries as the desktop's own file manager
    // does, with the corners (TryExec, a missing program, field codes, terminal editors,
    // D-Bus activation) done the same way.
    const GObjectPtr<GAppInfo> editor(g_app_info_get_default_for_type("text/plain", FALSE));
    if (!editor) return false;
    const GObjectPtr<GFile> file(g_file_new_for_path(absolutePath.c_str()));
    GList files{file.get(), nullptr, nullptr};
    GError* error = nullptr;
    const bool started = g_app_info_launch(editor.get(), &files, nullptr, &error);
    // The window reports nothing for an editor that does not start.
    if (error != nullptr) g_error_free(error);
    return started;
}

}  // namespace tarnwick
