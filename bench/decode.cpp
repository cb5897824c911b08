// Decoding cost of the energizer status records the reception path stores: every
// energizer key of 63-record device tables, against a loop that only copies the
// same bytes. Prints records per second for both; the ratio (headline) is last.

#include "base/sdk/EnergizerDecoder.h"

#include <QElapsedTimer>

#include <cstdio>
#include <random>

namespace {

constexpr int RecordsPerTable = 63;
constexpr int RecordSize = 32;
constexpr qint64 MinimumRunNs = 500'000'000;

// Station records: byte 0 the device address, bit 1 of byte 3 the R40 flag set on
// every fourth device, status bytes random.
DeviceDataVector makeTable()
{
    std::mt19937 random(20261214);
    std::uniform_int_distribution<int> byte(0, 255);
    DeviceDataVector table;
    for (int address = 1; address <= RecordsPerTable; ++address) {
        DeviceData record(RecordSize);
        for (unsigned char &b : record)
            b = static_cast<unsigned char>(byte(random));
        record[0] = static_cast<unsigned char>(address);
        record[3] = static_cast<unsigned char>(address % 4 == 0 ? record[3] | 2 : record[3] & ~2);
        table.append(record);
    }
    return table;
}

// Runs whole table passes until at least MinimumRunNs have gone by; records per second.
template<typename Pass>
double recordsPerSecond(Pass pass)
{
    QElapsedTimer timer;
    qint64 passes = 0;
    timer.start();
    do {
        for (int i = 0; i < 100; ++i)
            pass();
        passes += 100;
    } while (timer.nsecsElapsed() < MinimumRunNs);
    return double(passes * RecordsPerTable) * 1e9 / double(timer.nsecsElapsed());
}

} // namespace

int main()
{
    const DeviceDataVector table = makeTable();
    DeviceDataVector copies(RecordsPerTable, DeviceData(RecordSize));
    volatile unsigned sink = 0;

    const double copied = recordsPerSecond([&] {
        unsigned sum = 0;
        for (int r = 0; r < RecordsPerTable; ++r) {
            const DeviceData &record = table[r];
            DeviceData &copy = copies[r];
            for (int i = 0; i < RecordSize; ++i)
                copy[i] = record[i];
            sum += copy[RecordSize - 1];
        }
        sink = sink + sum;
    });

    int keysPerRecord = 0;
    const double decoded = recordsPerSecond([&] {
        unsigned sum = 0;
        int keys = 0;
        for (const DeviceData &record : table) {
            keys = 0;
            for (int key = Velkor::Undefinied; key <= Velkor::IsR40; ++key) {
                if (key == Velkor::StateIsOK)
                    continue;
                sum += unsigned(getEnergizerParam(record, Velkor::EnergParam(key), RecordLayout::Station).index());
                ++keys;
            }
        }
        keysPerRecord = keys;
        sink = sink + sum;
    });

    std::printf("tables of %d records of %d bytes, %d energizer keys per record\n", RecordsPerTable, RecordSize,
                keysPerRecord);
    std::printf("copy bytes:      %14.0f records/s\n", copied);
    std::printf("decode all keys: %14.0f records/s (%.0f keys/s, %.1f ns per key)\n", decoded,
                decoded * keysPerRecord, 1e9 / (decoded * keysPerRecord));
    std::printf("decode/copy speed ratio: %.4f (copying is %.0fx faster)\n", decoded / copied, copied / decoded);
    return 0;
}
