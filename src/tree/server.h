#ifndef SERVER_H
#define SERVER_H

#include "tree/serveritem.h"

#include <QMultiHash>
#include <QStringList>

class Port;

// The top node of the visible configuration tree: it holds the serial ports,
// turns the whole tree into the "srv" section of the configuration file and
// back, and carries the master address flag of every HART request.
class Server : public ServerItem
{
    Q_OBJECT

public:
    explicit Server(ServerItem *parent);
    ~Server() override;

    QString fullName() const override;
    QIcon icon() const override;
    bool load(const QVariantMap &map) override;
    QVariantMap save() const override;
    int type() const override;
    ServerItem *createChild() override;
    // What the last load() skipped or changed of the configuration, one line
    // each: records of the wrong shape, values refused, a port record named
    // as an earlier one (loaded under a numbered name) and a serial line
    // that an earlier port holds. Empty after a clean load.
    QStringList skippedAtLoad() const;

    Port *portByName(const QString &name) const;
    QStringList portNames() const;
    QList<Port *> ports() const;
    int portCount() const;
    int deviceCount() const;

    Port *addPort(const QString &name, int index);
    void removePort(const QString &name);
    void clear();
    void fillServer();

    // The ports by the serial device they use, kept up to date by the ports
    // themselves, so that a large tree finds a device's port at once.
    Port *portUsingSerialName(const QString &serialName) const;
    void recordSerialName(Port *port, const QString &oldName, const QString &newName);
    void forgetSerialName(Port *port, const QString &serialName);

    bool m_bPrimaryMaster;

signals:
    void loaded();

private:
    Port *newPort(const QString &name, int index);
    void loadPort(const QVariant &value, int number);

    QMultiHash<QString, Port *> m_portsBySerialName;
    QStringList m_skippedAtLoad;
};

#endif // SERVER_H
