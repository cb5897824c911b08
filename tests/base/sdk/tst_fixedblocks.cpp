/*
 * Checks that constantBlock gives distinct, repeatable blocks with some non-zero byte for valid
 * indexes and a full-size block of zeros for others, and that constantBytes hands out one further
 * block.
 */
#include "base/sdk/FixedBlocks.h"

#include <QtTest>

#include <climits>

class TestFixedBlocks : public QObject
{
    Q_OBJECT

private slots:
    void blocksInRange();
    void blocksOutOfRange_data();
    void blocksOutOfRange();
    void furtherBlock();
};

// Four distinct blocks of 16 bytes, the same on every call.
void TestFixedBlocks::blocksInRange()
{
    QSet<QByteArray> distinct;
    for (int index = 0; index < FixedBlockCount; ++index) {
        const QByteArray block = constantBlock(index);
        QCOMPARE(block.size(), FixedBlockSize);
        QCOMPARE(constantBlock(index), block);
        // Zeros throughout are the answer to an index out of range, so a valid block needs at
        // least one other byte.
        QVERIFY(block.count('\0') < FixedBlockSize);
        distinct.insert(block);
    }
    // The set drops duplicates, so a repeated block would leave it smaller than the count.
    QCOMPARE(distinct.size(), FixedBlockCount);
}

void TestFixedBlocks::blocksOutOfRange_data()
{
    QTest::addColumn<int>("index");
    QTest::newRow("-1") << -1;
    QTest::newRow("4") << 4;
    QTest::newRow("INT_MIN") << INT_MIN;
    QTest::newRow("INT_MAX") << INT_MAX;
}

void TestFixedBlocks::blocksOutOfRange()
{
    QFETCH(int, index);
    QCOMPARE(constantBlock(index), QByteArray(FixedBlockSize, '\0'));
}

// Its value in the first three bytes, zeros after.
void TestFixedBlocks::furtherBlock()
{
    const unsigned char *block = constantBytes();
    QVERIFY(block);
    // This compares pointers: a second call has to return the same address.
    QCOMPARE(constantBytes(), block);
    QVERIFY(block[0] || block[1] || block[2]);
    for (int i = 3; i < FixedBlockSize; ++i)
        QCOMPARE(int(block[i]), 0);
}

QTEST_GUILESS_MAIN(TestFixedBlocks)
#include "tst_fixedblocks.moc"
