#include "core/debugqt.h"
#include "hartcomm/hartport.h"
#include "linetest.h"

#include <QJsonObject>
#include <QtTest>

namespace {

// One field of an answer: the key it is stored under ("" for a byte that is
// compared, not stored: a variable code or a point number), its size and,
// for such a byte, the value it must have.
struct Field
{
    const char *key;
    int size;
    int value = 0;
};

// A command whose answer the device model stores, with the parameters its
// request is built from and, for an answer of groups (dynamic or device
// variables), the lengths before the whole at which a group ends: the first
// is the fewest bytes the read takes. The tail is what the answer carries
// after its fields without a key (the time stamp of command 9).
struct Layout
{
    const char *templateName;
    bool write;
    int command;
    QVariantMap parameters;
    QList<Field> fields;
    QList<int> groupEnds;
    QByteArray tail = QByteArray();
};

const QByteArray One = QByteArray::fromHex("3f800000");

QByteArray fieldBytes(const Field &field)
{
    if (!*field.key)
        return QByteArray(1, char(field.value));
    if (field.size == 4)
        return One;
    if (QByteArray(field.key) == "date")
        return QByteArray::fromHex("040373");
    return QByteArray(field.size, '\0');
}

QList<Field> bytes(std::initializer_list<const char *> keys)
{
    QList<Field> fields;
    for (const char *key : keys)
        fields.append({ key, 1 });
    return fields;
}

// The universal, common-practice and device-specific reads, and the
// writes whose answers carry values (the device variables and the
// measurements of the models).
QList<Layout> layouts()
{
    const QVariantMap twoSlots { { "slot_0_code", 0 }, { "slot_1_code", 1 } };
    return {
        { "General", false, 1, {}, { { "PV_unit_code", 1 }, { "PV", 4 } }, {} },
        { "General", false, 2, {}, { { "output_current", 4 }, { "output_current_%", 4 } }, {} },
        { "General", false, 3, {},
          { { "output_current", 4 }, { "PV_unit_code", 1 }, { "PV", 4 }, { "SV_unit_code", 1 }, { "SV", 4 },
            { "TV_unit_code", 1 }, { "TV", 4 }, { "QV_unit_code", 1 }, { "QV", 4 } },
          { 9, 14, 19 } },
        { "General", false, 7, {}, bytes({ "polling_address", "current_loop_mode" }), {} },
        { "General", false, 8, {}, bytes({ "PV_class_code", "SV_class_code", "TV_class_code", "QV_class_code" }),
          {} },
        { "General", false, 12, {}, { { "message", 24 } }, {} },
        { "General", false, 13, {}, { { "tag", 6 }, { "descriptor", 12 }, { "date", 3 } }, {} },
        { "General", false, 14, {},
          { { "sensor_number", 3 }, { "sensor_unit_code", 1 }, { "sensor_range_max", 4 },
            { "sensor_range_min", 4 }, { "sensor_minimum_range", 4 } },
          {} },
        { "General", false, 15, {},
          { { "PV_alarm_selection_code", 1 }, { "conversion_function", 1 }, { "range_unit_code", 1 },
            { "range_max", 4 }, { "range_min", 4 }, { "damping_time", 4 }, { "write_protection", 1 },
            { "distributor_label", 1 } },
          {} },
        { "General", false, 16, {}, { { "final_assembly_number", 3 } }, {} },
        { "General", false, 20, {}, { { "long_tag", 32 } }, {} },
        { "General", false, 50, {},
          bytes({ "PV_dev_variable_code", "SV_dev_variable_code", "TV_dev_variable_code",
                  "QV_dev_variable_code" }),
          {} },
        { "General", true, 9, twoSlots,
          { { "extended_status", 1 }, { "", 1, 0 }, { "slot_0_class", 1 }, { "slot_0_unit_code", 1 },
            { "slot_0_value", 4 }, { "slot_0_status", 1 }, { "", 1, 1 }, { "slot_1_class", 1 },
            { "slot_1_unit_code", 1 }, { "slot_1_value", 4 }, { "slot_1_status", 1 } },
          { 9 }, QByteArray(4, '\0') },
        { "General", true, 33, twoSlots,
          { { "", 1, 0 }, { "slot_0_unit_code", 1 }, { "slot_0_value", 4 }, { "", 1, 1 },
            { "slot_1_unit_code", 1 }, { "slot_1_value", 4 } },
          { 6 } },
        { "General", true, 54, { { "dev_variable_code", 2 } },
          { { "", 1, 2 }, { "dev_variable_sensor", 3 }, { "dev_variable_limits_unit_code", 1 },
            { "dev_variable_usl", 4 }, { "dev_variable_lsl", 4 }, { "dev_variable_damping_value", 4 },
            { "dev_variable_span", 4 }, { "dev_variable_class", 1 }, { "dev_variable_family", 1 } },
          {} },

        { "Toron-C", false, 130, {},
          { { "decimal_point_position", 1 }, { "input_signal_type", 1 }, { "sensor_type", 1 },
            { "connection_schema", 1 }, { "resistanceTS_0", 4 }, { "resistance_conn_wires", 4 },
            { "free_ends_compensation", 1 }, { "first_correction_point", 4 },
            { "second_correction_point", 4 }, { "average_count", 1 } },
          {} },
        { "Toron-C", false, 132, {}, bytes({ "decimal_point_position" }), {} },
        { "Toron-C", false, 150, {}, bytes({ "input_signal_type", "sensor_type" }), {} },
        { "Toron-C", false, 153, {}, bytes({ "connection_schema" }), {} },
        { "Toron-C", false, 155, {}, { { "resistanceTS_0", 4 } }, {} },
        { "Toron-C", false, 157, {}, { { "resistance_conn_wires", 4 } }, {} },
        { "Toron-C", false, 160, {}, bytes({ "free_ends_compensation" }), {} },
        { "Toron-C", true, 174, { { "adjust_parameter_code", 0 } }, { { "adjust_resistance", 4 } }, {} },

        { "Brisa-1C", false, 132, {}, bytes({ "decimal_point_position" }), {} },
        { "Brisa-1C", false, 135, {},
          { { "decimal_point_position", 1 }, { "average_count", 1 }, { "input_units", 1 },
            { "free_range_min", 4 }, { "free_range_max", 4 }, { "indicate_range_min", 4 },
            { "indicate_range_max", 4 }, { "calibrate_unit_code", 1 }, { "line_points_count", 1 } },
          {} },
        { "Brisa-1C", false, 139, {},
          { { "temper_correction_mode", 1 }, { "t1_correcton_value", 4 }, { "t2_correcton_value", 4 } }, {} },
        { "Brisa-1C", false, 149, {}, { { "line_point_pressure", 4 } }, {} },
        { "Brisa-1C", true, 148, { { "line_point_number", 3 } }, { { "", 1, 3 }, { "line_point_value", 4 } },
          {} },

        { "Quell-7", false, 130, {},
          { { "input_units", 1 }, { "ei_isopotential_point", 4 }, { "steepness", 4 },
            { "phi_isopotential_point", 4 }, { "average_time_small_sig_ph", 1 },
            { "average_time_big_sig_ph", 1 }, { "big_sig_threshold_ph", 4 }, { "electrode_diag", 1 } },
          {} },
        { "Quell-7", false, 134, {},
          { { "t_measurement_mode", 1 }, { "ts_type", 1 }, { "ts_0", 4 }, { "t_for_correction", 4 },
            { "t_manual", 4 }, { "average_time_small_sig_t", 1 }, { "average_time_big_sig_t", 1 },
            { "big_sig_threshold_t", 4 } },
          {} },
        { "Quell-7", false, 140, {}, { { "indicate_range_min", 4 }, { "indicate_range_max", 4 } }, {} },
        { "Quell-7", false, 150, {},
          { { "current_grd_type", 1 }, { "current_ph_1", 4 }, { "current_eds_1", 4 }, { "current_t_1", 4 },
            { "current_ph_2", 4 }, { "current_eds_2", 4 }, { "current_t_2", 4 } },
          {} },
        { "Quell-7", false, 152, {}, { { "ei_min", 4 }, { "ei_max", 4 }, { "s_min", 4 }, { "s_max", 4 } }, {} },
        { "Quell-7", false, 171, {},
          { { "adjust_U_p1", 4 }, { "adjust_U_p2", 4 }, { "adjust_Rt_p", 4 }, { "adjust_Rc_p1", 4 },
            { "adjust_Rc_p2", 4 } },
          {} },
        { "Quell-7", true, 151, { { "grd_type", 0 }, { "grd_point_number", 1 }, { "grd_point_value", 7.0f } },
          { { "", 1, 1 }, { "ei_isopotential_point", 4 }, { "steepness", 4 } }, {} },
    };
}

// The polling addresses of the example line.
int pollingAddress(const QString &templateName)
{
    static const QStringList templates { "General", "Toron-C", "Brisa-1C", "Quell-7" };
    return int(templates.indexOf(templateName));
}

} // namespace

