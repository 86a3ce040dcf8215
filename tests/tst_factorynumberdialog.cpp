/*
 * Drives the factory number dialog against a simulated field instrument and checks what goes over
 * the line, what the user is told and what the device object remembers. init() builds the chain
 * from the fake user through the simulator, the server with its port and the identified device to
 * the dialog, and cleanup() takes it down in the reverse order. A typical test fills the fields,
 * queues the user's answer, injects a fault into the simulator, clicks the save button and then
 * compares the recorded requests, message boxes and parameter map. The answer must be queued and
 * the fault injected before the click, because the whole exchange runs inside it. The guard lives
 * in the shared application settings, so it is set and cleared around the tests.
 */
#include "core/debugqt.h"
#include "device/device.h"
#include "editor/unibaseinput.h"
#include "fakeuserdialogs.h"
#include "fieldsim.h"
#include "service/factorynumberdialog.h"
#include "shell/appsettings.h"
#include "tracelines.h"
#include "tree/port.h"
#include "tree/server.h"

#include <QApplication>
#include <QJsonObject>
#include <QPushButton>
#include <QTranslator>
#include <QtTest>

#include <memory>

namespace {

// A made-up guard value: the simulated instrument takes a factory identity
// behind it.
const char Guard[] = "A55A0FF0";
// The same four bytes as Guard in the notation of the simulator's JSON. The masking test searches
// the log for both notations, so the two constants must be changed together, and with them the
// factory_guard entries in Devices.
const char GuardBytes[] = "a5 5a 0f f0";

// Must match the polling_address of the first entry in Devices: init() identifies the device
// there, and the faults are injected by this number.
const int DeviceAddress = 2;

// Address 2 is the device under test, with manufacturer code 0xE0; address 3 has another maker's
// code but the same guard. Addresses 4 and 5 are left free on purpose of the tests that use them:
// 4 stands for a device that was not identified, and 5 is added at run time.
const char Devices[] = R"({
  "pacing": false,
  "devices": [
    { "polling_address": 2, "manufacturer_code": "0xE0", "device_type_code": "0x91", "device_id": "12 34 56",
      "tag": "TT-5", "factory_guard": "a5 5a 0f f0" },
    { "polling_address": 3, "manufacturer_code": "0x3A", "device_type_code": "0x05", "device_id": "00 00 01",
      "factory_guard": "a5 5a 0f f0" }
  ]
})";

} // namespace

// The fixture that the test functions share. Qt Test runs init() before and cleanup() after each
// test function, and for each data row too, so no test sees the dialog or the recorded requests of
// another.
class tst_FactoryNumberDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void opensWithDeviceIdentity();
    void requestBytes_data();
    void requestBytes();
    void refusesInput_data();
    void refusesInput();
    void guardSettingMissing_data();
    void guardSettingMissing();
    void refusesDeviceNotOfMaker();
    void declinedConfirmationSendsNothing();
    void verificationDecides();
    void identityReadBackDecides_data();
    void identityReadBackDecides();
    void failedIdentificationKeepsParameterMap();
    void refusedWriteKeepsParameterMap();
    void guardMaskedForEveryDeviceClass_data();
    void guardMaskedForEveryDeviceClass();

private:
    // Adds a device to the shared port and, unless identify is false, identifies it at once. The
    // simulator's request record is empty on return.
    Device *addDevice(const QString &templateName, int address, bool identify = true);
    // Finds an input by its object name, so renaming a widget in the dialog breaks the tests at
    // run time, not at compile time: findChild() then returns null.
    UniBaseInput *field(const char *name) const { return m_dialog->findChild<UniBaseInput *>(name); }
    // click() emits its signal synchronously, and the tests check the outcome on the very next
    // line. They rely on the save, its message boxes included, being over when this returns.
    void save() { m_dialog->findChild<QPushButton *>("btnSave")->click(); }
    // Gives the data bytes of the factory identity commands received, in the order of the record;
    // other commands, such as the identification that follows a write, are left out.
    QList<QByteArray> factoryRequests() const;

    std::unique_ptr<FakeUserDialogs> m_user;
    std::unique_ptr<FieldSim> m_sim;
    std::unique_ptr<Server> m_server;
    // Plain pointers to what the server's port tree handed out. cleanup() does not delete them,
    // and init() sets them anew before the next test.
    Port *m_port = nullptr;
    Device *m_device = nullptr;
    std::unique_ptr<FactoryNumberDialog> m_dialog;
};

