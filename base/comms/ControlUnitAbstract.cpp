#include "base/comms/ControlUnitAbstract.h"

#include "base/model/MetaTypes.h"
#include "base/model/Node.h"
#include "base/model/TreeModel.h"

#include <utility>

ControlUnitAbstract::ControlUnitAbstract(Node *workspace, QObject *parent)
    : QObject(parent)
    , m_workspace(workspace)
{
    MetaTypes::registerSiteTreeTypes();
    qRegisterMetaType<Client::ClientStatus>("Client::ClientStatus");
    qRegisterMetaType<ConStatus>("ConStatus");
}

ControlUnitAbstract::~ControlUnitAbstract()
{
    emit writeVoltageLog(m_host, nullptr);
    delete m_client;
}

void ControlUnitAbstract::setClient(Client *client)
{
    delete m_client;
    m_client = client;
}

void ControlUnitAbstract::joinModels()
{
    Node *state = stateNode();
    if (state && !state->isListed() && stateModel && stateModel->rootNode())
        stateModel->insertNode(stateModel->rootNode(), -1, state);
    Node *site = siteNode();
    if (!site || site->isListed() || !m_workspace)
        return;
    if (siteModel)
        siteModel->insertNode(m_workspace, -1, site);
    else
        site->setParent(m_workspace);
}

void ControlUnitAbstract::connect()
{
    if (!m_client)
        return;
    // The energizer controller's device table: 32 registers from register 32.
    m_client->setBufferParameters(32, 32);
    m_client->setHost(m_host);
    m_client->setPort(m_port);
    m_client->connectToServer();
}

void ControlUnitAbstract::disconnect()
{
    // A link that was never opened has nothing to close: closing it would report
    // a lost link for a site that never had one. The close itself is a slot of
    // the link, not part of its public interface.
    if (m_client && m_client->status() != Client::NotConnected)
        QMetaObject::invokeMethod(m_client, "connectionClosedByServer", Qt::DirectConnection);
}

void ControlUnitAbstract::setAddress(const QString &host, int port)
{
    m_host = host;
    m_port = port;
}

void ControlUnitAbstract::setHost(const QString &host)
{
    disconnect();
    m_host = host;
    connect();
}

void ControlUnitAbstract::setPort(int port)
{
    disconnect();
    m_port = port;
    connect();
}

QString ControlUnitAbstract::siteName()
{
    const Node *site = siteNode();
    return site ? site->data(0).toString() : QString();
}

QString ControlUnitAbstract::linkSource() const
{
    return QStringLiteral("Link %1:%2").arg(m_host).arg(m_port);
}

void ControlUnitAbstract::requestConstatus()
{
    connStatus(m_client ? m_client->status() : Client::NotConnected);
}

void ControlUnitAbstract::connStatus(Client::ClientStatus value)
{
    switch (value) {
    case Client::HeartbeatTimedOut:
    case Client::ClosedByServer:
        // One loss, one close work: a heartbeat time-out is followed by the
        // close, and every failed attempt to reconnect closes again.
        if (!m_linkLost) {
            m_linkLost = true;
            emit comBreaked();
            // A lost link is an alarm of the site, once per loss like the close work,
            // whatever the kind of controller. A link closed while it was still
            // trying to connect (its address changed, say) was never up: no alarm.
            if (m_linkUp) {
                m_linkUp = false;
                m_lossReported = true;
                emit writeAlarmLog(siteName(), linkSource(), QStringLiteral("Link lost"),
                                   ConStatus::fromLinkStatus(value).text);
                emit linkLost();
            }
        }
        break;
    case Client::Connected:
        m_linkLost = false;
        m_linkUp = true;
        if (std::exchange(m_lossReported, false))
            emit writeAlarmLog(siteName(), linkSource(), QStringLiteral("Link restored"),
                               ConStatus::fromLinkStatus(value).text);
        // A new connection starts a new voltage series for the site.
        if (m_siteType == QX5)
            emit writeVoltageLog(m_host, nullptr);
        break;
    default:
        break;
    }
    emit commStatus(ConStatus::fromLinkStatus(value));
}
