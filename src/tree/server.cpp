/*
 * Holds the serial ports as children of one tree node and converts them to and from a map whose
 * "ports" entry lists their records. Loading replaces the whole set: each usable record becomes a
 * port through newPort(), and what was skipped or renamed is collected as text for
 * skippedAtLoad(). Ports are found by name in the base class's index and by serial device in a
 * second one, changed through recordSerialName() and forgetSerialName(). Both indexes hold plain
 * pointers, so a port has to leave them when it is deleted.
 */
#include "tree/server.h"

#include "core/debugqt.h"
#include "core/quitrequest.h"
#include "tree/port.h"

#include <QVariantList>

Server::Server(ServerItem *parent)
    : ServerItem(parent)
{
    setName(QStringLiteral("Server"));
    m_bPrimaryMaster = true;
}

// The ports go while the index they leave is still there.
Server::~Server()
{
    DQ_INFO << m_name;
    removeChildren();
}

QString Server::fullName() const
{
    return m_name;
}

QIcon Server::icon() const
{
    return QIcon();
}

int Server::type() const
{
    return 1;
}

ServerItem *Server::createChild()
{
    Port *port = new Port(this);
    // Passes a port's modified() on as the server's own, so a listener on the server hears of
    // changes in its ports.
    connect(port, &ServerItem::modified, this, &ServerItem::modified);
    return port;
}

Port *Server::portByName(const QString &name) const
{
    return static_cast<Port *>(m_childrenByName.value(name, nullptr));
}

QStringList Server::portNames() const
{
    return m_childrenByName.keys();
}

QList<Port *> Server::ports() const
{
    QList<Port *> result;
    result.reserve(m_children.size());
    for (ServerItem *item : m_children)
        result << static_cast<Port *>(item);
    return result;
}

int Server::portCount() const
{
    return int(m_children.size());
}

int Server::deviceCount() const
{
    int count = 0;
    for (const Port *port : ports())
        count += int(port->devices().size());
    return count;
}

Port *Server::addPort(const QString &name, int index)
{
    DQ_INFO << "trying to add to ports: " << name;
    if (name.isEmpty())
        return nullptr;
    if (Port *existing = portByName(name))
        return existing;
    return newPort(name, index);
}

// A name another port holds gets a number ("COM_1_1"), as setName() gives it.
Port *Server::newPort(const QString &name, int index)
{
    if (index < 0 || index > m_children.size())
        index = int(m_children.size());
    Port *port = static_cast<Port *>(createChild());
    DQ_INFO << "create port with default name" << port->m_name;
    // The name is settled before insertChild(), which files the port under the name it has at that
    // moment.
    port->setName(name);
    insertChild(index, port);
    return port;
}

void Server::removePort(const QString &name)
{
    ServerItem *item = m_childrenByName.value(name, nullptr);
    if (!item)
        return;
    // Both containers drop the port before the delete, so neither holds a dangling pointer while
    // its destructor runs.
    m_childrenByName.remove(name);
    m_children.removeAll(item);
    delete item;
}

Port *Server::portUsingSerialName(const QString &serialName) const
{
    return m_portsBySerialName.value(serialName, nullptr);
}

void Server::recordSerialName(Port *port, const QString &oldName, const QString &newName)
{
    // Removes just this port's pair, so another port recorded for the same device stays. Removing
    // first also leaves a single entry when both names are equal.
    m_portsBySerialName.remove(oldName, port);
    m_portsBySerialName.insert(newName, port);
}

void Server::forgetSerialName(Port *port, const QString &serialName)
{
    m_portsBySerialName.remove(serialName, port);
}

void Server::clear()
{
    // ports() returns a copy, so removePort() can shrink m_children meanwhile. The name passed is
    // a reference into the port itself, which removePort() reads only before the delete.
    for (const Port *port : ports())
        removePort(port->m_name);
}

void Server::fillServer()
{
}

QVariantMap Server::save() const
{
    // Records follow the order of m_children and loading appends, so the order of the ports
    // survives a save and load.
    QVariantList records;
    for (const Port *port : ports())
        records << port->save();
    QVariantMap map;
    map.insert(QStringLiteral("ports"), records);
    return map;
}

// Without a usable list this returns false and keeps the present ports. After a quit request it
// also returns false, but the old ports are gone, the new ones may be incomplete and loaded() is
// not emitted.
bool Server::load(const QVariantMap &map)
{
    DQ_INFO << "begin";
    m_skippedAtLoad.clear();
    if (!map.contains(QStringLiteral("ports")))
        return false;
    const QVariant ports = map.value(QStringLiteral("ports"));
    if (ports.typeId() != QMetaType::QVariantList)
        m_skippedAtLoad << tr("\"ports\" is not a list: no port was loaded");
    const QVariantList records = ports.typeId() == QMetaType::QVariantList ? ports.toList()
                                                                           : QVariantList();
    if (records.isEmpty()) {
        DQ_INFO << "ports.count() = 0  ---> Invalid or empty configuration";
        return false;
    }

    removeChildren();
    for (int i = 0; i < records.size(); ++i) {
        // A program asked to end does not go on with a large load.
        if (QuitRequest::isRequested())
            return false;
        loadPort(records.at(i), i + 1);
    }
    DQ_INFO << "emit loaded()";
    emit loaded();
    return true;
}

// Every entry that is not a named port record is skipped, and said so. A
// record named as an earlier one (a block copied for a second line, its
// name left; "COM 1" after "COM_1" included) is a port of its own under a
// numbered name, and said so, so that neither record's line is lost.
void Server::loadPort(const QVariant &value, int number)
{
    if (value.typeId() != QMetaType::QVariantMap) {
        m_skippedAtLoad << tr("port record %1 is not an object").arg(number);
        return;
    }
    QVariantMap record = value.toMap();
    const QString name = record.value(QStringLiteral("name")).toString();
    if (name.isEmpty()) {
        m_skippedAtLoad << tr("port record %1 has no name").arg(number);
        return;
    }
    Port *port = newPort(name, -1);
    // The two differ when setName() had to add a number: "COM 1" after "COM_1" is cleaned to
    // "COM_1", found taken and renamed, at first to "COM_1_1".
    if (port->m_name != validName(name)) {
        m_skippedAtLoad << tr("port record %1: the name %2 is taken by an earlier port: loaded as %3")
                                   .arg(QString::number(number), validName(name), port->m_name);
        record.insert(QStringLiteral("name"), port->m_name);
    }
    port->load(record);
    m_skippedAtLoad << port->skippedAtLoad();
}

QStringList Server::skippedAtLoad() const
{
    return m_skippedAtLoad;
}
