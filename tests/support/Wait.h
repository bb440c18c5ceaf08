#pragma once

#include <QDeadlineTimer>
#include <QTest>

// Runs the event loop until condition holds or timeoutMs have passed; false on time-out. (A
// QTRY_ macro that times out records a QTest failure, which a gtest case does not see: use
// ASSERT_TRUE(WaitFor(...)) instead.)
template <typename Condition>
bool WaitFor(Condition condition, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QTest::qWait(10);
    }
    return true;
}
