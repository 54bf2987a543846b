/*
 * Runs each posted request as a task on a thread pool, lending it an idle Routes for the time of
 * the answer. The mutex guards only the idle list.
 */
#include "worker_pool.h"

namespace tallyfern::backend {

WorkerPool::WorkerPool(int workers, const BackendSettings &settings, const SchemaCatalog &catalog, AuthGuards &guards)
{
    for (int i = 0; i < workers; ++i) {
        m_routes.push_back(std::make_unique<Routes>(settings, catalog, guards));
        m_idle.push_back(m_routes.back().get());
    }
    m_threads.setMaxThreadCount(workers);
}

WorkerPool::~WorkerPool()
{
    // Queued tasks use this object, so they must end before its members go.
    m_threads.waitForDone();
}

bool WorkerPool::open(QString *error)
{
    return std::all_of(m_routes.begin(), m_routes.end(), [&](const auto &routes) { return routes->open(error); });
}

void WorkerPool::post(const HttpRequest &request, std::function<void(HttpAnswer)> done)
{
    m_threads.start([this, request, done = std::move(done)] {
        Routes *routes = takeRoutes();
        HttpAnswer answer = routes->answer(request);
        // Returned before the callback, so a slow one does not keep a connection from other tasks.
        giveBack(routes);
        done(std::move(answer));
    });
}

Routes *WorkerPool::takeRoutes()
{
    QMutexLocker lock(&m_mutex);
    Routes *routes = m_idle.back();
    m_idle.pop_back();
    return routes;
}

void WorkerPool::giveBack(Routes *routes)
{
    QMutexLocker lock(&m_mutex);
    m_idle.push_back(routes);
}

}  // namespace tallyfern::backend
