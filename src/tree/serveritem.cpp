/*
 * Implements the common part of a tree node: ownership of its children, names unique among
 * siblings, and the outcome of the last operation. The children sit in a list, which gives their
 * order, and in a map by name, which answers whether a name is free; the methods that add, remove
 * or rename a node keep the two in step. A node draws its name from its parent's map and counters,
 * so it needs its parent from construction on, while its place among the children comes later,
 * through insertChild() or insertChildren().
 */
#include "tree/serveritem.h"

#include "core/debugqt.h"

#include <QRegularExpression>

ServerItem::ServerItem(ServerItem *parent)
    : QObject(nullptr),
      m_baseName(QStringLiteral("Ports & Devices")),
      m_parent(parent),
      m_lastResult(Success),
      m_state(StateReset),
      m_errorCount(0)
{
}

ServerItem::~ServerItem()
{
    // The containers are emptied before the children are deleted, so a child that looks at its
    // parent from its destructor finds no siblings already destroyed.
    m_childrenByName.clear();
    const QList<ServerItem *> children = m_children;
    m_children.clear();
    qDeleteAll(children);
}

QString ServerItem::validName(const QString &name)
{
    // Any blank, the no-break and typographic spaces included, and the
    // backslash; a run of them becomes one "_".
    const auto isSeparator = [](QChar c) {
        return c.isSpace() || c == QLatin1Char('\\') || c.unicode() == 0x180e;
    };
    QString result;
    result.reserve(name.size());
    bool inRun = false;
    for (const QChar c : name) {
        // An underscore already in the name is no separator and does not join a run: "A  B"
        // becomes "A_B", but "A_ B" becomes "A__B".
        const bool separator = isSeparator(c);
        if (!separator)
            result += c;
        else if (!inRun)
            result += QLatin1Char('_');
        inRun = separator;
    }
    return result;
}

// Expects a name already passed through validName(), as the map's keys are. The node's own current
// entry does not count as taken, so setting the same name again adds no number.
bool ServerItem::isNameValid(const QString &name) const
{
    if (!m_parent)
        return true;
    const auto it = m_parent->m_childrenByName.constFind(name);
    return it == m_parent->m_childrenByName.constEnd() || it.value() == this;
}

void ServerItem::setName(const QString &name)
{
    DQ_INFO << name;
    const QString oldName = m_name;
    QString candidate = validName(name);
    if (!isNameValid(candidate))
        candidate = createUniqName(candidate + QStringLiteral("_%1"));
    m_name = candidate;
    DQ_INFO << "name:" << m_name;

    if (m_parent) {
        auto &siblings = m_parent->m_childrenByName;
        const auto it = siblings.find(oldName);
        // Only a node already filed under its old name is filed again. A new node is not in the
        // map yet, and insertChild() adds it later under the final name.
        if (it != siblings.end() && it.value() == this) {
            siblings.erase(it);
            siblings.insert(m_name, this);
        }
    }
}

QString ServerItem::createUniqName(const QString &pattern) const
{
    if (!m_parent)
        return pattern;
    static const QRegularExpression placeMarker(QStringLiteral("%[0-9]"));
    if (!pattern.contains(placeMarker)) {
        // Without a place marker no number can make a taken name free.
        if (!m_parent->m_childrenByName.contains(pattern))
            return pattern;
        return createUniqName(pattern + QStringLiteral("_%1"));
    }
    // Each pattern has its own counter in the parent, which goes on from the last number tried.
    // With "Pump_1" and "Pump_2" taken, a first draw on "Pump_%1" tries 1 and 2 and returns
    // "Pump_3"; the next draw starts at 4.
    int &counter = m_parent->m_nameCounters[pattern];
    QString candidate;
    do {
        ++counter;
        candidate = pattern.arg(counter);
    } while (m_parent->m_childrenByName.contains(candidate));
    return candidate;
}

