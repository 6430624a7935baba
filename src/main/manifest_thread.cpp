#include "main/manifest_thread.h"

#include <pthread.h>

#include <optional>

namespace tovik::app {

namespace {

struct Job {
    const manifest::ProductInfo* product;
    std::optional<Result<manifest::ShellManifest>> result;
};

void* build(void* data) {
    auto* job = static_cast<Job*>(data);
    job->result.emplace(
        manifest::build_shell_manifest(manifest::AssetTable::embedded(), *job->product));
    return nullptr;
}

} // namespace

Result<manifest::ShellManifest>
build_manifest_on_large_stack(const manifest::ProductInfo& product) {
    // The record is built by long straight-line code; the first thread's stack is not where to
    // find out how deep it goes.
    constexpr std::size_t stack_bytes = 8 * 1024 * 1024;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, stack_bytes);
    Job job{&product, std::nullopt};
    pthread_t thread;
    int started = pthread_create(&thread, &attributes, build, &job);
    pthread_attr_destroy(&attributes);
    if (started != 0)
        return Error::message("unable to create thread with 8MiB stack: " +
                              Error::os(started).text());
    pthread_join(thread, nullptr);
    if (!job.result || !*job.result)
        return Error::message("the generated application context failed during its creation" +
                              (job.result ? ": " + job.result->error().text() : std::string()));
    return std::move(*job.result);
}

} // namespace tovik::app
