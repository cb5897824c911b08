/*
 * Keeps the state of one controller's devices in byte tables and builds from them the frames that
 * controller sends. The constructor fills the tables; applyCommand, raiseAlarm, clearAlarm and the
 * set functions change bytes in them, and statusPush, pollReply and recordWrite read them out
 * again. A change sends nothing by itself, so the caller has to ask for a frame afterwards. Device
 * numbers start at 1: in m_records the address is the index itself, while sensors and nodes are
 * stored one place lower.
 */
#include "SimulatedSite.h"

namespace {
// Energizers take the addresses 1 to 32 and I/O cards start here, which leaves 33 to 63 for cards
// in the table of 64.
constexpr int kFirstIoCard = 33;
constexpr quint8 kZoneOn = 0x80;
constexpr quint8 kZoneHigh = 0x02;
constexpr quint8 kZoneLow = 0x01;
constexpr quint8 kFenceAlarm = 0x80;      // record bytes 12 and 19
constexpr quint8 kFenceAlarmHistory = 0x40; // record bytes 13 and 20
constexpr quint8 kSensorReady = 0xFF;
constexpr quint8 kSensorAlarm = 0xE0;
constexpr quint8 kNodeSensorLowAlarm = 0x01;
} // namespace

// m_records gets 64 entries whatever the kind, so an address from 0 to 63 has a record even where
// no device stands. The counts decide which records get starting values and which ones statusPush
// lists.
SimulatedSite::SimulatedSite(Kind kind, int energizers, int ioCards, int sensors, int nodes, int sensorsPerChannel)
    : m_kind(kind)
    , m_sensors(sensors)
    , m_nodeCount(nodes)
    , m_sensorsPerChannel(sensorsPerChannel)
    , m_energizers(energizers)
    , m_ioCards(ioCards)
    , m_records(64, QByteArray(RecordSize, 0))
    , m_sensorStatus(sensors, char(kSensorReady))
{
    for (int address = 0; address < m_records.size(); ++address)
        m_records[address][0] = char(address);
    for (int address = 1; address <= energizers; ++address) {
        QByteArray &r = m_records[address];
        // Voltages in these records are in eighths of a volt, so 13 V is stored as 104. The fence
        // voltages below are in eighths of a kilovolt: 64 is 8 kV.
        r[9] = char(13 * 8);             // battery 13 V
        r[10] = char(14 * 8);            // supply 14 V
        r[12] = 0x10;                    // zone 1 fence good
        // On and high without the history bit: 0x80 | 0x02 = 0x82. Zone 2 starts the same in byte
        // 20.
        r[13] = char(kZoneOn | kZoneHigh);
        r[16] = 64;                      // 8 kV out
        r[17] = 56;                      // 7 kV back
        r[19] = 0x10;
        r[20] = char(kZoneOn | kZoneHigh);
        r[23] = 64;
        r[24] = 56;
    }
    for (int address = kFirstIoCard; address < kFirstIoCard + ioCards; ++address)
        m_records[address][5] = char(12 * 8); // 12 V
    // Node records: address, 0, 0, four state bytes, 0, a, b, sensor bytes.
    if (kind == NodeController)
        for (int node = 1; node <= nodes; ++node) {
            // Ten header bytes, then the status bytes of both channels: with 4 sensors per channel
            // the record has 18 bytes and the states lie at 10 to 17.
            QByteArray r(10 + 2 * sensorsPerChannel, 0);
            r[0] = char(node);
            // Tenths of a volt here, unlike the eighths in the energizer records.
            r[3] = char(240);            // 24.0 V
            r[4] = char(21);             // 21 °C
            // setNodeSensorStatus takes its limits from these two counts, so they must agree with
            // the record's size above.
            r[8] = char(sensorsPerChannel);
            r[9] = char(sensorsPerChannel);
            m_nodes.append(r);
        }
}

// Assigns a newly built site over this one, so references to the object stay good. A new
// constructor argument has to be kept in a member as well, or it would be lost here.
void SimulatedSite::reset()
{
    *this = SimulatedSite(m_kind, m_energizers, m_ioCards, m_sensors, m_nodeCount, m_sensorsPerChannel);
}

QByteArray SimulatedSite::frame(char functionCode, const QByteArray &data, quint16 transaction) const
{
    // The length field counts what follows it: the unit byte, the function code and the data. Two
    // bytes of data give a length of 4 and a frame of 6 + 4 = 10 bytes. Frames other than the
    // status push leave the transaction at 0.
    const int length = data.size() + 2;
    QByteArray f;
    f.append(char(transaction >> 8)).append(char(transaction)).append(char(0)).append(char(1));
    f.append(char(length >> 8)).append(char(length)).append(char(1)).append(functionCode);
    return f + data;
}

