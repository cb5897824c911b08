/*
 * Copies received bytes into the fixed table and hands its rows out as records.
 */
#include "base/comms/DeviceTable.h"

#include <algorithm>
#include <cstring>

int DeviceTable::write(int firstRow, const unsigned char *data, int size, int firstByte)
{
    if (firstRow < 0 || firstRow >= Rows || firstByte < 0 || firstByte >= RowSize || size <= 0)
        return 0;
    // Room runs to the table's end: row 63 from byte 30 leaves 2 bytes.
    const int room = (Rows - firstRow) * RowSize - firstByte;
    const int count = std::min(size, room);
    std::memcpy(row(firstRow) + firstByte, data, size_t(count));
    return count;
}

DeviceDataVector DeviceTable::records() const
{
    DeviceDataVector all;
    all.reserve(Rows);
    for (int i = 0; i < Rows; ++i)
        all.append(record(i));
    return all;
}
