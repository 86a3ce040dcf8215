#include "core/qjsonsettings.h"

#include "core/debugqt.h"

#include <QFileDevice>
#include <QIODevice>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

QSettings::Format QJsonSettings::m_format = QSettings::InvalidFormat;

namespace {

// JSON null is a value without a value: an invalid variant, as a missing
// parameter is, not a null pointer that would count as valid.
QVariant withoutNulls(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Nullptr:
        return QVariant();
    case QMetaType::QVariantMap: {
        QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            it.value() = withoutNulls(it.value());
        return map;
    }
    case QMetaType::QVariantList: {
        QVariantList list = value.toList();
        for (QVariant &item : list)
            item = withoutNulls(item);
        return list;
    }
    default:
        return value;
    }
}

} // namespace

QJsonSettings::QJsonSettings(const QString &fileName, QObject *parent)
    : QSettings(fileName, format(), parent)
{
}

QJsonSettings::QJsonSettings(const QString &organization, const QString &application,
                             QObject *parent)
    : QSettings(format(), QSettings::UserScope, organization, application, parent)
{
}

QJsonSettings::~QJsonSettings() = default;

QSettings::Format QJsonSettings::format()
{
    if (m_format == QSettings::InvalidFormat)
        m_format = QSettings::registerFormat(QStringLiteral("json"), jsonReadFunc, jsonWriteFunc,
                                             Qt::CaseSensitive);
    return m_format;
}

bool QJsonSettings::jsonReadFunc(QIODevice &device, QSettings::SettingsMap &map)
{
    const QByteArray data = device.readAll();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError) {
        const int line = int(data.left(error.offset).count('\n')) + 1;
        DQ_SERR << "parse error at line: " << line << " [" << error.errorString() << "]";
        return false;
    }
    map = withoutNulls(document.object().toVariantMap()).toMap();
    return true;
}

// QSettings hands us a QSaveFile and commits it only when we return true, so
// a failed write leaves the old file in place and status() reports it. The
// save file is buffered and its commit ignores a failing final flush: flush
// here, or a full disk would commit a truncated configuration.
bool QJsonSettings::jsonWriteFunc(QIODevice &device, const QSettings::SettingsMap &map)
{
    const QByteArray data = QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact);
    if (device.write(data) != data.size())
        return false;
    if (auto *file = qobject_cast<QFileDevice *>(&device))
        return file->flush();
    return true;
}
