#include "base/comms/ControlUnitAbstract.h"

#include "base/model/MetaTypes.h"
#include "base/model/Node.h"
#include "base/model/TreeModel.h"

#include <QHostAddress>
#include <QRegularExpression>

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
    if (client)
        QObject::connect(client, &Client::linkEstablished, this, &ControlUnitAbstract::linkEstablished);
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

QString ControlUnitAbstract::placeholderHost()
{
    return QStringLiteral("NEW");
}

bool ControlUnitAbstract::isUsableHost(const QString &host)
{
    if (host.compare(placeholderHost(), Qt::CaseInsensitive) == 0)
        return false;
    if (!QHostAddress(host).isNull())
        return true;
    // Labels of letters, digits and inner hyphens (underscores, which local host
    // tables allow), 63 at most each, 253 in all.
    static const QRegularExpression hostName(QStringLiteral(
        "^(?=.{1,253}$)[A-Za-z0-9_]([A-Za-z0-9_-]{0,61}[A-Za-z0-9_])?(\\.[A-Za-z0-9_]([A-Za-z0-9_-]{0,61}[A-Za-z0-9_])?)*$"));
    return hostName.match(host).hasMatch();
}

void ControlUnitAbstract::connect()
{
    if (!m_client || m_host.trimmed().isEmpty() || m_host.compare(placeholderHost(), Qt::CaseInsensitive) == 0)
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
    if (!m_client || m_client->status() == Client::NotConnected)
        return;
    // An attempt under way is not interrupted: it may still fail, aimed at the
    // old address.
    m_closeRequested = true;
    QMetaObject::invokeMethod(m_client, "connectionClosedByServer", Qt::DirectConnection);
}

void ControlUnitAbstract::setAddress(const QString &host, int port)
{
    m_host = host;
    m_port = port;
}

void ControlUnitAbstract::setHost(const QString &host)
{
    setHostAndPort(host, m_port);
}

void ControlUnitAbstract::setPort(int port)
{
    setHostAndPort(m_host, port);
}

// Both at once: the link is never opened to the one with the other's old value.
void ControlUnitAbstract::setHostAndPort(const QString &host, int port)
{
    disconnect();
    m_host = host;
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
    return QStringLiteral("Link %1:%2").arg(m_host, QString::number(m_port));
}

void ControlUnitAbstract::requestConstatus()
{
    emit commStatus(shownStatus(m_client ? m_client->status() : Client::NotConnected));
}

QString ControlUnitAbstract::endSource() const
{
    if (!m_client || m_client->linkEnd().host.isEmpty())
        return linkSource();
    const Client::LinkEnd &end = m_client->linkEnd();
    return QStringLiteral("Link %1:%2").arg(end.host, QString::number(end.port));
}

ConStatus ControlUnitAbstract::shownStatus(Client::ClientStatus value) const
{
    ConStatus shown = ConStatus::fromLinkStatus(value);
    if (value != Client::HeartbeatTimedOut && value != Client::ClosedByServer)
        return shown;
    const QString why = m_client ? m_client->linkEnd().why : QString();
    if (m_alarmRaised)
        shown.text = why.isEmpty() ? m_alarmReason : QStringLiteral("%1: %2").arg(m_alarmReason, why);
    else if (!why.isEmpty())
        shown.text = why;
    else if (value == Client::ClosedByServer && !m_attemptReached)
        shown.text = QStringLiteral("Link not established");
    return shown;
}

void ControlUnitAbstract::connStatus(Client::ClientStatus value)
{
    switch (value) {
    case Client::Connecting:
        m_attemptReached = false;
        m_closeRequested = false;
        break;
    case Client::HeartbeatTimedOut:
    case Client::ClosedByServer:
        // One loss, one close work: a heartbeat time-out is followed by the
        // close, and every failed attempt to reconnect closes again, also one
        // the controller accepts and closes at once.
        if (!m_linkLost) {
            m_linkLost = true;
            emit comBreaked();
        }
        raiseLinkAlarm(value);
        break;
    case Client::Connected:
        m_attemptReached = true;
        // A new connection starts a new voltage series for the site; a series
        // that a loss ended stays ended until the controller answers.
        if (m_siteType == QX5 && !m_linkLost)
            emit writeVoltageLog(m_host, nullptr);
        break;
    default:
        break;
    }
    emit commStatus(shownStatus(value));
}

// A site whose controller is not heard is an alarm, whatever the kind of
// controller: once, until the controller speaks again, so that a controller
// refused at every attempt, or one that accepts and closes at once (another
// station holds it), raises no row per attempt.
//
// A unit given another address or port is another controller: its first failure
// there is a row of its own, naming where the link was tried.
void ControlUnitAbstract::raiseLinkAlarm(Client::ClientStatus value)
{
    const QString source = endSource();
    if (m_alarmRaised && source == m_alarmSource)
        return;
    const bool wasUp = std::exchange(m_linkUp, false);
    if (!wasUp && m_closeRequested)
        return;
    m_alarmRaised = true;
    m_alarmSource = source;
    m_alarmReason = wasUp ? QStringLiteral("Link lost") : QStringLiteral("Link not established");
    const QString why = m_client ? m_client->linkEnd().why : QString();
    emit writeAlarmLog(siteName(), source, m_alarmReason,
                       why.isEmpty() ? ConStatus::fromLinkStatus(value).text : why);
    emit linkLost(m_alarmReason);
}

void ControlUnitAbstract::linkEstablished()
{
    m_linkLost = false;
    m_linkUp = true;
    m_alarmReason.clear();
    m_alarmSource.clear();
    if (std::exchange(m_alarmRaised, false))
        emit writeAlarmLog(siteName(), linkSource(), QStringLiteral("Link restored"),
                           ConStatus::fromLinkStatus(Client::Connected).text);
}
