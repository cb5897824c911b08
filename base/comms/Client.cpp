#include "base/comms/Client.h"

#include "base/comms/LinkEngine.h"
#include "base/comms/LinkFrames.h"
#include "base/comms/LinkThread.h"
#include "base/diagnostics/Diagnostics.h"

#include <QMetaMethod>
#include <QMetaType>

namespace {

constexpr int kDefaultPorts[] = {6178, 6180, 6179};

int defaultPort(int linkType)
{
    return linkType >= 0 && linkType < 3 ? kDefaultPorts[linkType] : kDefaultPorts[0];
}

// The texts by which the station introduces itself; a unit may configure others.
QByteArray defaultHelloText(int linkType)
{
    return linkType == LinkFrames::NodeControllerLink ? QByteArrayLiteral("VELKORNC") : QByteArrayLiteral("VELKORQX");
}

} // namespace

Client::Client(int type, int kind, QObject *parent)
    : QObject(parent)
    , m_port(defaultPort(type))
    , m_helloText(defaultHelloText(type))
{
    qRegisterMetaType<DeviceData>("DeviceData");
    qRegisterMetaType<DeviceDataVector>("DeviceDataVector");
    qRegisterMetaType<Client::ClientStatus>("Client::ClientStatus");
    m_engine = new LinkEngine(type, LinkEngine::Kind(kind), this, m_inbox, m_up, m_wantsRawReads);
}

Client::~Client()
{
    // The engine goes on its own thread, where its socket lives; it leaves
    // nothing after that, and what it left before is dropped with this object.
    LinkEngine *engine = m_engine;
    if (!m_started) {
        delete engine;
        return;
    }
    LinkThread::run([engine] { delete engine; });
    LinkThread::release();
}

void Client::startLink()
{
    if (m_started)
        return;
    LinkThread::acquire();
    m_engine->moveToThread(LinkThread::thread());
    m_started = true;
}

void Client::setBufferParameters(int start, int count)
{
    m_pollStartRegister = start;
    m_pollRegisterCount = count;
}

DeviceDataVector Client::deviceRecords() const
{
    DeviceDataVector records;
    runOnEngine([this, &records] { records = m_engine->records(); });
    return records;
}

void Client::runOnEngine(const std::function<void()> &work) const
{
    if (m_started)
        LinkThread::run(work);
    else
        work(); // an idle engine is still this thread's
}

void Client::catchUp()
{
    runOnLink([](LinkEngine &) {});
}

void Client::connectToServer()
{
    LinkEngine::Settings settings;
    settings.host = m_host;
    settings.port = m_port;
    settings.helloText = m_helloText;
    settings.pollStartRegister = m_pollStartRegister;
    settings.pollRegisterCount = m_pollRegisterCount;
    settings.intervals = Intervals::current();
    startLink();
    runOnLink([&settings](LinkEngine &engine) { engine.connectToServer(settings); });
}

void Client::connectionClosedByServer()
{
    // A closed link reopens on schedule: it is a started link from here.
    startLink();
    runOnLink([](LinkEngine &engine) { engine.close(); });
}

// A command is written before its caller goes on, so that isLinkUp() then says
// whether it went out; nothing is published meanwhile, as a caller in the middle
// of its own work does not expect its receivers to run.
void Client::sendRequest(int addr, quint8 hvlv, quint8 onoff, quint8 clearAlrm)
{
    // A link known to be down is not asked.
    if (m_up.load(std::memory_order_acquire))
        writeOnLink([=](LinkEngine &engine) { engine.sendCommand(addr, hvlv, onoff, clearAlrm); });
}

void Client::sendBinary(QByteArray data)
{
    if (m_up.load(std::memory_order_acquire))
        writeOnLink([&data](LinkEngine &engine) { engine.sendBinary(data); });
}

