/*
 * Builds the application context on a helper pthread with a larger stack and returns it by value.
 * A Job on the caller's stack carries either the context or an error text from one thread to the
 * other; the join comes before the caller reads it, so it needs no lock.
 */
#include "context_thread.h"
#include "fatal.h"

#include <pthread.h>
#include <cstring>
#include <optional>
#include <string>

namespace tallyfern {

namespace {

struct Job {
    std::optional<AppContext> context;
    std::string error;
};

void *buildContext(void *arg)
{
    auto *job = static_cast<Job *>(arg);
    // No exception may leave a thread's start routine, as that would terminate the process without
    // the message; each one becomes text that the joining thread reports.
    try {
        job->context = AppContext::build();
    } catch (const std::exception &e) {
        job->error = e.what();
    } catch (...) {
        job->error = "unknown error";
    }
    return nullptr;
}

}  // namespace

AppContext buildContextOnThread()
{
    constexpr size_t stackSize = 8 * 1024 * 1024;
    Job job;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // The pthread calls return their error code instead of setting errno, so rc itself is what
    // strerror gets below.
    int rc = pthread_attr_setstacksize(&attr, stackSize);
    pthread_t thread;
    if (rc == 0)
        rc = pthread_create(&thread, &attr, buildContext, &job);
    pthread_attr_destroy(&attr);
    if (rc != 0)
        fatalStartup(std::string("fatal: unable to create thread with 8MiB stack: ") + std::strerror(rc));
    pthread_setname_np(thread, "app-context");
    pthread_join(thread, nullptr);

    // An empty context after the join means that build threw, and then job.error holds the reason.
    if (!job.context)
        fatalStartup("the generated application context failed during its creation: " + job.error);
    return std::move(*job.context);
}

}  // namespace tallyfern