// Every answer the device model stores is checked against the bytes its
// fields need before anything is stored: an answer that ends one byte
// before a needed field's last byte fails the operation with the "too
// short" error naming the command and the byte count, and stores nothing.
// An answer of dynamic or device variables is read as far as its variables
// are whole, from the PV or the first slot on, and bytes beyond the fields
// of any answer are ignored, as a newer revision may add fields. The
// answers come from the simulated devices of the example line.
class tst_ShortAnswers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void answerLength_data();
    void answerLength();

private:
    LineFixture m_line;
    QMap<QString, Device *> m_devices;
};

void tst_ShortAnswers::initTestCase()
{
    DebugQt::instance(DebugQt::LayoutFlags | DebugQt::Error);
    QVERIFY(m_line.startLine(QStringLiteral(FIELDSIM_DEVICES)));
    for (const QString &templateName : { "General", "Toron-C", "Brisa-1C", "Quell-7" }) {
        Device *device = m_line.addIdentifiedDevice(templateName, pollingAddress(templateName));
        QVERIFY2(device, qPrintable(templateName));
        m_devices.insert(templateName, device);
    }
}

void tst_ShortAnswers::cleanupTestCase()
{
    m_line.stopLine();
}

void tst_ShortAnswers::answerLength_data()
{
    QTest::addColumn<QString>("templateName");
    QTest::addColumn<bool>("write");
    QTest::addColumn<int>("command");
    QTest::addColumn<QVariantMap>("parameters");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<bool>("succeeds");

    for (const Layout &layout : layouts()) {
        QByteArray whole;
        QStringList keys;
        QList<int> ends;
        for (const Field &field : layout.fields) {
            whole += fieldBytes(field);
            ends.append(int(whole.size()));
            if (*field.key)
                keys.append(QLatin1String(field.key));
        }
        const int needed = layout.groupEnds.isEmpty() ? int(whole.size()) : layout.groupEnds.first();
        // The keys of the whole groups of an answer of that length.
        const auto storedAt = [&](int length) {
            int groupEnd = 0;
            for (int end : layout.groupEnds + QList<int> { int(whole.size()) }) {
                if (end <= length)
                    groupEnd = end;
            }
            QStringList stored;
            for (int j = 0; j < layout.fields.size() && ends.at(j) <= groupEnd; ++j) {
                if (*layout.fields.at(j).key)
                    stored.append(QLatin1String(layout.fields.at(j).key));
            }
            return stored;
        };
        const QString name = QStringLiteral("%1 %2").arg(layout.templateName).arg(layout.command);
        QTest::addRow("%s whole", qPrintable(name))
                << QString(layout.templateName) << layout.write << layout.command << layout.parameters
                << whole + layout.tail << keys << keys << true;
        QTest::addRow("%s one byte more", qPrintable(name))
                << QString(layout.templateName) << layout.write << layout.command << layout.parameters
                << whole + layout.tail + '\x5a' << keys << keys << true;
        for (int i = 0; i < layout.fields.size(); ++i) {
            const int length = ends.at(i) - 1;
            const bool read = length >= needed;
            const char *key = *layout.fields.at(i).key ? layout.fields.at(i).key : "code";
            QTest::addRow("%s %s one byte short", qPrintable(name), key)
                    << QString(layout.templateName) << layout.write << layout.command << layout.parameters
                    << whole.left(length) << keys << (read ? storedAt(length) : QStringList()) << read;
        }
    }
}

