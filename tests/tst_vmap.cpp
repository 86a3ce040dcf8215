/*
 * Checks path lookup, path insertion and two kinds of merge on nested variant maps, where a slash
 * separates the keys of successive levels. Most tests are table driven: a data function supplies
 * rows of inputs and expected trees, and the test of the same name runs once per row. Insertion
 * and merging change a map in place, so those tests compare the whole map afterwards. The message
 * test also depends on the shared debug object, whose emitting is switched on before the tests
 * run.
 */
#include "core/debugqt.h"
#include "core/utils.h"

#include <QSignalSpy>
#include <QtTest>

// Reading and writing configuration trees held as variant maps by path,
// and the two merges.
class tst_Vmap : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void get_data();
    void get();
    void put_data();
    void put();
    void putMapAtEmptyPath();
    void putScalarAtEmptyPathTraces();
    void merge_data();
    void merge();
};

void tst_Vmap::initTestCase()
{
    // The signal spy in putScalarAtEmptyPathTraces counts messages from this shared instance, so
    // emitting has to be on before that test.
    DebugQt::instance(DebugQt::StartupFlags, nullptr)->set_emitting(true);
}

// Builds a new tree on each call, so get() can compare the one it searched with an untouched one.
// The entry under the empty key is what an empty path finds.
static QVariantMap tree()
{
    return QVariantMap {
        { "a", QVariantMap { { "b", QVariantMap { { "c", 5 } } } } },
        { "l", QVariantList { 1, 2 } },
        { "e", QVariantMap() },
        { "", 9 },
    };
}

void tst_Vmap::get_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("withDefault");
    QTest::addColumn<QVariant>("result");
    const QVariant invalid;
    const QVariant d(QStringLiteral("d"));
    QTest::newRow("leaf") << "a/b/c" << false << QVariant(5);
    QTest::newRow("level") << "a/b" << false << QVariant(QVariantMap { { "c", 5 } });
    QTest::newRow("below a leaf") << "a/b/c/d" << false << invalid;
    QTest::newRow("below a leaf, default") << "a/b/c/d" << true << d;
    QTest::newRow("into a list") << "l/0" << false << invalid;
    QTest::newRow("into a list, default") << "l/0" << true << d;
    QTest::newRow("absent key") << "zz" << false << invalid;
    // The default stands in only when the path is blocked before its last key. Here the root is a
    // map that merely lacks "zz", so the result is invalid; for "zz/y" the level "zz" itself is
    // missing and "d" comes back.
    QTest::newRow("absent key, default") << "zz" << true << invalid;
    QTest::newRow("absent level, default") << "zz/y" << true << d;
    QTest::newRow("absent last key, default") << "e/q" << true << invalid;
    QTest::newRow("empty path") << "" << false << QVariant(9);
}

void tst_Vmap::get()
{
    QFETCH(QString, path);
    QFETCH(bool, withDefault);
    QFETCH(QVariant, result);
    const QVariantMap t = tree();
    const QVariant v = withDefault ? vmap_get(t, path, QStringLiteral("d")) : vmap_get(t, path);
    QCOMPARE(v, result);
    // A lookup must not create the levels it fails to find.
    QCOMPARE(t, tree());
}

void tst_Vmap::put_data()
{
    QTest::addColumn<QVariantMap>("before");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QVariantMap>("after");
    QTest::newRow("into empty tree")
        << QVariantMap() << "a/b/c" << QVariant(5)
        << QVariantMap { { "a", QVariantMap { { "b", QVariantMap { { "c", 5 } } } } } };
    QTest::newRow("beside a sibling")
        << QVariantMap { { "a", QVariantMap { { "y", 1 } } } } << "a/x" << QVariant(2)
        << QVariantMap { { "a", QVariantMap { { "x", 2 }, { "y", 1 } } } };
    QTest::newRow("over a number")
        << QVariantMap { { "a", 7 } } << "a/x" << QVariant(2)
        << QVariantMap { { "a", QVariantMap { { "x", 2 } } } };
    // A list is not indexed by a path: it is replaced by a map whose key is the text "0", and its
    // items are lost.
    QTest::newRow("over a list")
        << QVariantMap { { "a", QVariantList { 1, 2 } } } << "a/0" << QVariant(3)
        << QVariantMap { { "a", QVariantMap { { "0", 3 } } } };
    // Empty components count as keys, so "a/" stores 4 under the empty key inside "a".
    QTest::newRow("trailing slash")
        << QVariantMap { { "k", 1 } } << "a/" << QVariant(4)
        << QVariantMap { { "k", 1 }, { "a", QVariantMap { { "", 4 } } } };
    QTest::newRow("double slash")
        << QVariantMap() << "a//b" << QVariant(6)
        << QVariantMap { { "a", QVariantMap { { "", QVariantMap { { "b", 6 } } } } } };
    QTest::newRow("one component") << QVariantMap { { "k", 1 } } << "k" << QVariant(2)
                                   << QVariantMap { { "k", 2 } };
}