// The item must have been built with this node as its parent and already carry a unique name: a
// second item under the same name would replace the first in the map. An index out of range
// appends.
void ServerItem::insertChild(int index, ServerItem *item)
{
    if (index < 0 || index > m_children.size())
        index = int(m_children.size());
    m_children.insert(index, item);
    m_childrenByName.insert(item->m_name, item);
}

bool ServerItem::insertChildren(int position, int count)
{
    DQ_INFO;
    if (position < 0 || position > m_children.size())
        return false;
    for (int i = 0; i < count; ++i) {
        ServerItem *item = createChild();
        if (!item)
            continue;
        // Each new child goes in at the same position, ahead of the one created before it.
        m_children.insert(position, item);
        m_childrenByName.insert(item->m_name, item);
    }
    return true;
}

bool ServerItem::removeChildren(int position, int count)
{
    // The whole range is checked first, so a range that reaches past the end removes nothing.
    if (position < 0 || position + count > m_children.size())
        return false;
    for (int i = 0; i < count; ++i) {
        ServerItem *item = m_children.takeAt(position);
        // The entry goes only if it points to this item, so another node filed under the same name
        // stays reachable.
        if (m_childrenByName.value(item->m_name) == item)
            m_childrenByName.remove(item->m_name);
        delete item;
    }
    return true;
}

bool ServerItem::removeChildren()
{
    return removeChildren(0, int(m_children.size()));
}

ServerItem *ServerItem::child(int index)
{
    return m_children.value(index, nullptr);
}

int ServerItem::childNumber() const
{
    if (!m_parent)
        return -1;
    return int(m_parent->m_children.indexOf(const_cast<ServerItem *>(this)));
}

bool ServerItem::canMoveUp(ServerItem *item) const
{
    return m_children.indexOf(item) > 0;
}

bool ServerItem::canMoveDown(ServerItem *item) const
{
    return m_children.indexOf(item) < m_children.size() - 1;
}

void ServerItem::moveChildUp(ServerItem *item)
{
    const qsizetype index = m_children.indexOf(item);
    // This also turns away an item that is not a child, whose index is -1.
    if (index >= 1)
        m_children.swapItemsAt(index, index - 1);
}

void ServerItem::moveChildDown(ServerItem *item)
{
    const qsizetype index = m_children.indexOf(item);
    if (index >= 0 && index <= m_children.size() - 2)
        m_children.swapItemsAt(index, index + 1);
}

void ServerItem::setEnabled(bool enabled)
{
    setProperty("enabled", enabled);
    // Enabling climbs to the root, and the ancestors signal before this node does; disabling
    // changes this node alone.
    if (enabled && m_parent)
        m_parent->setEnabled(true);
    emit stateChanged();
}

void ServerItem::updateState(int result)
{
    // Any code other than Success counts as a failure, negative exchange codes included. A later
    // success leaves the error count as it is; resetState() clears it.
    m_state = result == Success ? StateSucceeded : StateFailed;
    if (result != Success)
        ++m_errorCount;
    m_lastResult = result;
    emit stateChanged();
}

void ServerItem::resetState()
{
    m_state = StateReset;
    m_lastResult = Success;
    m_errorCount = 0;
    m_errorString = getErrorString(Success, 0);
    emit stateChanged();
    // Iterating over a copy keeps the loop valid if a slot run by stateChanged() inserts or moves
    // children.
    const QList<ServerItem *> children = m_children;
    for (ServerItem *item : children)
        item->resetState();
}

QString ServerItem::getErrorString(int result, int) const
{
    switch (result) {
    case PortError:
        return QStringLiteral("%1 (%2)").arg(QStringLiteral("Port error"),
                                             QStringLiteral("Port error code"));
    case ConfigError:
        return QStringLiteral("Config error(invalid access type)");
    case LinkError:
        return QStringLiteral("Port/Link error");
    case TimeoutError:
        return QStringLiteral("Timeout error");
    default:
        return QStringLiteral("No error");
    }
}
