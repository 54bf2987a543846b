#pragma once
// Threads that answer requests, each with its own Routes and so its own database connection:
// a slow request (a password check, a database that stalls) holds one worker, never the
// serving thread or a request waiting in another pool.

#include "routes.h"

#include <QMutex>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <vector>

namespace tallyfern::backend {

class WorkerPool {
public:
    WorkerPool(int workers, const BackendSettings &settings, const SchemaCatalog &catalog, AuthGuards &guards);
    ~WorkerPool();  // waits for the requests in hand

    // Connects every worker to the database; false with *error set when one cannot.
    bool open(QString *error);
    // Answers the request on a worker thread and hands the answer to `done` on that thread.
    void post(const HttpRequest &request, std::function<void(HttpAnswer)> done);

private:
    Routes *takeRoutes();
    void giveBack(Routes *routes);

    std::vector<std::unique_ptr<Routes>> m_routes;
    QMutex m_mutex;
    std::vector<Routes *> m_idle;  // as many as threads may run: a running task always finds one
    QThreadPool m_threads;
};

}  // namespace tallyfern::backend
