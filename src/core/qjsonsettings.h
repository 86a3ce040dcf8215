#ifndef QJSONSETTINGS_H
#define QJSONSETTINGS_H

#include <QSettings>

class QIODevice;

// The "json" settings file format: the whole file is one JSON object whose
// members are the settings keys.
class QJsonSettings : public QSettings
{
    Q_OBJECT

public:
    QJsonSettings(const QString &fileName, QObject *parent = nullptr);
    QJsonSettings(const QString &organization, const QString &application,
                  QObject *parent = nullptr);
    ~QJsonSettings() override;

    static QSettings::Format format();
    static bool jsonReadFunc(QIODevice &device, QSettings::SettingsMap &map);
    static bool jsonWriteFunc(QIODevice &device, const QSettings::SettingsMap &map);

private:
    static QSettings::Format m_format;
};

#endif // QJSONSETTINGS_H
