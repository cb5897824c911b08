#include "base/model/MapElement.h"

namespace {

constexpr int ConditionColumns = 13;

// Device bit of each condition column (Panic, Mains present, Fence1 HV, Fence1 On,
// Fence2 HV, Fence2 On, Sync fail, Tamper, Service, Gate alarm, Fence1 alarm,
// Fence2 alarm, Comms fail).
constexpr int deviceBitOfColumn[ConditionColumns] = {12, 11, 8, 7, 10, 9, 6, 5, 4, 3, 1, 2, 0};

} // namespace

quint16 toDeviceConditionOrder(quint32 columnMask)
{
    quint16 device = 0;
    for (int column = 0; column < ConditionColumns; ++column) {
        if (columnMask & (1u << column))
            device |= quint16(1u << deviceBitOfColumn[column]);
    }
    return device;
}

bool latchingBitOfColumn(quint16 code, int column)
{
    const int bit = column >= 0 && column < ConditionColumns ? deviceBitOfColumn[column] : 0;
    return code & (1u << bit);
}

quint16 relayDeviceMask(const MapElement &entry, int relay)
{
    if (relay < 0 || relay >= int(entry.codedValue.size()))
        return 0;
    return toDeviceConditionOrder(quint32(entry.codedValue[size_t(relay)]) & 0xFFFFu);
}
