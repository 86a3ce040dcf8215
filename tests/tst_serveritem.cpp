/*
 * Checks the rules that tree nodes inherit from ServerItem: valid and unique names, the index of
 * children by name, state and error bookkeeping, and adding, removing and moving children. A
 * minimal subclass fills in the virtual methods with fixed answers, so what the tests see comes
 * from the base class. Tests mostly build a root on the stack, hang children under it and compare
 * the child list with the name index, which have to stay in step. The counter of destroyed nodes
 * is shared by all tests and is set to zero where it is used.
 */
#include "core/debugqt.h"
#include "tree/serveritem.h"

#include <QSignalSpy>
#include <QtTest>

// A plain node kind, so the base's rules are tested without a port or device.
class Node : public ServerItem
{
    Q_OBJECT

public:
    // Without a name the node draws one from its parent's counter, such as Node1. The name is set
    // while the node is not yet in its parent's child list.
    explicit Node(ServerItem *parent, const QString &name = QString())
        : ServerItem(parent)
    {
        m_baseName = QStringLiteral("Node%1");
        setName(name.isEmpty() ? createUniqName(m_baseName) : name);
    }
    ~Node() override { ++destroyed; }

    QString fullName() const override { return m_name; }
    // An empty icon needs no GUI application, which lets this test run without one.
    QIcon icon() const override { return QIcon(); }
    bool load(const QVariantMap &) override { return true; }
    QVariantMap save() const override { return QVariantMap(); }
    int type() const override { return 1; }
    ServerItem *createChild() override { return new Node(this); }

    // Creates, names and lists a child as the tree's creators do.
    Node *add(const QString &name = QString())
    {
        Node *node = new Node(this);
        if (!name.isEmpty())
            node->setName(name);
        insertChild(-1, node);
        return node;
    }

    // Counts destructor calls across all nodes, including those of earlier tests, so a test has to
    // set it to zero after building its tree and before the step it measures.
    static int destroyed;
};

int Node::destroyed = 0;

class tst_ServerItem : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void validName_data();
    void validName();
    void collidingNamesAreNumbered();
    void uniqNameSkipsTakenNames();
    void uniqNameWithoutParent();
    void renameKeepsTheIndex();
    void renameOfUnlistedChild();
    void patternWithoutPlaceMarker();
    void updateState();
    void resetStateWalksTheSubtree();
    void removeChildren_data();
    void removeChildren();
    void insertChildren();
    void setEnabledClimbs();
    void errorStrings_data();
    void errorStrings();
    void childAccessAndMoves();
};

void tst_ServerItem::initTestCase()
{
    DebugQt::instance(DebugQt::LayoutFlags | DebugQt::Error | DebugQt::Warning);
}

// A run of white space and backslashes becomes a single underscore, also at the ends, where
// nothing is trimmed. Other punctuation stays, and so does an empty name.
void tst_ServerItem::validName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("one blank") << "COM 1" << "COM_1";
    QTest::newRow("mixed run") << "a \t b" << "a_b";
    QTest::newRow("backslash") << "a\\b" << "a_b";
    QTest::newRow("both ends") << " x " << "_x_";
    QTest::newRow("server") << "Ports & Devices" << "Ports_&_Devices";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("nothing to do") << "Port-1.(a)" << "Port-1.(a)";
    QTest::newRow("no-break space") << QString::fromUtf8("COM\u00a01") << "COM_1";
    QTest::newRow("em space run") << QString::fromUtf8("a\u2003 \u2003b") << "a_b";
    QTest::newRow("line separator") << QString::fromUtf8("a\u2028b") << "a_b";
    // U+180E counts as a format character in current Unicode, not as a space, so a plain test for
    // white space would let it through.
    QTest::newRow("vowel separator") << QString::fromUtf8("a\u180eb") << "a_b";
}

void tst_ServerItem::validName()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(ServerItem::validName(name), expected);
}

void tst_ServerItem::collidingNamesAreNumbered()
{
    Node root(nullptr, QStringLiteral("root"));
    QCOMPARE(root.add("COM1")->m_name, QStringLiteral("COM1"));
    // Both children ask for the same name. The first keeps it, and later ones get a number
    // appended.
    Node *second = root.add("COM1");
    QCOMPARE(second->m_name, QStringLiteral("COM1_1"));
    QCOMPARE(root.add("COM1")->m_name, QStringLiteral("COM1_2"));

    // A removed name is not drawn again: counters never go back.
    QVERIFY(root.removeChildren(second->childNumber(), 1));
    QCOMPARE(root.add("COM1")->m_name, QStringLiteral("COM1_3"));
    // The counter is kept in the parent under the pattern made from the taken name, here
    // "COM1_%1". It has handed out 1, 2 and 3.
    QCOMPARE(root.m_nameCounters.value("COM1_%1"), 3);
    // Two children under one name would share a single index entry and make the index smaller than
    // the list.
    QCOMPARE(root.m_childrenByName.size(), root.m_children.size());
}

