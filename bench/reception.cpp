// Reception throughput: a recorded mix of frames of each controller kind, cut
// into reads of 2048 bytes as the socket delivers them, fed through the kind's
// reception and, for comparison, through a plain length-prefixed deframer that
// only finds the frames. Prints bytes per second of both and their ratio; the
// goal is at least a quarter of the deframer's rate.

#include "Check.h"
#include "base/comms/DeviceTable.h"
#include "base/comms/LinkFrames.h"
#include "base/comms/Qx5Reception.h"
#include "base/comms/ReceptionSink.h"
#include "base/comms/TwncReception.h"
#include "base/comms/TwsReception.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QTextStream>

#include <algorithm>
#include <memory>
#include <functional>
#include <vector>

namespace {

constexpr int kReadSize = 2048;
constexpr qint64 kRoundNs = 300'000'000;
constexpr int kRounds = 5;

class CountingSink : public ReceptionSink
{
public:
    long long events = 0;
    void signOfLife() override { ++events; }
    void dataUpdated() override { ++events; }
    void recordUpdated(const unsigned char *record, int) override { events += record[0]; }
    void tableUpdated() override { ++events; }
    bool sendFrame(const char *, int) override { ++events; return true; }
    void pollStartWanted() override { ++events; }
    void frameRejected(const QString &) override { ++events; }
};

QByteArray frame(quint16 transaction, unsigned char functionCode, const QByteArray &data)
{
    const int length = data.size() + 2;
    QByteArray f;
    f.append(char(transaction >> 8)).append(char(transaction)).append(char(0)).append(char(1));
    f.append(char(length >> 8)).append(char(length)).append(char(1)).append(char(functionCode));
    return f + data;
}

QByteArray registerWrite(quint16 t, int row)
{
    const int reg = row * DeviceTable::RowSize;
    QByteArray data;
    data.append(char(reg >> 8)).append(char(reg)).append(char(0)).append(char(32)).append(char(32));
    data.append(QByteArray(32, char(row)));
    return frame(t, 0x10, data);
}

// About a megabyte of the frames a busy site sends, in the proportions of a
// real link: mostly status pushes, now and then a record write.
QByteArray energizerStream()
{
    QByteArray stream;
    for (quint16 t = 0; stream.size() < (1 << 20); ++t) {
        QByteArray push(2, 0);
        push[0] = 32;
        push[1] = 31;
        push.append(QByteArray(6 * 32 + 2 * 31, char(t)));
        stream += frame(t, 0x5A, push);
        if (t % 8 == 0)
            stream += registerWrite(t, 1 + t % 63);
        if (t % 64 == 0)
            stream += frame(t, 0x64, QByteArray(16, 0)) + frame(t, 0x2B, QByteArray(2, 0));
    }
    return stream;
}

QByteArray sensorUnitStream()
{
    QByteArray stream;
    for (quint16 t = 0; stream.size() < (1 << 20); ++t) {
        QByteArray push(2, 0);
        push[0] = 31;
        push.append(QByteArray(31, char(0xFF)));
        stream += frame(t, 0x5A, push);
        if (t % 16 == 0)
            stream += registerWrite(t, t % 64);
    }
    return stream;
}

QByteArray nodeControllerStream()
{
    QByteArray stream;
    for (quint16 t = 0; stream.size() < (1 << 20); ++t) {
        QByteArray push(1, char(20));
        for (int node = 1; node <= 20; ++node) {
            QByteArray entry(12 + 20, 0);
            entry[0] = char(node);
            entry[8] = 10;
            entry[9] = 10;
            push += entry;
        }
        stream += frame(t, 0x5A, push);
    }
    return stream;
}

// The baseline: the usual deframer of a length-prefixed stream, which
// reassembles the reads in a byte array and hands out each frame as a byte
// array of its own, doing nothing with it but reading its function code.
class PlainDeframer
{
public:
    long long feed(const char *data, int size)
    {
        m_buffer.append(data, size);
        long long codes = 0;
        while (m_buffer.size() >= 6) {
            const int frameSize = 6 + ((uchar(m_buffer[4]) << 8) | uchar(m_buffer[5]));
            if (m_buffer.size() < frameSize)
                break;
            const QByteArray frame = m_buffer.left(frameSize);
            m_buffer.remove(0, frameSize);
            codes += uchar(frame[7]);
        }
        return codes;
    }

private:
    QByteArray m_buffer;
};

// The best of a few timed rounds, so that a busy machine does not decide the ratio.
double bytesPerSecond(const QByteArray &stream, const std::function<void(const char *, int)> &feed)
{
    double best = 0;
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        long long bytes = 0;
        while (timer.nsecsElapsed() < kRoundNs) {
            for (int at = 0; at < stream.size(); at += kReadSize)
                feed(stream.constData() + at, std::min(kReadSize, stream.size() - at));
            bytes += stream.size();
        }
        best = std::max(best, double(bytes) * 1e9 / double(timer.nsecsElapsed()));
    }
    return best;
}

} // namespace

int main()
{
    QTextStream out(stdout);
    struct Run {
        const char *name;
        QByteArray stream;
        std::function<LinkReception *(ReceptionSink &)> make;
    };
    const Run runs[] = {
        {"energizer controller", energizerStream(), [](ReceptionSink &s) { return new Qx5Reception(s); }},
        {"sensor unit", sensorUnitStream(), [](ReceptionSink &s) { return new TwsReception(s); }},
        {"node controller", nodeControllerStream(), [](ReceptionSink &s) { return new TwncReception(s); }},
    };
    double worst = 1e9;
    for (const Run &run : runs) {
        CountingSink sink;
        std::unique_ptr<LinkReception> reception(run.make(sink));
        const double engine = bytesPerSecond(run.stream, [&](const char *d, int n) { reception->feed(d, n); });
        PlainDeframer deframer;
        long long codes = 0;
        const double plain = bytesPerSecond(run.stream, [&](const char *d, int n) { codes += deframer.feed(d, n); });
        const double ratio = engine / plain;
        worst = std::min(worst, ratio);
        if (!check(sink.events > 0 && codes > 0, "the stream was parsed",
                   QStringLiteral("%1: %2 events, %3 frames by the plain deframer")
                       .arg(run.name)
                       .arg(sink.events)
                       .arg(codes)))
            return 1;
        out << QString("%1: reception %2 MB/s, plain deframer %3 MB/s, ratio %4")
                   .arg(run.name)
                   .arg(engine / 1e6, 0, 'f', 1)
                   .arg(plain / 1e6, 0, 'f', 1)
                   .arg(ratio, 0, 'f', 2)
            << Qt::endl;
    }
    out << QString("reception rate / plain deframer rate, worst kind: %1 (goal: at least 0.25)").arg(worst, 0, 'f', 2)
        << Qt::endl;
    return 0;
}
