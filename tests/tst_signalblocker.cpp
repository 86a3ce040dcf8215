/*
 * Checks SignalBlocker on a bare QObject, by reading its blocked flag around one guard and by
 * counting the signals that get past two nested ones.
 */
#include "editor/signalblocker.h"

#include <QObject>
#include <QtTest>

// The scope guard gives the object back in the blocked state it found.
class tst_SignalBlocker : public QObject
{
    Q_OBJECT

private slots:
    void restoresPreviousState_data();
    void restoresPreviousState();
    void nestedGuardsKeepOuterBlock();
};

void tst_SignalBlocker::restoresPreviousState_data()
{
    QTest::addColumn<bool>("blockedBefore");
    QTest::newRow("unblocked") << false;
    QTest::newRow("blocked") << true;
}

void tst_SignalBlocker::restoresPreviousState()
{
    QFETCH(bool, blockedBefore);
    QObject object;
    object.blockSignals(blockedBefore);
    {
        // The braces end the guard's life before the flag is compared with the row's value.
        const SignalBlocker blocker(&object);
        QVERIFY(object.signalsBlocked());
    }
    QCOMPARE(object.signalsBlocked(), blockedBefore);
}

void tst_SignalBlocker::nestedGuardsKeepOuterBlock()
{
    QObject object;
    int emitted = 0;
    connect(&object, &QObject::objectNameChanged, [&emitted] { ++emitted; });
    {
        const SignalBlocker outer(&object);
        {
            const SignalBlocker inner(&object);
            // Each name differs from the last, since QObject emits objectNameChanged only on a
            // change.
            object.setObjectName("a");
        }
        // Qt keeps one flag, not a count: an inner guard that simply unblocked would let this
        // change through and make emitted 1.
        object.setObjectName("b");
    }
    QCOMPARE(emitted, 0);
    // Shows that the connection works, so the zero above comes from blocking.
    object.setObjectName("c");
    QCOMPARE(emitted, 1);
}

QTEST_MAIN(tst_SignalBlocker)
#include "tst_signalblocker.moc"
