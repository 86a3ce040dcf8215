#include "core/qjsonsettings.h"

#include "core/debugqt.h"

#include <QFileDevice>
#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

QSettings::Format QJsonSettings::m_format = QSettings::InvalidFormat;

namespace {

// JSON null is a value without a value: an invalid variant, as a missing
// parameter is, not a null pointer that would count as valid. One pass over
// the document, so a large configuration is not copied again to drop them.
QVariant toVariant(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
        return QVariant();
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        QVariantMap map;
        for (auto it = object.constBegin(); it != object.constEnd(); ++it)
            map.insert(map.cend(), it.key(), toVariant(it.value()));
        return map;
    }
    case QJsonValue::Array: {
        const QJsonArray array = value.toArray();
        QVariantList list;
        list.reserve(array.size());
        for (const QJsonValue &item : array)
            list.append(toVariant(item));
        return list;
    }
    default:
        return value.toVariant();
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
    map = toVariant(document.object()).toMap();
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
