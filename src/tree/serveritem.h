#ifndef SERVERITEM_H
#define SERVERITEM_H

#include <QIcon>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QVariantMap>

// A node of the configuration tree: the server, its serial ports, the devices
// on each port and the tags of a device. A node has no Qt parent; it owns its
// children through m_children and keeps them indexed by name, so that sibling
// names stay unique. It also records the outcome of the last operation run on
// it (result code, state, error text and error count).
class ServerItem : public QObject
{
    Q_OBJECT

public:
    // Node result codes shared by the whole system; negative values are the
    // HART command exchange's own error codes passed through unchanged.
    enum Result {
        Success = 1,
        PortError = 2,
        ConfigError = 3,
        LinkError = 4,
        TimeoutError = 5
    };

    // m_state values
    enum State {
        StateReset = 1,
        StateSucceeded = 2,
        StateFailed = 3
    };

    explicit ServerItem(ServerItem *parent);
    ~ServerItem() override;

    virtual QString fullName() const = 0;
    virtual QIcon icon() const = 0;
    virtual bool load(const QVariantMap &map) = 0;
    virtual QVariantMap save() const = 0;
    virtual bool insertChildren(int position, int count);
    virtual bool removeChildren(int position, int count);
    virtual bool removeChildren();
    virtual QString createUniqName(const QString &pattern) const;
    virtual int type() const = 0;
    virtual ServerItem *createChild() = 0;
    virtual QString getErrorString(int result, int detail) const;

    void setName(const QString &name);
    static QString validName(const QString &name);
    bool isNameValid(const QString &name) const;

    void insertChild(int index, ServerItem *item);
    ServerItem *child(int index);
    int childNumber() const;
    bool canMoveUp(ServerItem *item) const;
    bool canMoveDown(ServerItem *item) const;
    void moveChildUp(ServerItem *item);
    void moveChildDown(ServerItem *item);

    void setEnabled(bool enabled);
    // Virtual so that a device shared by the GUI and a poll thread can
    // record its outcome under its own lock.
    virtual void updateState(int result);
    virtual void resetState();

    QString m_baseName;
    ServerItem *m_parent;
    QList<ServerItem *> m_children;
    QMap<QString, ServerItem *> m_childrenByName;
    // Counters live in the parent but are advanced while a child draws its
    // name through the const createUniqName.
    mutable QMap<QString, int> m_nameCounters;
    int m_lastResult;
    int m_state;
    QString m_errorString;
    QString m_name;
    int m_errorCount;

signals:
    void stateChanged();
    void modified();
};

#endif // SERVERITEM_H
