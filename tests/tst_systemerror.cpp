#include "core/systemerror.h"

#include <QTranslator>
#include <QtTest>

// The reasons the system gives for a failed file operation, as a box of the
// Russian program shows them: a reason reads whole in Russian, also one that
// begins with a shorter reason, and a text the program does not know stays
// as the system gave it.
class tst_SystemError : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void translated_data();
    void translated();

private:
    QTranslator m_russian;
};

void tst_SystemError::initTestCase()
{
    QVERIFY(m_russian.load(":/lang/ru_ru.qm"));
    QCoreApplication::installTranslator(&m_russian);
}

void tst_SystemError::cleanupTestCase()
{
    QCoreApplication::removeTranslator(&m_russian);
}

void tst_SystemError::translated_data()
{
    QTest::addColumn<QString>("system");
    QTest::addColumn<QString>("shown");

    QTest::newRow("too many open files in system")
            << "Too many open files in system" << QString::fromUtf8("Слишком много открытых файлов в системе");
    QTest::newRow("too many open files") << "Too many open files"
                                         << QString::fromUtf8("Слишком много открытых файлов");
    QTest::newRow("read-only file system")
            << "Read-only file system" << QString::fromUtf8("Файловая система доступна только для чтения");
    QTest::newRow("within a text, the longer reason")
            << "report.txt: Too many open files in system"
            << QString::fromUtf8("report.txt: Слишком много открытых файлов в системе");
    QTest::newRow("two reasons") << "No space left on device; Too many open files"
                                 << QString::fromUtf8("На устройстве не осталось свободного места; "
                                                      "Слишком много открытых файлов");
    QTest::newRow("unknown") << "Out of streams resources" << "Out of streams resources";
}

void tst_SystemError::translated()
{
    QFETCH(QString, system);
    QFETCH(QString, shown);
    QCOMPARE(SystemError::translated(system), shown);
}

QTEST_MAIN(tst_SystemError)
#include "tst_systemerror.moc"