bool Client::isLinkUp() const
{
    switch (m_status) {
    case Connected:
    case Receiving:
    case Processing:
    case DataUpdated:
        // The link thread may have lost it since it last reported.
        return m_up.load(std::memory_order_acquire);
    default:
        return false;
    }
}

void Client::runOnLink(const std::function<void(LinkEngine &)> &work)
{
    LinkBatch batch;
    runOnEngine([this, &work, &batch] { batch = m_engine->runForClient([&] { work(*m_engine); }); });
    const quint64 sequence = batch.sequence;
    m_pending.emplace(sequence, std::move(batch));
    // What the link left before this work is published first. What it left
    // since belongs to later work: it waits for its turn in the event loop, so
    // that a caller sees the effects of its call and nothing beyond.
    takeInbox();
    publishPending(sequence);
    if (!m_pending.empty())
        QMetaObject::invokeMethod(this, [this] { publishPending(); }, Qt::QueuedConnection);
}

void Client::writeOnLink(const std::function<void(LinkEngine &)> &work)
{
    LinkBatch batch;
    runOnEngine([this, &work, &batch] { batch = m_engine->runForClient([&] { work(*m_engine); }); });
    const quint64 sequence = batch.sequence;
    m_pending.emplace(sequence, std::move(batch));
    QMetaObject::invokeMethod(this, [this] { publishPending(); }, Qt::QueuedConnection);
}

void Client::takeInbox()
{
    const std::lock_guard<std::mutex> lock(m_inbox.mutex);
    for (LinkBatch &batch : m_inbox.batches) {
        const quint64 sequence = batch.sequence;
        m_pending.emplace(sequence, std::move(batch));
    }
    m_inbox.batches.clear();
}

void Client::takeBatches()
{
    takeInbox();
    publishPending();
}

void Client::connectNotify(const QMetaMethod &signal)
{
    if (signal == QMetaMethod::fromSignal(&Client::rowDataUpdate))
        m_wantsRawReads.store(true, std::memory_order_relaxed);
}

void Client::publishPending(quint64 last)
{
    if (m_publishing)
        return;
    m_publishing = true;
    // Every batch comes here once, by one way or the other: a gap is one still
    // on its way.
    while (!m_pending.empty() && m_pending.begin()->first == m_published + 1 && m_pending.begin()->first <= last) {
        const LinkBatch batch = std::move(m_pending.begin()->second);
        m_pending.erase(m_pending.begin());
        m_published = batch.sequence;
        if (!batch.events.empty()) {
            // No longer waiting, before its receivers run: one of them may hold
            // this thread in a nested event loop.
            const std::lock_guard<std::mutex> lock(m_inbox.mutex);
            m_inbox.events -= batch.events.size();
        }
        publish(batch);
    }
    m_publishing = false;
}

void Client::publish(const LinkBatch &batch)
{
    for (const LinkEvent &report : batch.events) {
        m_state = report.state;
        switch (report.kind) {
        case LinkEvent::Status:
            m_status = ClientStatus(report.status);
            if (m_status == Connecting) {
                m_linkEnd = LinkEnd();
            } else if (!report.text.isEmpty()) {
                m_linkEnd = LinkEnd{report.text, report.host, report.port};
            }
            emit commStatus(m_status);
            break;
        case LinkEvent::Answered:
            emit linkEstablished();
            break;
        case LinkEvent::Record:
            emit dataUpdate(report.record);
            break;
        case LinkEvent::Table:
            emit tcpInUpdate(report.table);
            break;
        case LinkEvent::ReadHandled:
            emit readHandled();
            break;
        case LinkEvent::RawRead:
            emit rowDataUpdate(report.raw);
            break;
        case LinkEvent::Rejected:
            reportWarning(QStringLiteral("Link %1:%2").arg(m_host, QString::number(m_port)), report.text);
            break;
        case LinkEvent::SweepStarted:
            sweepStarted();
            break;
        }
    }
    m_state = batch.state;
}
