/*
 * Decodes a write-ahead log's header from raw bytes, filling the fields only once magic, version
 * and checksum agree, and matches frames against the salts found there, so that a header not found
 * valid owns no frame.
 */
#include "base/database/WalHeader.h"

#include <QtEndian>

namespace {

constexpr quint32 magicLittleEndianSums = 0x377f0682;
constexpr quint32 magicBigEndianSums = 0x377f0683;
constexpr quint32 knownVersion = 3007000;

quint32 bigEndianAt(const QByteArray &bytes, int offset)
{
    return qFromBigEndian<quint32>(bytes.constData() + offset);
}

// SQLite's checksum of the log: pairs of 32-bit words, read in the byte order that
// the magic names.
void checksum(const QByteArray &bytes, int length, bool bigEndian, quint32 sums[2])
{
    quint32 s1 = 0;
    quint32 s2 = 0;
    // Each sum feeds the other, so the order of the words counts: the pairs (1, 2) and (3, 4) give
    // s1 = 1, s2 = 3, then s1 = 7, s2 = 14.
    for (int offset = 0; offset + 8 <= length; offset += 8) {
        const char *word = bytes.constData() + offset;
        const quint32 x0 = bigEndian ? qFromBigEndian<quint32>(word) : qFromLittleEndian<quint32>(word);
        const quint32 x1 = bigEndian ? qFromBigEndian<quint32>(word + 4) : qFromLittleEndian<quint32>(word + 4);
        s1 += x0 + s2;
        s2 += x1 + s1;
    }
    sums[0] = s1;
    sums[1] = s2;
}

} // namespace

WalHeader WalHeader::parse(const QByteArray &bytes)
{
    WalHeader header;
    if (bytes.size() < size)
        return header;
    const quint32 magic = bigEndianAt(bytes, 0);
    if ((magic != magicLittleEndianSums && magic != magicBigEndianSums) || bigEndianAt(bytes, 4) != knownVersion)
        return header;
    quint32 sums[2];
    checksum(bytes, 24, magic == magicBigEndianSums, sums);
    if (sums[0] != bigEndianAt(bytes, 24) || sums[1] != bigEndianAt(bytes, 28))
        return header;
    // A header with a bad page size returns with these fields filled and `valid` false, so callers
    // must look at `valid` first.
    header.pageSize = bigEndianAt(bytes, 8);
    header.checkpoints = bigEndianAt(bytes, 12);
    header.salt1 = bigEndianAt(bytes, 16);
    header.salt2 = bigEndianAt(bytes, 20);
    // Powers of two from 512 to 65536 only.
    header.valid = header.pageSize >= 512 && header.pageSize <= 65536 && (header.pageSize & (header.pageSize - 1)) == 0;
    return header;
}

bool WalHeader::ownsFrame(const QByteArray &frame) const
{
    // The size is tested before the reads, as bigEndianAt() checks no bounds.
    return valid && frame.size() >= frameHeaderSize && bigEndianAt(frame, 0) != 0 && bigEndianAt(frame, 8) == salt1
           && bigEndianAt(frame, 12) == salt2;
}