void tst_ServerItem::uniqNameSkipsTakenNames()
{
    Node root(nullptr, QStringLiteral("root"));
    root.add("Port_1");
    root.add("Port_2");
    Node *child = root.add("x");
    // With no counter the numbering starts again at 1. Port_1 and Port_2 are taken, so the search
    // goes on to 3 and the counter ends there too.
    root.m_nameCounters.remove("Port_%1");
    QCOMPARE(child->createUniqName("Port_%1"), QStringLiteral("Port_3"));
    QCOMPARE(root.m_nameCounters.value("Port_%1"), 3);
}

void tst_ServerItem::uniqNameWithoutParent()
{
    Node root(nullptr, QStringLiteral("root"));
    // Counters and sibling names belong to the parent. Without one there is nothing to number
    // against, and the pattern comes back with its marker still in it.
    QCOMPARE(root.createUniqName("Port_%1"), QStringLiteral("Port_%1"));
    QVERIFY(root.m_nameCounters.isEmpty());
}

void tst_ServerItem::renameKeepsTheIndex()
{
    Node root(nullptr, QStringLiteral("root"));
    Node *child = root.add("a");
    // A node must not collide with itself: setting its present name again keeps "a" and does not
    // make it "a_1".
    child->setName("a");
    QCOMPARE(child->m_name, QStringLiteral("a"));
    QCOMPARE(root.m_childrenByName.value("a"), child);

    child->setName("b c");
    QCOMPARE(child->m_name, QStringLiteral("b_c"));
    // The old key has to go when the new one is added, otherwise a lookup by the former name would
    // still find the child.
    QVERIFY(!root.m_childrenByName.contains("a"));
    QCOMPARE(root.m_childrenByName.value("b_c"), child);
    QCOMPARE(root.m_childrenByName.size(), 1);
}

void tst_ServerItem::renameOfUnlistedChild()
{
    Node root(nullptr, QStringLiteral("root"));
    root.add("a");
    // This node has a parent but was never inserted, so renaming it must not create an entry in
    // the parent's index.
    Node *loose = new Node(&root);
    loose->setName("b");
    QCOMPARE(loose->m_name, QStringLiteral("b"));
    QCOMPARE(root.m_childrenByName.keys(), QStringList { "a" });
    // The node is in neither the child list nor the index, so the test deletes it itself while the
    // parent still exists.
    delete loose;
}

void tst_ServerItem::patternWithoutPlaceMarker()
{
    Node root(nullptr, QStringLiteral("root"));
    Node *child = root.add("fixed");
    // A taken name without a place marker cannot be numbered in place; it
    // must neither hang nor give the taken name back.
    const QString name = child->createUniqName("fixed");
    QCOMPARE(name, QStringLiteral("fixed_1"));
}

void tst_ServerItem::updateState()
{
    Node node(nullptr, QStringLiteral("n"));
    node.m_errorString = QStringLiteral("kept");
    QSignalSpy changed(&node, &ServerItem::stateChanged);
    // The second call with the same result still sends the signal, which makes the total below
    // three: two successes and one failure.
    node.updateState(1);
    node.updateState(1);
    QCOMPARE(node.m_state, 2);
    QCOMPARE(node.m_errorCount, 0);
    QCOMPARE(node.m_lastResult, 1);
    // Only the failing result raises the error count and moves the state from 2 to 3. The error
    // text set above is left alone in both cases.
    node.updateState(-2);
    QCOMPARE(node.m_state, 3);
    QCOMPARE(node.m_errorCount, 1);
    QCOMPARE(node.m_lastResult, -2);
    QCOMPARE(node.m_errorString, QStringLiteral("kept"));
    QCOMPARE(changed.count(), 3);
}

void tst_ServerItem::resetStateWalksTheSubtree()
{
    Node root(nullptr, QStringLiteral("root"));
    Node *port = root.add("port");
    Node *first = port->add();
    Node *second = port->add();
    QList<QObject *> order;
    for (Node *node : { port, first, second }) {
        node->updateState(4);
        // Connected after updateState(), so the list holds only the signals of the reset. The
        // lambda captures the node by value because the loop variable changes with each pass.
        connect(node, &ServerItem::stateChanged, this, [&order, node] { order << node; });
    }
    port->resetState();
    // The node itself is reset first, then its children in list order.
    QCOMPARE(order, (QList<QObject *> { port, first, second }));
    for (Node *node : { port, first, second }) {
        QCOMPARE(node->m_state, 1);
        QCOMPARE(node->m_lastResult, 1);
        QCOMPARE(node->m_errorCount, 0);
        QCOMPARE(node->m_errorString, QStringLiteral("No error"));
    }
    QCOMPARE(root.m_state, 1);
}

