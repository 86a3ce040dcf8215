#include "tree/turnlock.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QMutex>
#include <QSemaphore>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <optional>
#include <thread>

namespace {

// How a waiter waits for its turn: without a limit, or in slices of so
// many milliseconds with work of so many milliseconds between them, as the
// GUI thread runs the window's events and a poll thread looks at its quit
// flag.
struct Waiting
{
    int sliceMs;
    int busyMs;
};

const Waiting Patient { -1, 0 };
const Waiting LikeTheWindow { 10, 15 };
const Waiting LikeAPoller { 50, 0 };

// Holds the lock for a while on a thread of its own.
class Holder
{
public:
    Holder(TurnLock &lock, int holdMs)
        : m_thread([&lock, holdMs, this] {
              lock.acquire();
              m_holding.release();
              std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
              lock.release();
          })
    {
        m_holding.acquire();
    }
    ~Holder() { m_thread.join(); }

private:
    QSemaphore m_holding;
    std::thread m_thread;
};

} // namespace

Q_DECLARE_METATYPE(QList<Waiting>)

// The port's transaction lock: its waiters are served in the order they
// asked, whatever thread they wait on and however they wait; a waiter that
// gives up holds up nobody; and a thread's operation keeps its turn only
// while the thread works on it.
class tst_TurnLock : public QObject
{
    Q_OBJECT

private slots:
    void servedInTheOrderAsked_data();
    void servedInTheOrderAsked();
    void givingUpHoldsUpNobody();
    void keptTurnIsTheThreadsOwn();
    void keptTurnGoesWhenTheThreadStopsWorking_data();
    void keptTurnGoesWhenTheThreadStopsWorking();
};

void tst_TurnLock::servedInTheOrderAsked_data()
{
    QTest::addColumn<QList<Waiting>>("waiters");

    QTest::newRow("without a limit") << QList<Waiting> { Patient, Patient, Patient, Patient };
    QTest::newRow("in slices, busy between them") << QList<Waiting> { LikeTheWindow, LikeTheWindow, LikeTheWindow };
    QTest::newRow("the window first, pollers behind")
            << QList<Waiting> { LikeTheWindow, LikeAPoller, LikeAPoller, LikeAPoller };
    QTest::newRow("pollers first, the window behind")
            << QList<Waiting> { LikeAPoller, LikeAPoller, LikeAPoller, LikeTheWindow };
    QTest::newRow("the busy one before the patient ones")
            << QList<Waiting> { LikeTheWindow, Patient, LikeTheWindow, Patient };
}