void tst_FactoryNumberDialog::initTestCase()
{
    DebugQt::instance(DebugQt::LayoutFlags | DebugQt::Error);
}

// The order matters: the simulator must run before its slave path can be given to the port, and
// the device must be identified before the dialog is made, because the dialog's fields show the
// identity known at that moment.
void tst_FactoryNumberDialog::init()
{
    m_user = std::make_unique<FakeUserDialogs>();
    m_sim = std::make_unique<FieldSim>();
    m_sim->setQuiet(true);
    QVERIFY2(m_sim->start(QString::fromLatin1(Devices)), qPrintable(m_sim->errorString()));
    m_server = std::make_unique<Server>(nullptr);
    m_port = m_server->addPort(QStringLiteral("COM1"), -1);
    // COM1 is just the name the port is added under; from here on its serial name is the
    // simulator's end of the line.
    QVERIFY(m_port->setSerialName(m_sim->slavePath()));
    AppSettings::instance()->factoryGuard = QLatin1String(Guard);
    m_device = addDevice(QStringLiteral("Toron-C"), DeviceAddress);
    m_dialog = std::make_unique<FactoryNumberDialog>(nullptr, m_device);
}

// The dialog was given a pointer to the device, so it goes before the server, and the port uses
// the simulator's path, so the server goes before the simulator. The guard is cleared because
// AppSettings is one instance for the whole program. The last check fails a test that left a wait
// cursor behind.
void tst_FactoryNumberDialog::cleanup()
{
    m_dialog.reset();
    m_server.reset();
    m_sim.reset();
    m_user.reset();
    AppSettings::instance()->factoryGuard.clear();
    QCOMPARE(QApplication::overrideCursor(), nullptr);
}

// The name joins template and address, so "Toron-C" at address 2 becomes "Toron-C2". A failed
// identification is only logged, since QVERIFY returns without a value and cannot stand in a
// function that returns a pointer; the calling test then fails at its own checks.
Device *tst_FactoryNumberDialog::addDevice(const QString &templateName, int address, bool identify)
{
    Device *device = m_port->addDevice(templateName + QString::number(address), templateName, -1);
    device->setAddress(address);
    if (identify && !device->checkHartDevice(QString(), QString(), true))
        qWarning() << device->errorText();
    // Drops the identification frames, so that a later check for "nothing was sent" or "one
    // request" counts just what the test itself caused.
    m_sim->clearRequests();
    return device;
}

// Filters by command and keeps only the payload. Comparing the whole list with one expected entry
// therefore checks the bytes and that the write was not repeated.
QList<QByteArray> tst_FactoryNumberDialog::factoryRequests() const
{
    QList<QByteArray> data;
    const QList<fieldsim::Request> frames = m_sim->requestFrames();
    for (const fieldsim::Request &frame : frames) {
        if (frame.command == Device::FactoryIdentityCommand)
            data.append(frame.data);
    }
    return data;
}

// The fields show the device's own identity, so that a write changes only
// what the user changed; a device not identified yet gets the maker's code.
void tst_FactoryNumberDialog::opensWithDeviceIdentity()
{
    // The simulator's device_id 12 34 56 is shown as one decimal number: 0x123456 is 1193046. The
    // length limits fit the longest spellings used in these tests, 4 characters for "0xE0" and 8
    // for "16777215" or "0xFFFFFF".
    QCOMPARE(m_dialog->objectName(), QStringLiteral("FactoryNumberDialog"));
    QCOMPARE(m_dialog->windowTitle(), QStringLiteral("Заводской номер"));
    QCOMPARE(field("txtFactoryCode")->text(), QStringLiteral("0xE0"));
    QCOMPARE(field("txtDeviceCode")->text(), QStringLiteral("0x91"));
    QCOMPARE(field("txtDeviceNumber")->text(), QStringLiteral("1193046"));
    QCOMPARE(field("txtFactoryCode")->maxLength(), 4);
    QCOMPARE(field("txtDeviceNumber")->maxLength(), 8);
    QVERIFY(!m_dialog->m_bSaved);

    // No simulated device has address 4 and identification is skipped, so the dialog has no
    // identity to show: it offers the codes 0xE0 and 0x90 and leaves the number empty for the user
    // to enter.
    FactoryNumberDialog unknown(nullptr, addDevice(QStringLiteral("Toron-C"), 4, false));
    QCOMPARE(unknown.findChild<UniBaseInput *>("txtFactoryCode")->text(), QStringLiteral("0xE0"));
    QCOMPARE(unknown.findChild<UniBaseInput *>("txtDeviceCode")->text(), QStringLiteral("0x90"));
    QCOMPARE(unknown.findChild<UniBaseInput *>("txtDeviceNumber")->text(), QString());
}

