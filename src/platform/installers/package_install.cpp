#include "platform/installers/package_install.h"

#include <packagekit-glib2/packagekit.h>

#include <memory>

namespace tovik::platform {

namespace {

constexpr const char* declined_key = "tovik-declined-exit";

void accept_question(PkTask* task, guint request, PkResults*) {
    pk_task_user_accepted(task, request);
}

// The transaction ended asking for something; what it asked for is the install's outcome.
void decline_question(PkTask* task, guint request, PkResults* results) {
    g_object_set_data(G_OBJECT(task), declined_key,
                      GUINT_TO_POINTER(static_cast<guint>(pk_results_get_exit_code(results))));
    pk_task_user_declined(task, request);
}

// A task whose questions are answered here rather than by the library: a task that is not
// interactive accepts every question, keys and licences included, and one without a handler
// fails before anything is learnt. Interactive, so that polkit may ask the user to authorise.
GType declining_task_type() {
    static const GType type = [] {
        GTypeInfo info{};
        info.class_size = sizeof(PkTaskClass);
        info.class_init = [](gpointer klass, gpointer) {
            auto* task = static_cast<PkTaskClass*>(klass);
            task->untrusted_question = accept_question;
            task->key_question = decline_question;
            task->eula_question = decline_question;
            task->media_change_question = decline_question;
            task->repair_question = decline_question;
        };
        info.instance_size = sizeof(PkTask);
        return g_type_register_static(PK_TYPE_TASK, "TovikDecliningPackageTask", &info,
                                      static_cast<GTypeFlags>(0));
    }();
    return type;
}

struct Unref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct FreeError {
    void operator()(GError* error) const { g_error_free(error); }
};

std::int64_t exit_code_of(PkExitEnum exit) {
    if (exit == PK_EXIT_ENUM_SUCCESS)
        return 0;
    if (exit == PK_EXIT_ENUM_UNKNOWN)
        return PK_EXIT_ENUM_FAILED;
    return static_cast<std::int64_t>(exit);
}

// PackageKit was never reached: the bus, the daemon or its transaction could not be had.
bool not_reached(const GError* error) {
    return error->domain == G_IO_ERROR || error->domain == G_DBUS_ERROR ||
           error->domain == PK_CONTROL_ERROR ||
           (error->domain == PK_CLIENT_ERROR && error->code == PK_CLIENT_ERROR_CANNOT_START_DAEMON);
}

void no_progress(PkProgress*, PkProgressType, gpointer) {}

} // namespace

Result<std::int64_t> install_local_package(const std::string& path) {
    std::unique_ptr<PkTask, Unref> task(
        static_cast<PkTask*>(g_object_new(declining_task_type(), nullptr)));
    pk_client_set_interactive(PK_CLIENT(task.get()), TRUE);
    pk_task_set_only_trusted(task.get(), FALSE);
    // A simulation first would only ask which further packages come along: they all do.
    pk_task_set_simulate(task.get(), FALSE);
    gchar* files[] = {const_cast<gchar*>(path.c_str()), nullptr};
    GError* raw_error = nullptr;
    std::unique_ptr<PkResults, Unref> results(
        pk_task_install_files_sync(task.get(), files, nullptr, no_progress, nullptr, &raw_error));
    std::unique_ptr<GError, FreeError> error(raw_error);
    if (results)
        return exit_code_of(pk_results_get_exit_code(results.get()));
    const auto declined = static_cast<PkExitEnum>(
        GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(task.get()), declined_key)));
    if (declined != PK_EXIT_ENUM_UNKNOWN)
        return exit_code_of(declined);
    if (!error)
        return Error::message("PackageKit gave no outcome");
    if (not_reached(error.get())) {
        g_dbus_error_strip_remote_error(error.get());
        return Error::message(error->message);
    }
    return exit_code_of(PK_EXIT_ENUM_FAILED);
}

} // namespace tovik::platform