QByteArray SimulatedSite::statusPush(quint16 transaction) const
{
    // The counts come first because the receiver needs them to find its way through the entries.
    // Two energizers and one card give 2 + 2 * 6 + 2 = 16 bytes of data.
    QByteArray data;
    switch (m_kind) {
    case Energizers:
        data.append(char(m_energizers)).append(char(m_ioCards));
        // Bytes 12 and 19 with the fence alarm are not among the six, so a raised alarm shows here
        // only by its history bit in byte 13.
        for (int address = 1; address <= m_energizers; ++address)
            for (int byte : {13, 20, 4, 9, 17, 24})
                data.append(m_records.at(address).at(byte));
        for (int address = kFirstIoCard; address < kFirstIoCard + m_ioCards; ++address)
            data.append(m_records.at(address).at(4)).append(m_records.at(address).at(6));
        break;
    case SensorUnit:
        data.append(char(m_sensorStatus.size())).append(char(0)).append(m_sensorStatus);
        break;
    case NodeController: {
        // An entry is the node's record followed by two unused bytes.
        data.append(char(m_nodes.size()));
        for (const QByteArray &node : m_nodes)
            data.append(node).append(2, char(0));
        break;
    }
    }
    return frame(0x5A, data, transaction);
}

QByteArray SimulatedSite::pollReply(int startRegister, int count) const
{
    // The division drops an offset inside a record: register 1060 gives record 33 from its first
    // byte. An address outside the table reads as zeros.
    QByteArray data = m_records.value(startRegister / RecordSize, QByteArray(RecordSize, 0)).left(count);
    // Pads to the length asked for, since the count byte in front promises it: 40 bytes asked are
    // the 32 of the record and 8 zeros.
    data.append(QByteArray(count - data.size(), 0));
    return frame(0x03, char(count) + data);
}

QByteArray SimulatedSite::recordWrite(int address) const
{
    const QByteArray data = m_records.value(address);
    // Each address spans 32 registers, so card 33 starts at 1056, sent as 04 20. An address
    // outside the table yields a frame with size 0 and no record.
    const int reg = address * RecordSize;
    QByteArray head;
    head.append(char(reg >> 8)).append(char(reg)).append(char(0)).append(char(data.size())).append(char(data.size()));
    return frame(0x10, head + data);
}

QByteArray SimulatedSite::identification() const
{
    return frame(0x2B, QByteArray::fromHex("0e01"));
}

QByteArray SimulatedSite::configuration() const
{
    return frame(0x64, QByteArray(8, char(0)));
}

// Returns true when the command was taken, which makes the server send a push. The size is checked
// before bytes are read: 18 are enough for an I/O card, the other commands need 20.
bool SimulatedSite::applyCommand(const QByteArray &f)
{
    if (f.size() < 18 || quint8(f.at(7)) != 0x10)
        return false;
    const int address = quint8(f.at(13));
    const quint8 block = quint8(f.at(15));
    if (m_kind == SensorUnit) {
        // A sensor unit takes only the clear command, value 3 in byte 18. It sets the whole unit
        // to ready and looks at neither address nor block.
        if (f.size() < 20 || quint8(f.at(18)) != 3)
            return false;
        m_sensorStatus.fill(char(kSensorReady));
        return true;
    }
    if (m_kind != Energizers)
        return false;
    if (block == 0x05 && f.size() >= 20) {
        const quint8 hvlv = quint8(f.at(16)), onoff = quint8(f.at(17)), clearAlrm = quint8(f.at(18));
        // Address 0 means each energizer of this site.
        if (address == 0)
            for (int a = 1; a <= m_energizers; ++a)
                applyEnergizer(a, hvlv, onoff, clearAlrm);
        else if (address <= 32)
            applyEnergizer(address, hvlv, onoff, clearAlrm);
        return true;
    }
    if (block == 0x07 && address >= kFirstIoCard && address < 64) {
        // statusPush sends this byte as the second of the card's pair, so the push after the
        // command shows the new outputs.
        m_records[address][6] = f.at(16);
        return true;
    }
    return false;
}