// The identity is five bytes: manufacturer, device type and a three-byte number. The long address
// keeps only the low six bits of the manufacturer code, as HART addressing does: 0xE0 & 0x3F is
// 0x20, so identity E0 91 12 34 56 is confirmed by address 20 91 12 34 56.
void tst_FactoryNumberDialog::requestBytes_data()
{
    QTest::addColumn<QString>("manufacturer");
    QTest::addColumn<QString>("deviceType");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QByteArray>("identity");
    QTest::addColumn<QByteArray>("longAddress");

    QTest::newRow("as opened") << "0xE0" << "0x91" << "1193046" << QByteArray::fromHex("E091123456")
                               << QByteArray::fromHex("2091123456");
    // The h suffix is read as hexadecimal, and a small number is padded on the left: 7 becomes 00
    // 00 07.
    QTest::newRow("E0h") << "E0h" << "0x91" << "7" << QByteArray::fromHex("E091000007")
                         << QByteArray::fromHex("2091000007");
    // Decimal codes and a hexadecimal number, the reverse of the row "as opened": 224 is 0xE0 and
    // 145 is 0x91, so the bytes must come out the same.
    QTest::newRow("224") << "224" << "145" << "0x123456" << QByteArray::fromHex("E091123456")
                         << QByteArray::fromHex("2091123456");
    QTest::newRow("largest number hex") << "0xE0" << "0x93" << "0xFFFFFF" << QByteArray::fromHex("E093FFFFFF")
                                        << QByteArray::fromHex("2093FFFFFF");
    // 16777215 is 2^24 - 1, the most that three bytes hold; the hexadecimal row above must give
    // the same bytes.
    QTest::newRow("largest number decimal") << "0xE0" << "0x93" << "16777215"
                                            << QByteArray::fromHex("E093FFFFFF")
                                            << QByteArray::fromHex("2093FFFFFF");
    // 0x3A fits into six bits, so here the long address begins with the unchanged manufacturer
    // code.
    QTest::newRow("another maker") << "0x3A" << "5" << "1" << QByteArray::fromHex("3A05000001")
                                   << QByteArray::fromHex("3A05000001");
}