// Each waiter takes its place while the test holds the lock, one after the
// other; once the lock goes, each holds it for a moment in turn. A waiter
// that is busy between its slices when its turn comes keeps the turn.
void tst_TurnLock::servedInTheOrderAsked()
{
    QFETCH(QList<Waiting>, waiters);

    TurnLock lock;
    lock.acquire();
    QMutex servedMutex;
    QList<int> served;
    QSemaphore entered;
    std::vector<std::thread> threads;
    for (int id = 0; id < waiters.size(); ++id) {
        const Waiting waiting = waiters.at(id);
        threads.emplace_back([&, id, waiting] {
            const TurnLock::Ticket ticket = lock.enter();
            entered.release();
            while (!lock.waitTurn(ticket, waiting.sliceMs))
                std::this_thread::sleep_for(std::chrono::milliseconds(waiting.busyMs));
            {
                const QMutexLocker locker(&servedMutex);
                served.append(id);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            lock.release();
        });
        entered.acquire();
    }
    // Every waiter is inside its wait or busy between two slices.
    QTest::qWait(60);
    lock.release();
    for (std::thread &thread : threads)
        thread.join();

    QList<int> order;
    for (int id = 0; id < waiters.size(); ++id)
        order.append(id);
    QCOMPARE(served, order);
    QVERIFY(lock.isFree());
}

// A place given up while waiting, and a turn given up just as it came (a
// poll thread asked to quit between two slices), pass on to the next one;
// a wait that runs out leaves no place behind.
void tst_TurnLock::givingUpHoldsUpNobody()
{
    TurnLock lock;
    const TurnLock::Ticket first = lock.enter();
    QVERIFY(lock.waitTurn(first, 0));
    QVERIFY(!lock.isFree());
    const TurnLock::Ticket second = lock.enter();
    const TurnLock::Ticket third = lock.enter();
    const TurnLock::Ticket fourth = lock.enter();
    QVERIFY(!lock.waitTurn(second, 20));

    lock.leave(third);
    lock.release();
    QVERIFY(lock.waitTurn(second, 0));
    QVERIFY(!lock.waitTurn(fourth, 0));
    lock.leave(second);
    QVERIFY(lock.waitTurn(fourth, 0));
    lock.release();
    QVERIFY(lock.isFree());

    {
        const Holder holder(lock, 300);
        QVERIFY(!lock.tryAcquire(50));
    }
    QVERIFY(lock.isFree());
    QVERIFY(lock.tryAcquire());
    lock.release();
}

// While an operation runs, what its thread releases stays its own: another
// thread waits, and the operation's next exchange has the lock at once. The
// end of the operation hands it on.
void tst_TurnLock::keptTurnIsTheThreadsOwn()
{
    TurnLock lock;
    std::atomic<bool> otherTookItMeanwhile { false };
    std::atomic<bool> otherServed { false };
    std::thread other;
    const auto join = qScopeGuard([&other] {
        if (other.joinable())
            other.join();
    });
    {
        const TurnLock::Keeping operation;
        lock.acquire();
        lock.release();
        other = std::thread([&] {
            otherTookItMeanwhile = lock.tryAcquire(100);
            if (otherTookItMeanwhile)
                lock.release();
            lock.acquire();
            otherServed = true;
            lock.release();
        });
        QTest::qWait(150);
        QVERIFY(!otherServed);
        QVERIFY(lock.isFree());
        QVERIFY(lock.tryAcquire());
        lock.release();
        QTest::qWait(50);
        QVERIFY(!otherServed);
    }
    QTRY_VERIFY_WITH_TIMEOUT(otherServed, 1000);
    other.join();
    QVERIFY(!otherTookItMeanwhile);
    QVERIFY(lock.isFree());
}

void tst_TurnLock::keptTurnGoesWhenTheThreadStopsWorking_data()
{
    QTest::addColumn<QString>("then");
    QTest::addColumn<bool>("handedOn");

    QTest::newRow("the operation ends") << "end" << true;
    QTest::newRow("the thread waits for another line") << "other lock" << true;
    QTest::newRow("its event loop sleeps (a box waits for the user)") << "sleep" << true;
    QTest::newRow("it runs events without sleeping") << "events" << false;
}

// Another thread waits for the line that an operation keeps; what the
// operation's thread does next decides whether the waiter is served before
// the operation goes on.
void tst_TurnLock::keptTurnGoesWhenTheThreadStopsWorking()
{
    QFETCH(QString, then);
    QFETCH(bool, handedOn);

    TurnLock line;
    TurnLock otherLine;
    std::atomic<bool> served { false };
    std::optional<TurnLock::Keeping> operation;
    operation.emplace();
    line.acquire();
    line.release();
    std::thread waiter([&] {
        line.acquire();
        served = true;
        line.release();
    });
    auto join = qScopeGuard([&] {
        operation.reset();
        waiter.join();
    });
    QTest::qWait(50);
    QVERIFY(!served);

    QElapsedTimer clock;
    clock.start();
    if (then == QLatin1String("end")) {
        operation.reset();
        QTest::qWait(100);
    } else if (then == QLatin1String("other lock")) {
        const Holder holder(otherLine, 200);
        otherLine.acquire();
        otherLine.release();
    } else if (then == QLatin1String("sleep")) {
        QEventLoop box;
        QTimer::singleShot(200, &box, &QEventLoop::quit);
        box.exec();
    } else {
        while (clock.elapsed() < 200)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    if (handedOn)
        QTRY_VERIFY_WITH_TIMEOUT(served, 2000);
    else
        QVERIFY(!served);

    join.dismiss();
    operation.reset();
    waiter.join();
    QVERIFY(line.isFree());
}

QTEST_GUILESS_MAIN(tst_TurnLock)
#include "tst_turnlock.moc"