void tst_Vmap::put()
{
    QFETCH(QVariantMap, before);
    QFETCH(QString, path);
    QFETCH(QVariant, value);
    QFETCH(QVariantMap, after);
    vmap_put(before, path, value);
    QCOMPARE(before, after);
    QCOMPARE(vmap_get(before, path), value);
}

// An empty path merges the given map into the root: p goes from 0 to 1, q stays and r is added.
// Reading with an empty path looks up the empty key instead, so the read-back in put() would not
// hold here.
void tst_Vmap::putMapAtEmptyPath()
{
    QVariantMap t { { "p", 0 }, { "q", 1 } };
    vmap_put(t, QString(), QVariantMap { { "p", 1 }, { "r", 2 } });
    QCOMPARE(t, (QVariantMap { { "p", 1 }, { "q", 1 }, { "r", 2 } }));
}

void tst_Vmap::putScalarAtEmptyPathTraces()
{
    QSignalSpy spy(DebugQt::instance(), &DebugQt::msg);
    QVariantMap t { { "q", 1 } };
    vmap_put(t, QString(), 5);
    QCOMPARE(t, (QVariantMap { { "q", 1 } }));
    // A failed comparison leaves the test, so the reads of messages 0 and 4 below stay within the
    // list.
    QCOMPARE(spy.count(), 5);
    QVERIFY(spy.at(0).at(0).toString().endsWith(QLatin1String("dont understand")));
    QVERIFY(spy.at(0).at(0).toString().contains(QLatin1String("../src/core/utils[")));
    QVERIFY(spy.at(0).at(0).toString().contains(QLatin1String("static::vmap_put()")));
    QVERIFY(spy.at(4).at(0).toString().startsWith(QLatin1String("info: ")));
    QVERIFY(spy.at(4).at(0).toString().endsWith(QLatin1String("segfault")));
}

void tst_Vmap::merge_data()
{
    QTest::addColumn<QVariantMap>("source");
    QTest::addColumn<QVariantMap>("destination");
    QTest::addColumn<QVariantMap>("merged");
    QTest::addColumn<QVariantMap>("mergedNew");
    // Both maps hold "b", which shows who wins: vmap_merge takes the source's {x: 1} whole and
    // drops y, while vmap_merge_new keeps the destination's {y: 2}. Neither combines the inner
    // maps.
    const QVariantMap source { { "a", 1 }, { "b", QVariantMap { { "x", 1 } } } };
    const QVariantMap destination { { "b", QVariantMap { { "y", 2 } } }, { "c", 3 } };
    QTest::newRow("shallow") << source << destination
                             << QVariantMap { { "a", 1 }, { "b", QVariantMap { { "x", 1 } } }, { "c", 3 } }
                             << QVariantMap { { "a", 1 }, { "b", QVariantMap { { "y", 2 } } }, { "c", 3 } };
    QTest::newRow("empty destination") << source << QVariantMap() << source << source;
    QTest::newRow("empty source") << QVariantMap() << destination << destination << destination;
}

void tst_Vmap::merge()
{
    QFETCH(QVariantMap, source);
    QFETCH(QVariantMap, destination);
    QFETCH(QVariantMap, merged);
    QFETCH(QVariantMap, mergedNew);
    // Each merge gets its own copy, since it writes into its second argument.
    QVariantMap d1 = destination;
    vmap_merge(source, d1);
    QCOMPARE(d1, merged);
    QVariantMap d2 = destination;
    vmap_merge_new(source, d2);
    QCOMPARE(d2, mergedNew);
}

QTEST_GUILESS_MAIN(tst_Vmap)
#include "tst_vmap.moc"