// The request is the guard and the identity, most significant byte first;
// the device's new long address confirms it.
void tst_FactoryNumberDialog::requestBytes()
{
    QFETCH(QString, manufacturer);
    QFETCH(QString, deviceType);
    QFETCH(QString, number);
    QFETCH(QByteArray, identity);
    QFETCH(QByteArray, longAddress);

    // Two values that have nothing to do with the identity. They are compared again at the end, to
    // show that the new identification replaces its own keys and does not clear the map.
    m_device->setDeviceInfo("tag", "TT-5");
    m_device->setDeviceInfo("range_max", 150.0f);
    field("txtFactoryCode")->setText(manufacturer);
    field("txtDeviceCode")->setText(deviceType);
    field("txtDeviceNumber")->setText(number);
    m_user->answers = { QMessageBox::Yes };
    save();

    // For the row "as opened" the payload is nine bytes: a5 5a 0f f0 followed by e0 91 12 34 56.
    QCOMPARE(factoryRequests(), QList<QByteArray> { QByteArray::fromHex(Guard) + identity });
    QCOMPARE(m_device->getDeviceInfoByteArray("address"), longAddress);
    QVERIFY(m_dialog->m_bSaved);
    // One question before the write and one result box after it. Only the question needs a queued
    // answer of Yes.
    QCOMPARE(m_user->messages.size(), 2);
    QCOMPARE(m_user->messages.at(0).icon, QMessageBox::Question);
    const FakeUserDialogs::Message done = m_user->messages.at(1);
    QCOMPARE(done.icon, QMessageBox::Information);
    QCOMPARE(done.title, QStringLiteral("Factory number"));
    QCOMPARE(done.text, QStringLiteral("Success!"));
    QCOMPARE(done.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    // The identity keys are the new identification's; the others stay.
    QCOMPARE(m_device->getDeviceInfoByteArray("deviceID"), identity.right(3));
    // at() gives a char, which may be signed. Without the cast to quint8 a type of 0x91 could
    // compare as -111 instead of 145.
    QCOMPARE(m_device->getDeviceInfo("device_type_code").toInt(), int(quint8(identity.at(1))));
    QCOMPARE(m_device->getDeviceInfo("tag").toString(), QStringLiteral("TT-5"));
    QCOMPARE(m_device->getDeviceInfo("range_max"), QVariant(150.0f));
    QCOMPARE(QApplication::overrideCursor(), nullptr);
}

// Each row has one bad value among good ones, and the last column is the field name that the
// warning must begin with. Cut to one byte, 999 would have become 0xE7 and 256 would have become
// 0x00. Both bad numbers are 2^24, one above the largest; they have 8 characters, so the field's
// length limit does not stop them and the range check has to.
void tst_FactoryNumberDialog::refusesInput_data()
{
    QTest::addColumn<QString>("manufacturer");
    QTest::addColumn<QString>("deviceType");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("named");

    QTest::newRow("999 manufacturer") << "999" << "0x90" << "1" << "Manufacturer identification code";
    QTest::newRow("negative manufacturer") << "-1" << "0x90" << "1" << "Manufacturer identification code";
    QTest::newRow("fraction") << "1.5" << "0x90" << "1" << "Manufacturer identification code";
    QTest::newRow("256 device type") << "0xE0" << "256" << "1" << "Device type code";
    QTest::newRow("number 16777216") << "0xE0" << "0x90" << "16777216" << "Device number";
    QTest::newRow("number 1000000h") << "0xE0" << "0x90" << "1000000h" << "Device number";
}

// Nothing is cut to the field's bytes: a value out of range is refused and
// nothing is sent.
void tst_FactoryNumberDialog::refusesInput()
{
    QFETCH(QString, manufacturer);
    QFETCH(QString, deviceType);
    QFETCH(QString, number);
    QFETCH(QString, named);

    field("txtFactoryCode")->setText(manufacturer);
    field("txtDeviceCode")->setText(deviceType);
    field("txtDeviceNumber")->setText(number);
    // A Yes is queued although no question is expected. If bad input got past the check, the write
    // would go ahead and the message count and the request record would show it.
    m_user->answers = { QMessageBox::Yes };
    save();

    QCOMPARE(m_user->messages.size(), 1);
    QCOMPARE(m_user->messages.first().icon, QMessageBox::Warning);
    QVERIFY2(m_user->messages.first().text.startsWith(named), qPrintable(m_user->messages.first().text));
    QVERIFY(m_sim->requests().isEmpty());
    QVERIFY(!m_dialog->m_bSaved);
}

void tst_FactoryNumberDialog::guardSettingMissing_data()
{
    QTest::addColumn<QString>("guard");

    QTest::newRow("missing") << "";
    QTest::newRow("too short") << "A55A0F";
    // QByteArray::fromHex() skips characters that are not hexadecimal. From this text it would
    // still make four bytes, 0a 55 a0 ff, so a check of the decoded length alone would accept it.
    QTest::newRow("not hexadecimal") << "A55A0FFG";
}

void tst_FactoryNumberDialog::guardSettingMissing()
{
    QFETCH(QString, guard);

    // The dialog already exists at this point, since init() made it under the good guard. The test
    // passes only if the setting is read when saving, not when the dialog is opened.
    AppSettings::instance()->factoryGuard = guard;
    m_user->answers = { QMessageBox::Yes };
    save();

    QCOMPARE(m_user->messages.size(), 1);
    QVERIFY(m_user->messages.first().text.contains("\"factory_guard\""));
    QVERIFY(m_user->messages.first().text.contains("\"app\""));
    QVERIFY(m_sim->requests().isEmpty());
    QVERIFY(!m_dialog->m_bSaved);
}

// Only an identified instrument of the maker takes a factory identity.
void tst_FactoryNumberDialog::refusesDeviceNotOfMaker()
{
    // The simulated device at address 3 knows the same guard, so the refusal has to come from the
    // dialog, which names the foreign code 0x3A to the user.
    Device *foreign = addDevice(QStringLiteral("General"), 3);
    FactoryNumberDialog foreignDialog(nullptr, foreign);
    m_user->answers = { QMessageBox::Yes };
    foreignDialog.findChild<QPushButton *>("btnSave")->click();
    QCOMPARE(m_user->messages.size(), 1);
    QVERIFY2(m_user->messages.first().text.contains("0x3A"), qPrintable(m_user->messages.first().text));

    // The message count runs on from the first dialog, so a total of 2 means that this one also
    // showed exactly one box.
    Device *unknown = addDevice(QStringLiteral("Toron-C"), 4, false);
    FactoryNumberDialog unknownDialog(nullptr, unknown);
    unknownDialog.findChild<QPushButton *>("btnSave")->click();
    QCOMPARE(m_user->messages.size(), 2);
    QVERIFY(m_sim->requests().isEmpty());
    QVERIFY(!foreignDialog.m_bSaved && !unknownDialog.m_bSaved);
}

void tst_FactoryNumberDialog::declinedConfirmationSendsNothing()
{
    field("txtDeviceNumber")->setText("5");
    m_user->answers = { QMessageBox::No };
    save();

    // A single box: after No there is neither a result nor an error to report.
    QCOMPARE(m_user->messages.size(), 1);
    const FakeUserDialogs::Message question = m_user->messages.first();
    QCOMPARE(question.icon, QMessageBox::Question);
    QCOMPARE(question.title, QStringLiteral("Factory number"));
    // The question shows the present identity and the new one in full, so the user can compare
    // 1193046 with 5 before a write.
    QVERIFY2(question.text.contains("manufacturer 0xE0, device type 0x91, device number 1193046"),
             qPrintable(question.text));
    QVERIFY2(question.text.contains("manufacturer 0xE0, device type 0x91, device number 5"), qPrintable(question.text));
    // Closing the question with Escape counts as No, so leaving it without a choice writes
    // nothing.
    QCOMPARE(question.escapeButton, QMessageBox::No);
    QVERIFY(m_sim->requests().isEmpty());
    QVERIFY(!m_dialog->m_bSaved);
}

// The identity the device reports afterwards decides, also when its answer
// to the write is lost; a failure is reported in a box.
void tst_FactoryNumberDialog::verificationDecides()
{
    // The reply to the write is lost, but the device took the identity.
    m_sim->injectFault(DeviceAddress, QJsonObject { { "command", 253 }, { "no_reply", true } });
    m_user->answers = { QMessageBox::Yes };
    save();
    QCOMPARE(factoryRequests().size(), 1);
    QVERIFY(m_dialog->m_bSaved);
    QCOMPARE(m_user->texts().last(), QStringLiteral("Success!"));

    // The reply to the write is lost, and the device kept its identity.
    m_sim->injectFault(DeviceAddress,
                       QJsonObject { { "command", 253 }, { "echo", true }, { "no_reply", true } });
    field("txtDeviceNumber")->setText("9");
    m_user->answers = { QMessageBox::Yes };
    save();
    // The first save set this flag to true, so the failed second one must set it back: it tells
    // about the latest save, not about any earlier success.
    QVERIFY(!m_dialog->m_bSaved);
    const FakeUserDialogs::Message failed = m_user->messages.last();
    QCOMPARE(failed.icon, QMessageBox::Critical);
    QCOMPARE(failed.title, QStringLiteral("Factory number"));
    // The error box gives both long addresses, the one read back and the one asked for. The
    // leading 20 is the manufacturer code 0xE0 without its two top bits.
    QVERIFY2(failed.text.contains("20 91 12 34 56") && failed.text.contains("20 91 00 00 09"),
             qPrintable(failed.text));
    QVERIFY2(failed.text.contains("The write failed"), qPrintable(failed.text));
    QCOMPARE(m_device->getDeviceInfoByteArray("address"), QByteArray::fromHex("2091123456"));
    QCOMPARE(QApplication::overrideCursor(), nullptr);
}

void tst_FactoryNumberDialog::identityReadBackDecides_data()
{
    QTest::addColumn<bool>("russian");
    QTest::addColumn<int>("responseCode");
    QTest::addColumn<QString>("number");
    // Command 0 data the device reports after the write instead of its own.
    QTest::addColumn<QString>("reported");
    QTest::addColumn<QString>("text");
    // The long address the device object must hold afterwards. The test also derives the expected
    // outcome from it: equal to the address asked for means saved, anything else means failed.
    QTest::addColumn<QByteArray>("address");

    const QByteArray asked = QByteArray::fromHex("2091000009");
    const QByteArray kept = QByteArray::fromHex("2091123456");
    // The simulated device takes the identity under codes 8 and 14, HART's
    // warnings, and refuses it under the others.
    QTest::newRow("taken") << false << 0 << "9" << "" << "Success!" << asked;
    QTest::newRow("taken under code 8")
        << false << 8 << "9" << "" << "Success!\nThe device answered the write with the response code 8." << asked;
    QTest::newRow("taken under code 8, Russian")
        << true << 8 << "9" << ""
        << QString::fromUtf8("Успешно!\nУстройство ответило на запись кодом ответа 8.") << asked;
    QTest::newRow("taken under a warning")
        << false << 14 << "9" << "" << "Success!\nThe device answered the write with the response code 14." << asked;
    QTest::newRow("access restricted") << false << 16 << "9" << ""
                                       << "The device refused the factory identity: "
                                          "Command error (error code 16): *** restricted access"
                                       << kept;
    QTest::newRow("access restricted, Russian")
        << true << 16 << "9" << ""
        << QString::fromUtf8("Устройство отказало в записи заводского номера: "
                             "Ошибка команды (код ошибки 16): *** доступ ограничен")
        << kept;
    // The identity asked for is the one the device keeps: still refused.
    QTest::newRow("access restricted, identity as it was")
        << false << 16 << "" << ""
        << "The device refused the factory identity: Command error (error code 16): *** restricted access" << kept;
    QTest::newRow("write protected") << false << 7 << "9" << ""
                                     << "The device refused the factory identity: "
                                        "Command error (error code 7): *** write protection mode set"
                                     << kept;
    QTest::newRow("busy") << false << 32 << "9" << ""
                          << "The device refused the factory identity: "
                             "Command error (error code 32): *** device is busy"
                          << kept;
    QTest::newRow("not implemented") << false << 64 << "9" << ""
                                     << "The device refused the factory identity: "
                                        "Command error (error code 64): *** command not implemented"
                                     << kept;
    // An error code and an identity that is neither the old one nor the
    // one asked for: the device is believed.
    QTest::newRow("another identity reported")
        << false << 16 << "9" << "fe e0 91 05 07 01 01 08 00 00 00 08 05 01 00 00 00 00 e0 00 e0 01"
        << "The device reports the long address 20 91 00 00 08 instead of 20 91 00 00 09.\n"
           "The write failed: Command error (error code 16): *** restricted access"
        << QByteArray::fromHex("2091000008");
}

// Whatever the device answers to the write, it is identified again and
// believed: the identity asked for read back is a success, with the
// response code named, and the device reports no error for it; an identity
// unchanged after an error code is refused with the device's reason. The
// parameter map holds the identity reported, so that the next exchange
// reaches the device.
void tst_FactoryNumberDialog::identityReadBackDecides()
{
    QFETCH(bool, russian);
    QFETCH(int, responseCode);
    QFETCH(QString, number);
    QFETCH(QString, reported);
    QFETCH(QString, text);
    QFETCH(QByteArray, address);

    m_device->setDeviceInfo("tag", "TT-5");
    if (!number.isEmpty())
        field("txtDeviceNumber")->setText(number);
    m_sim->injectFault(DeviceAddress, QJsonObject { { "command", 253 }, { "response_code", responseCode } });
    if (!reported.isEmpty())
        m_sim->injectFault(DeviceAddress, QJsonObject { { "command", 0 }, { "data", reported } });
    m_user->answers = { QMessageBox::Yes };
    QStringList errors;
    // Collects the errors the device object signals during the save. Signals with an empty text
    // are skipped, as they carry no error. The dialog is the context object, so the connection
    // ends when cleanup() destroys it.
    connect(m_device, &Device::deviceError, m_dialog.get(), [&errors](const QString &error) {
        if (!error.isEmpty())
            errors << error;
    });
    QTranslator translator;
    // The translator is installed after init() made the dialog, so the Russian rows check texts
    // that are looked up during the save. It is removed before the first check, because a failing
    // check returns from the function at once.
    if (russian) {
        QVERIFY(translator.load(":/lang/ru_ru.qm"));
        QCoreApplication::installTranslator(&translator);
    }
    save();
    QCoreApplication::removeTranslator(&translator);

    QCOMPARE(factoryRequests().size(), 1);
    // The last frame on the line must be command 0: the identification follows the write whatever
    // response code came back.
    QCOMPARE(m_sim->requestFrames().last().command, quint8(0));
    // For the row where the identity asked for is the one already held, the address stays at 20 91
    // 12 34 56. That counts as not saved, so a refusal is not taken for a success just because the
    // identity matches.
    const bool saved = address == QByteArray::fromHex("2091000009");
    QCOMPARE(m_dialog->m_bSaved, saved);
    const FakeUserDialogs::Message done = m_user->messages.last();
    QCOMPARE(done.icon, saved ? QMessageBox::Information : QMessageBox::Critical);
    QCOMPARE(done.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(done.text, text);
    if (saved)
        QCOMPARE(errors, QStringList());
    QCOMPARE(QApplication::overrideCursor(), nullptr);

    QCOMPARE(m_device->getDeviceInfoByteArray("address"), address);
    QCOMPARE(m_device->getDeviceInfoByteArray("deviceID"), address.right(3));
    QCOMPARE(m_device->getDeviceInfo("tag").toString(), QStringLiteral("TT-5"));
    // In such a row the command 0 answer was made up by the injected fault and is not what the
    // simulated device holds, so comparing with its own record or reaching it at the reported
    // address makes no sense.
    if (!reported.isEmpty())
        return;
    // The simulator keeps the id as spaced text, such as "00 00 09"; without the spaces it
    // compares with the plain hexadecimal form of the last three address bytes.
    QCOMPARE(m_sim->device(DeviceAddress).value("device_id").toString().remove(' '), address.right(3).toHex());
    m_sim->clearRequests();
    // One ordinary read right after the save. A single frame carrying the new long address shows
    // that the device object needs no further identification to reach the instrument.
    QVERIFY2(m_device->readDevice(13), qPrintable(m_device->errorText()));
    QCOMPARE(m_sim->requestFrames().size(), 1);
    QCOMPARE(m_sim->requestFrames().first().deviceAddress(), address);
}

// Without an identification after the write the values known before stay.
void tst_FactoryNumberDialog::failedIdentificationKeepsParameterMap()
{
    m_device->setDeviceInfo("tag", "TT-5");
    const QVariantMap before = m_device->deviceInfo();
    // The write itself is answered, but the identification after it is not. Without a read-back
    // there is nothing to confirm the identity, so the save counts as failed even though the
    // device may have taken it.
    m_sim->injectFault(DeviceAddress, QJsonObject { { "command", 0 }, { "no_reply", true } });
    m_user->answers = { QMessageBox::Yes };
    save();

    QCOMPARE(factoryRequests().size(), 1);
    QVERIFY(!m_dialog->m_bSaved);
    QCOMPARE(m_user->messages.last().icon, QMessageBox::Critical);
    // Compares the whole map, so a key that was removed, added or changed by the failed
    // identification would show.
    QCOMPARE(m_device->deviceInfo(), before);
    QCOMPARE(QApplication::overrideCursor(), nullptr);
}

// A write the device refuses leaves the parameter map as it was: tag,
// message and range go into the next save unchanged.
void tst_FactoryNumberDialog::refusedWriteKeepsParameterMap()
{
    // These reads fill the map with real values first. The two checks below make sure that tag and
    // range are there, as otherwise the final comparison could pass without having protected them.
    QVERIFY(m_device->readDevice(13) && m_device->readDevice(12) && m_device->readDevice(15));
    const QVariantMap before = m_device->deviceInfo();
    QCOMPARE(before.value("tag").toString(), QStringLiteral("TT-5"));
    QVERIFY(before.contains("range_max"));
    m_sim->injectFault(DeviceAddress, QJsonObject { { "command", 253 }, { "response_code", 16 } });
    field("txtDeviceNumber")->setText("9");
    m_user->answers = { QMessageBox::Yes };
    save();

    QCOMPARE(factoryRequests().size(), 1);
    QVERIFY(!m_dialog->m_bSaved);
    QVERIFY2(m_user->messages.last().text.startsWith("The device refused the factory identity: "),
             qPrintable(m_user->messages.last().text));
    // The device was identified again after the refusal, so this also shows that reading the same
    // identity back leaves the other keys alone.
    QCOMPARE(m_device->deviceInfo(), before);
}

// One row per device template, because the log lines come from the device object and each kind has
// to mask the guard. A new template needs a name added here to be covered.
void tst_FactoryNumberDialog::guardMaskedForEveryDeviceClass_data()
{
    QTest::addColumn<QString>("templateName");

    for (const char *name : { "Toron-C", "Brisa-1C", "Quell-7", "General", "Mystery" })
        QTest::newRow(name) << name;
}

// The guard reaches neither the communication log nor the trace, also where
// the device echoes it.
void tst_FactoryNumberDialog::guardMaskedForEveryDeviceClass()
{
    QFETCH(QString, templateName);

    // Address 5 does not exist in the simulator until setDevice() adds it, so the identification
    // waits until after that. The device gets the code 0xE0 under every template, "General"
    // included, so the dialog does not refuse it as a foreign one.
    Device *device = addDevice(templateName, 5, false);
    QVERIFY(m_sim->setDevice(5, QJsonObject { { "manufacturer_code", "0xE0" }, { "device_type_code", "0x93" },
                                              { "factory_guard", GuardBytes } }));
    QVERIFY2(device->checkHartDevice(QString(), QString(), true), qPrintable(device->errorText()));
    QStringList log;
    // Connected after the identification, so the log begins with the save and its first sent line
    // is the write.
    connect(device, &Device::modbusMessage, this, [&log](int, const QString &line) { log << line; });
    FactoryNumberDialog dialog(nullptr, device);
    m_user->answers = { QMessageBox::Yes };
    QStringList trace;
    {
        // The trace is captured for the click alone: the block ends the capture before the checks,
        // and the lines are copied out first.
        TraceLines lines(DebugQt::Error | DebugQt::Warning | DebugQt::Info);
        dialog.findChild<QPushButton *>("btnSave")->click();
        trace = lines.lines();
    }
    QVERIFY(dialog.m_bSaved);
    QCOMPARE(factoryRequests().size(), 1);

    // The guard is searched for with and without spaces, in upper and lower case, so a log line in
    // another notation does not slip through.
    const QStringList exposed { GuardBytes, QString(GuardBytes).toUpper(), Guard, QString(Guard).toLower() };
    for (const QString &line : log + trace) {
        for (const QString &guard : exposed)
            QVERIFY2(!line.contains(guard), qPrintable(line));
    }
    // An empty log would pass the search above without proving anything, hence the checks that
    // lines were sent here and that the trace has content below.
    const QStringList sent = log.filter(" TX (");
    QVERIFY(!sent.isEmpty());
    // fd is command 253 and 09 its data length: four guard bytes and five identity bytes. All nine
    // are masked, not just the guard, and the answer below must show nine masked bytes as well.
    QVERIFY2(sent.first().contains("fd 09 ** ** ** ** ** ** ** ** ** "), qPrintable(sent.first()));
    QVERIFY(log.filter(" RX (").first().contains("** ** ** ** ** ** ** ** **"));
    QVERIFY(!trace.isEmpty());
}

// QTEST_MAIN supplies the QApplication that the dialog's widgets need. The moc file is included
// after it because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(tst_FactoryNumberDialog)
#include "tst_factorynumberdialog.moc"
