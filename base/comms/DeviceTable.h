#pragma once

#include "base/sdk/DeviceData.h"

#include <QtGlobal>

#include <array>

// The device table of one controller link: 64 rows of 32 bytes. Every write is
// clipped to the table, so no count or register address from the wire can
// reach outside it.
class DeviceTable
{
public:
    static constexpr int Rows = 64;
    static constexpr int RowSize = 32;

    DeviceTable() { clear(); }

    void clear() { m_bytes.fill(0); }
    const unsigned char *row(int index) const
    {
        Q_ASSERT(index >= 0 && index < Rows);
        return m_bytes.data() + index * RowSize;
    }
    unsigned char *row(int index)
    {
        Q_ASSERT(index >= 0 && index < Rows);
        return m_bytes.data() + index * RowSize;
    }
    // Copies `size` bytes from byte `firstByte` of `firstRow` on, into the
    // following rows where they run past one row; bytes beyond row 63 are
    // dropped. Returns the number of bytes written.
    int write(int firstRow, const unsigned char *data, int size, int firstByte = 0);

    DeviceData record(int index) const { return DeviceData(row(index), row(index) + RowSize); }
    DeviceDataVector records() const;

private:
    std::array<unsigned char, Rows * RowSize> m_bytes;
};