void tst_ShortAnswers::answerLength()
{
    QFETCH(QString, templateName);
    QFETCH(bool, write);
    QFETCH(int, command);
    QFETCH(QVariantMap, parameters);
    QFETCH(QByteArray, answer);
    QFETCH(QStringList, keys);
    QFETCH(QStringList, stored);
    QFETCH(bool, succeeds);

    Device *device = m_devices.value(templateName);
    const int address = pollingAddress(templateName);
    for (const QString &key : keys)
        device->removeDeviceInfo(key);
    for (auto it = parameters.cbegin(); it != parameters.cend(); ++it)
        device->setDeviceInfo(it.key(), it.value());
    m_line.m_sim.clearRequests();
    m_line.m_sim.injectFault(address, QJsonObject { { "command", command },
                                                    { "data", QString::fromLatin1(answer.toHex()) } });

    const bool result = write ? device->writeDevice(command) : device->readDevice(command);

    QCOMPARE(m_line.commands(), QList<int> { command });
    QCOMPARE(result, succeeds);
    if (!succeeds) {
        QCOMPARE(device->errorText(), QStringLiteral("The answer of command %1 is too short: %2 bytes.")
                                              .arg(command)
                                              .arg(answer.size()));
        QCOMPARE(device->m_lastResult, int(HartPort::AnswerError));
    }
    for (const QString &key : keys)
        QVERIFY2(device->hasDeviceInfoParam(key) == stored.contains(key), qPrintable(key));
}

QTEST_GUILESS_MAIN(tst_ShortAnswers)
#include "tst_shortanswers.moc"
