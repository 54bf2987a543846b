#pragma once
// QTEST_MAIN for tests that use the X display when there is one: without DISPLAY they run
// offscreen, where they skip or check the no-display answer instead of aborting at start.

#include <QGuiApplication>
#include <QTest>

#define TALLYFERN_DISPLAY_TEST_MAIN(TestObject)              \
    int main(int argc, char **argv)                          \
    {                                                        \
        if (qEnvironmentVariableIsEmpty("DISPLAY"))          \
            qputenv("QT_QPA_PLATFORM", "offscreen");         \
        QGuiApplication app(argc, argv);                     \
        TestObject test;                                     \
        return QTest::qExec(&test, argc, argv);              \
    }
