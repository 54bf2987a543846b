#pragma once
// The tracking controller over an in-memory data layer, on a clock the test moves. It starts
// signed out on Wednesday 6 March 2024, 15:00 in Berlin, with no projects listed.

#include "fake_data_access.h"
#include "test_clock.h"
#include "tracking_controller.h"

#include <QTest>

namespace tallyfern::test {

struct ControllerFixture {
    TestClock time{QDateTime(QDate(2024, 3, 6), QTime(15, 0), QTimeZone("Europe/Berlin")).toMSecsSinceEpoch(),
                   QTimeZone("Europe/Berlin")};
    FakeDataAccess data;
    TrackingController controller{data, time.clock()};

    // Signs in; false when the start-up load does not end.
    bool signIn()
    {
        controller.setSignedIn(true);
        return QTest::qWaitFor([this] { return !controller.state().loading; });
    }
};

// An active project as the data layer lists it.
inline Project project(const QString &id, const QString &name, std::optional<double> rate = 85.0)
{
    return Project{id, name, rate, QStringLiteral("#735b85"), true, std::nullopt, std::nullopt};
}

}  // namespace tallyfern::test
