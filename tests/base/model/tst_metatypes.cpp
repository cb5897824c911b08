/*
 * Checks that the site-tree types are known to Qt's meta-type system by name, which variants and
 * queued calls need. initTestCase runs first and registers them, and the lookups by name in the
 * later tests depend on it. The thread test passes a node pointer from a sender living in a worker
 * thread to a receiver in the test's own thread.
 */
#include "base/model/InfoEvent.h"
#include "base/model/MetaTypes.h"
#include "base/model/Node.h"
#include "base/vocabulary/Velkor.h"

#include <QThread>
#include <QtTest>

// Sends a node pointer from the thread it lives in, by the signature string.
class NodeSender : public QObject
{
    Q_OBJECT
public slots:
    void send(Node *node) { emit sent(node); }
signals:
    void sent(Node *node);
};

class NodeReceiver : public QObject
{
    Q_OBJECT
public slots:
    void receive(Node *node)
    {
        received = node;
        receivedOn = QThread::currentThread();
    }

public:
    Node *received = nullptr;
    QThread *receivedOn = nullptr;
};

class TestMetaTypes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void registrationIsIdempotent_data();
    void registrationIsIdempotent();
    void commandVariantKnowsItsKey();
    void nodeVariantIsADefaultNode();
    void nodePointerCrossesThreads();
    void infoEventKeepsItsValues();
};

void TestMetaTypes::initTestCase()
{
    MetaTypes::registerSiteTreeTypes();
}

void TestMetaTypes::registrationIsIdempotent_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("Node") << QByteArray("Node");
    QTest::newRow("Node*") << QByteArray("Node*");
    QTest::newRow("CommandSend") << QByteArray("CommandSend");
}

void TestMetaTypes::registrationIsIdempotent()
{
    QFETCH(QByteArray, name);
    const int id = QMetaType::type(name.constData());
    QVERIFY(id != QMetaType::UnknownType);
    // Registering again must leave the id alone, since variants already made carry the old one.
    MetaTypes::registerSiteTreeTypes();
    QCOMPARE(QMetaType::type(name.constData()), id);
    QCOMPARE(qRegisterMetaType<Node>("Node"), qMetaTypeId<Node>());
    QCOMPARE(QMetaType::type("CommandSend"), qMetaTypeId<Velkor::CommandSend>());
}

void TestMetaTypes::commandVariantKnowsItsKey()
{
    const QVariant command = QVariant::fromValue(Velkor::GlobalEnerg);
    QCOMPARE(command.toString(), QStringLiteral("GlobalEnerg"));
    QCOMPARE(QVariant::fromValue(Velkor::ActivateRelay3).toString(), QStringLiteral("ActivateRelay3"));
}

void TestMetaTypes::nodeVariantIsADefaultNode()
{
    // A null source pointer makes the variant default-construct its value from the type id alone.
    const QVariant value(QMetaType::type("Node"), nullptr);
    QVERIFY(value.isValid());
    const Node node = value.value<Node>();
    QCOMPARE(node.caption, QStringLiteral("No Data"));
    QCOMPARE(node.parent(), nullptr);
}

void TestMetaTypes::nodePointerCrossesThreads()
{
    QThread thread;
    NodeSender sender;
    sender.moveToThread(&thread);
    NodeReceiver receiver;
    // A queued connection made from signature strings looks up the argument type by name at run
    // time; if Node* were not registered, connect would fail here.
    QVERIFY(connect(&sender, SIGNAL(sent(Node*)), &receiver, SLOT(receive(Node*)), Qt::QueuedConnection));
    thread.start();

    Node node(QStringLiteral("Energ7"));
    QMetaObject::invokeMethod(&sender, "send", Qt::QueuedConnection, Q_ARG(Node*, &node));
    // QTRY_COMPARE runs the event loop while it waits; without that the queued receive would not
    // be delivered to this thread.
    QTRY_COMPARE(receiver.received, &node);
    QCOMPARE(receiver.receivedOn, QThread::currentThread());
    // The thread has to finish before the locals go, because destroying a running QThread aborts
    // the program.
    thread.quit();
    QVERIFY(thread.wait());
}

void TestMetaTypes::infoEventKeepsItsValues()
{
    const InfoEvent event(7, QStringLiteral("first"), QStringLiteral("second"));
    // QEvent::User is 1000, so 1001 lies in the range Qt leaves to applications.
    QCOMPARE(int(event.type()), 1001);
    QCOMPARE(event.value, 7);
    QCOMPARE(event.firstText, QStringLiteral("first"));
    QCOMPARE(event.secondText, QStringLiteral("second"));
}

QTEST_GUILESS_MAIN(TestMetaTypes)
#include "tst_metatypes.moc"