// A range is valid when the position is not negative and position plus count does not exceed the
// three children. 2 + 2 = 4 is refused as a whole, with nothing removed, while 3 + 0 is accepted
// and does nothing.
void tst_ServerItem::removeChildren_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("result");
    QTest::addColumn<int>("left");
    QTest::newRow("all") << 0 << 3 << true << 0;
    QTest::newRow("past the end") << 2 << 2 << false << 3;
    QTest::newRow("none at the end") << 3 << 0 << true << 3;
    QTest::newRow("negative position") << -1 << 0 << false << 3;
    QTest::newRow("middle one") << 1 << 1 << true << 2;
}

void tst_ServerItem::removeChildren()
{
    QFETCH(int, position);
    QFETCH(int, count);
    QFETCH(bool, result);
    QFETCH(int, left);
    Node root(nullptr, QStringLiteral("root"));
    for (int i = 0; i < 3; ++i)
        root.add()->add();
    Node::destroyed = 0;
    QCOMPARE(root.removeChildren(position, count), result);
    QCOMPARE(root.m_children.size(), left);
    QCOMPARE(root.m_childrenByName.size(), left);
    // Each removed child takes its own child with it.
    QCOMPARE(Node::destroyed, 2 * (3 - left));
}

void tst_ServerItem::insertChildren()
{
    Node root(nullptr, QStringLiteral("root"));
    Node *last = root.add("last");
    QVERIFY(!root.insertChildren(2, 1));
    // Here -1 is an error, unlike in insertChild(), which takes it as "append".
    QVERIFY(!root.insertChildren(-1, 1));
    QVERIFY(root.insertChildren(0, 0));
    // The node "last" drew Node1 in its constructor before it was renamed, so the two new nodes
    // are Node2 and Node3.
    QVERIFY(root.insertChildren(0, 2));
    QCOMPARE(root.m_children.size(), 3);
    // Each new child goes in front of the one created before it.
    QCOMPARE(root.m_children.at(0)->m_name, QStringLiteral("Node3"));
    QCOMPARE(root.m_children.at(1)->m_name, QStringLiteral("Node2"));
    QCOMPARE(root.m_children.at(2), last);
    QCOMPARE(root.m_childrenByName.size(), 3);
}

void tst_ServerItem::setEnabledClimbs()
{
    Node root(nullptr, QStringLiteral("root"));
    Node *server = root.add("server");
    Node *port = server->add("port");
    Node *device = port->add("device");
    // Enabling a node enables its ancestors up to the root. Disabling does not climb: below, the
    // port stays enabled after its device is switched off.
    device->setEnabled(true);
    for (Node *node : { &root, server, port, device })
        QCOMPARE(node->property("enabled"), QVariant(true));
    device->setEnabled(false);
    QCOMPARE(device->property("enabled"), QVariant(false));
    QCOMPARE(port->property("enabled"), QVariant(true));
}

// Only the codes 2 to 5 have a text of their own; values on either side of that range read as "No
// error".
void tst_ServerItem::errorStrings_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("1") << 1 << "No error";
    QTest::newRow("0") << 0 << "No error";
    QTest::newRow("-2") << -2 << "No error";
    QTest::newRow("6") << 6 << "No error";
    QTest::newRow("2") << 2 << "Port error (Port error code)";
    QTest::newRow("3") << 3 << "Config error(invalid access type)";
    QTest::newRow("4") << 4 << "Port/Link error";
    QTest::newRow("5") << 5 << "Timeout error";
}

void tst_ServerItem::errorStrings()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    Node node(nullptr, QStringLiteral("n"));
    QCOMPARE(node.getErrorString(code, 0), text);
    // The second argument has no influence on the base class's text.
    QCOMPARE(node.getErrorString(code, 77), text);
}

void tst_ServerItem::childAccessAndMoves()
{
    Node root(nullptr, QStringLiteral("root"));
    Node *a = root.add("a");
    Node *b = root.add("b");
    Node *c = root.add("c");
    Node stranger(nullptr, QStringLiteral("stranger"));

    // An index outside the list gives a null pointer, so callers have to check the result.
    QCOMPARE(root.child(-1), nullptr);
    QCOMPARE(root.child(3), nullptr);
    QCOMPARE(root.child(1), b);
    QCOMPARE(root.childNumber(), -1);
    QCOMPARE(c->childNumber(), 2);

    QVERIFY(!root.canMoveUp(a));
    QVERIFY(!root.canMoveDown(c));
    // canMoveDown() also answers true for a node that is not a child, so a true answer does not
    // promise a move. moveChildDown() leaves the list unchanged for such a node.
    QVERIFY(root.canMoveDown(&stranger));
    root.moveChildDown(&stranger);
    root.moveChildDown(c);
    root.moveChildUp(a);
    QCOMPARE(root.m_children, (QList<ServerItem *> { a, b, c }));
    // Moving c up gives a, c, b; moving a down then gives c, a, b.
    root.moveChildUp(c);
    root.moveChildDown(a);
    QCOMPARE(root.m_children, (QList<ServerItem *> { c, a, b }));
}

QTEST_GUILESS_MAIN(tst_ServerItem)
#include "tst_serveritem.moc"