void SimulatedSite::applyEnergizer(int address, quint8 hvlv, quint8 onoff, quint8 clearAlrm)
{
    QByteArray &r = m_records[address];
    const int zoneBytes[2] = {13, 20};
    for (int zone = 0; zone < 2; ++zone) {
        // The three switch bits are rebuilt from the command; the other bits, the alarm history
        // among them, are carried over. With hvlv 1 and onoff 3, zone 1 gets 0x82 and zone 2 gets
        // 0x81.
        quint8 b = quint8(r.at(zoneBytes[zone])) & ~(kZoneOn | kZoneHigh | kZoneLow);
        if (onoff & (1 << zone))
            b |= kZoneOn;
        b |= (hvlv & (1 << zone)) ? kZoneHigh : kZoneLow;
        if (clearAlrm == 3)
            b &= ~kFenceAlarmHistory;
        r[zoneBytes[zone]] = char(b);
    }
    // Only the value 3 clears alarms; with another value the command just switches. Byte 12 goes
    // from 0x90 back to 0x10, so the fence-good bit survives.
    if (clearAlrm == 3) {
        r[12] = char(quint8(r.at(12)) & ~kFenceAlarm);
        r[19] = char(quint8(r.at(19)) & ~kFenceAlarm);
        r[4] = char(quint8(r.at(4)) & 0x0F);   // the history bits of byte 4
    }
}

// An address outside the kind's range is ignored without a sign to the caller. On an energizer
// both the live bit and the history bit are set: 0x10 becomes 0x90 in byte 12 and 0x82 becomes
// 0xC2 in byte 13.
void SimulatedSite::raiseAlarm(int address)
{
    switch (m_kind) {
    case Energizers:
        if (address >= 1 && address <= 32) {
            m_records[address][12] = char(quint8(m_records[address].at(12)) | kFenceAlarm);
            m_records[address][13] = char(quint8(m_records[address].at(13)) | kFenceAlarmHistory);
        }
        break;
    case SensorUnit:
        if (address >= 1 && address <= m_sensorStatus.size())
            m_sensorStatus[address - 1] = char(kSensorAlarm);
        break;
    case NodeController:
        // Byte 10 is the first status byte after the header; a node without sensors has a record
        // of just 10 bytes and is left alone.
        if (address >= 1 && address <= m_nodes.size() && m_nodes.at(address - 1).size() > 10)
            m_nodes[address - 1][10] = char(kNodeSensorLowAlarm);
        break;
    }
}

// Has to touch the same bytes as raiseAlarm, history bit included. Unlike the station's clear
// command it leaves zone 2 and byte 4 as they are.
void SimulatedSite::clearAlarm(int address)
{
    switch (m_kind) {
    case Energizers:
        if (address >= 1 && address <= 32) {
            m_records[address][12] = char(quint8(m_records[address].at(12)) & ~kFenceAlarm);
            m_records[address][13] = char(quint8(m_records[address].at(13)) & ~kFenceAlarmHistory);
        }
        break;
    case SensorUnit:
        if (address >= 1 && address <= m_sensorStatus.size())
            m_sensorStatus[address - 1] = char(kSensorReady);
        break;
    case NodeController:
        if (address >= 1 && address <= m_nodes.size() && m_nodes.at(address - 1).size() > 10)
            m_nodes[address - 1][10] = 0;
        break;
    }
}

// Checks against the table, not against the number of devices, so a record that no push lists can
// be set too.
bool SimulatedSite::setRecordByte(int address, int byte, quint8 value)
{
    // Byte 0 is the address itself.
    if (m_kind != Energizers || address < 1 || address >= m_records.size() || byte < 1 || byte >= RecordSize)
        return false;
    m_records[address][byte] = char(value);
    return true;
}

bool SimulatedSite::setSensorStatus(int sensor, quint8 status)
{
    if (m_kind != SensorUnit || sensor < 1 || sensor > m_sensorStatus.size())
        return false;
    m_sensorStatus[sensor - 1] = char(status);
    return true;
}

bool SimulatedSite::setNodeSensorStatus(int node, int channel, int sensor, quint8 status)
{
    if (m_kind != NodeController || node < 1 || node > m_nodes.size() || (channel != 1 && channel != 2))
        return false;
    QByteArray &record = m_nodes[node - 1];
    // Bytes 8 and 9 hold the counts of channels 1 and 2. With 4 sensors on each, sensor 1 of
    // channel 2 lies at 9 + 4 + 1 = 14.
    const int count1 = quint8(record.at(8));
    const int count = quint8(record.at(7 + channel));
    if (sensor < 1 || sensor > count)
        return false;
    // Channel 1's status bytes follow the header; channel 2's follow channel 1's.
    record[9 + (channel == 2 ? count1 : 0) + sensor] = char(status);
    return true;
}
