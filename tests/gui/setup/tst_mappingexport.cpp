/*
 * Exercises the text export of energizer relay maps and I/O card input maps, from node lists to
 * bytes on disk. The content cases build an ExportSite, enable some devices, assign their maps and
 * compare fileContent with numbers rendered by lines(). A successful export leaves the refusal
 * string empty, while an ambiguous mapping gives empty content and a message. Separate cases check
 * the single codes of a card record and the writing of the file.
 */
#include "base/model/Node.h"
#include "gui/setup/MappingExport.h"

#include <QtTest>

#include <memory>

// QtTest carries column values in QVariants, so the mapping lists need a declared metatype; the
// macro has to stand outside the namespace below.
Q_DECLARE_METATYPE(QVector<MapElement>)

namespace {

using MappingExport::EnergizerMapTextFile;
using MappingExport::IoCardMapTextFile;

// An energizer-controller site's element node with its 63 devices, all disabled
// until a case enables some.
struct ExportSite
{
    ExportSite()
    {
        site->type = NodeType::Stage;
        // Creation order fixes the child index: address 1 becomes child 0 and address 63 child 62,
        // which device() relies on.
        for (int address = 1; address <= 63; ++address) {
            auto *device = new Node(QString::number(address), site.get());
            device->type = address <= 32 ? NodeType::Energizer : NodeType::IOCard;
            device->enabled = false;
        }
    }
    Node *device(int address) const { return site->child(address - 1); }
    // The devices of a set-up table: energizers 1-32 or I/O cards 33-63.
    QVector<Node *> tableDevices(MappingExport::Kind kind) const
    {
        // The list ascends by address, so the expected records follow the address and not the
        // order in which a case enables devices.
        QVector<Node *> devices;
        const int first = kind == EnergizerMapTextFile ? 1 : 33;
        const int last = kind == EnergizerMapTextFile ? 32 : 63;
        for (int address = first; address <= last; ++address)
            devices.append(device(address));
        return devices;
    }

    // The initializer runs before the constructor body, which already needs the site as parent.
    std::unique_ptr<Node> site = std::make_unique<Node>(QStringLiteral("North"));
};

// Pairs hold a zero-based slot and its value, so {2, x} sets relay 3 of an energizer or input 3 of
// a card. Slots not named keep the value MapElement starts with.
MapElement entry(int id, QVector<QPair<int, int>> values = {}, int latchingCode = 0)
{
    MapElement e;
    e.id = quint16(id);
    e.latchingCode = quint16(latchingCode);
    for (const auto &value : values)
        e.codedValue[size_t(value.first)] = value.second;
    return e;
}

// Each number ends in CRLF, the last one too; an empty list gives no bytes.
QByteArray lines(const QList<int> &numbers)
{
    QByteArray text;
    for (int n : numbers)
        text += QByteArray::number(n) + "\r\n";
    return text;
}

// Column-order bits of the mapping dialog.
constexpr int PanicColumn = 1 << 0;
constexpr int Fence1AlarmColumn = 1 << 10;
constexpr int CommsFailColumn = 1 << 12;

} // namespace

class TestMappingExport : public QObject
{
    Q_OBJECT

private slots:
    void energizerFile_data();
    void energizerFile();
    void ioCardFile_data();
    void ioCardFile();
    void multipleMappingsAreRefused_data();
    void multipleMappingsAreRefused();
    void ioCardCodes_data();
    void ioCardCodes();
    void writeReplacesTheWholeFile();
    void writeFailureIsReported_data();
    void writeFailureIsReported();
};

// Mappings are given per energizer address; `enabled` lists the enabled energizers.
void TestMappingExport::energizerFile_data()
{
    QTest::addColumn<QList<int>>("enabled");
    QTest::addColumn<int>("mappedEnergizer");
    QTest::addColumn<QVector<MapElement>>("relayMap");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("all disabled") << QList<int>{} << 2 << QVector<MapElement>{entry(35, {{0, PanicColumn}})}
                                  << QByteArray();
    // An enabled energizer with an empty map still takes seven zeros, so two of them give
    // fourteen.
    QTest::newRow("enabled without mapping") << QList<int>{1, 4} << 2 << QVector<MapElement>{}
                                             << lines({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    // A mapped record has ten numbers: card id, eight relay values and the latching code. The
    // first 4096 is column bit 0 moved to the top of a 13-bit word; the last is the latching code,
    // passed through unchanged.
    QTest::newRow("panic on relay 1, not latching")
        << QList<int>{2} << 2 << QVector<MapElement>{entry(35, {{0, PanicColumn}}, 4096)}
        << lines({35, 4096, 0, 0, 0, 0, 0, 0, 0, 4096});
    // Column bits 10 and 12 land in the two lowest output bits, 1 + 2 = 3. A plain reversal of 13
    // bits would give 4 + 1 = 5, so the export needs its own bit order.
    QTest::newRow("fence1 alarm and comms fail on relay 3")
        << QList<int>{2} << 2 << QVector<MapElement>{entry(40, {{2, Fence1AlarmColumn | CommsFailColumn}})}
        << lines({40, 0, 0, 3, 0, 0, 0, 0, 0, 0});
    // Energizer 1 comes first with seven zeros, then energizer 3 with its ten numbers. Value 8191
    // has all 13 bits set, so reordering leaves it the same.
    QTest::newRow("records in address order")
        << QList<int>{3, 1} << 3 << QVector<MapElement>{entry(63, {{7, 8191}}, 1)}
        << lines({0, 0, 0, 0, 0, 0, 0, 63, 0, 0, 0, 0, 0, 0, 0, 8191, 1});
    // Two entries are refused on an enabled energizer. Their owner is disabled here, so the export
    // goes through with the seven zeros of energizer 1.
    QTest::newRow("two cards on a disabled energizer")
        << QList<int>{1} << 2 << QVector<MapElement>{entry(35), entry(36)} << lines({0, 0, 0, 0, 0, 0, 0});
}

void TestMappingExport::energizerFile()
{
    QFETCH(QList<int>, enabled);
    QFETCH(int, mappedEnergizer);
    QFETCH(QVector<MapElement>, relayMap);
    QFETCH(QByteArray, expected);

    ExportSite site;
    for (int address : enabled)
        site.device(address)->enabled = true;
    site.device(mappedEnergizer)->relayMap = relayMap;
    // The site's own list is not part of the file.
    site.site->relayMap = {entry(33, {{0, PanicColumn}})};
    // Starting from a non-empty text shows that a successful export clears the caller's string.
    QString refusal = QStringLiteral("stale");
    QCOMPARE(MappingExport::fileContent(EnergizerMapTextFile, site.tableDevices(EnergizerMapTextFile), &refusal),
             expected);
    QVERIFY(refusal.isEmpty());
}

void TestMappingExport::ioCardFile_data()
{
    QTest::addColumn<QList<int>>("enabled");
    QTest::addColumn<QVector<MapElement>>("card34");
    QTest::addColumn<QVector<MapElement>>("card40");
    QTest::addColumn<QByteArray>("expected");

    // Id 0 marks a global entry. Value 1 in slot 4 adds 16 and value 2 in slot 5 adds 32 to the
    // third number of the card's record, on top of 128.
    const MapElement globalOnOff = entry(0, {{4, 1}});
    const MapElement globalHvLv = entry(0, {{5, 2}});
    const MapElement fixedWiringOf5 = entry(5, {{0, 1}, {1, 4}, {2, 2}, {3, 8}});

    // Unlike an energizer, an enabled card with an empty map takes no record at all.
    QTest::newRow("empty lists write nothing") << QList<int>{34, 40} << QVector<MapElement>{}
                                               << QVector<MapElement>{} << QByteArray();
    // With no energizer entry the global one fills the record itself: id 0, no fixed wiring, 128 +
    // 16 = 144, and 16 for its own slot 4.
    QTest::newRow("global on/off only") << QList<int>{40} << QVector<MapElement>{}
                                        << QVector<MapElement>{globalOnOff} << lines({0, 0, 144, 16});
    // The four wired inputs give 1 + 4 + 2 + 8 = 15, written as 128 + 15 = 143 and again as 15 in
    // the last number. The global entry gives 128 + 32 = 160 but adds no 32 to the last number,
    // which here comes from energizer 5's entry.
    QTest::newRow("fixed wiring of 5 and global HV/LV")
        << QList<int>{40} << QVector<MapElement>{} << QVector<MapElement>{globalHvLv, fixedWiringOf5}
        << lines({5, 143, 160, 15});
    QTest::newRow("global entry found when stored after the energizer")
        << QList<int>{40} << QVector<MapElement>{} << QVector<MapElement>{fixedWiringOf5, globalHvLv}
        << lines({5, 143, 160, 15});
    QTest::newRow("both globals") << QList<int>{40} << QVector<MapElement>{}
                                  << QVector<MapElement>{entry(0, {{4, 1}, {5, 2}})} << lines({0, 0, 176, 48});
    // Slots 4 and 5 of a non-global entry count in the last number, 16 + 32 = 48, and leave the
    // third at 0. The extra bits 4 and 8, slot 6 and the value 2 in slot 0 add nothing.
    QTest::newRow("energizer inputs 5 and 6 are not global, unexported bits dropped")
        << QList<int>{40} << QVector<MapElement>{}
        << QVector<MapElement>{entry(7, {{4, 1 | 4}, {5, 2 | 8}, {6, 15}, {0, 2}})} << lines({7, 0, 0, 48});
    QTest::newRow("two cards in address order, disabled skipped")
        << QList<int>{34, 40} << QVector<MapElement>{entry(3, {{0, 1}})} << QVector<MapElement>{globalOnOff}
        << lines({3, 129, 0, 1, 0, 0, 144, 16});
    // Card 40 has two energizers but is disabled, so it causes no refusal; card 34 is enabled but
    // has an empty map.
    QTest::newRow("disabled card") << QList<int>{34} << QVector<MapElement>{}
                                   << QVector<MapElement>{entry(2), entry(3)} << QByteArray();
}

void TestMappingExport::ioCardFile()
{
    QFETCH(QList<int>, enabled);
    QFETCH(QVector<MapElement>, card34);
    QFETCH(QVector<MapElement>, card40);
    QFETCH(QByteArray, expected);

    ExportSite site;
    for (int address : enabled)
        site.device(address)->enabled = true;
    site.device(34)->inputMap = card34;
    site.device(40)->inputMap = card40;
    QString refusal;
    QCOMPARE(MappingExport::fileContent(IoCardMapTextFile, site.tableDevices(IoCardMapTextFile), &refusal), expected);
    QVERIFY(refusal.isEmpty());
}

void TestMappingExport::multipleMappingsAreRefused_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("address");
    QTest::addColumn<QVector<MapElement>>("entries");
    QTest::addColumn<QString>("refusal");

    const QString energizerRefusal = QStringLiteral("No text file can be created\ndue to multiple mapping from an energizer");
    const QString cardRefusal = QStringLiteral("No text file can be created\ndue to multiple mapping from an IOCard");
    // Address 32 is the last energizer, so the records of the 31 before it must not appear in the
    // result either.
    QTest::newRow("energizer with two cards") << int(EnergizerMapTextFile) << 32
                                              << QVector<MapElement>{entry(35), entry(36)} << energizerRefusal;
    // The number of entries counts, not the number of distinct cards.
    QTest::newRow("energizer with one card twice") << int(EnergizerMapTextFile) << 1
                                                   << QVector<MapElement>{entry(35), entry(35)} << energizerRefusal;
    // The id 0 entry does not count towards the limit; energizers 2 and 3 together exceed it.
    QTest::newRow("card with two energizers") << int(IoCardMapTextFile) << 63
                                              << QVector<MapElement>{entry(0), entry(2), entry(3)} << cardRefusal;
}

void TestMappingExport::multipleMappingsAreRefused()
{
    QFETCH(int, kind);
    QFETCH(int, address);
    QFETCH(QVector<MapElement>, entries);
    QFETCH(QString, refusal);

    ExportSite site;
    const auto exportKind = MappingExport::Kind(kind);
    // With all energizers enabled, the unmapped ones would each yield seven zeros, so empty
    // content there can only come from the refusal.
    for (Node *device : site.tableDevices(exportKind))
        device->enabled = true;
    if (exportKind == EnergizerMapTextFile)
        site.device(address)->relayMap = entries;
    else
        site.device(address)->inputMap = entries;
    QString shown;
    QCOMPARE(MappingExport::fileContent(exportKind, site.tableDevices(exportKind), &shown), QByteArray());
    QCOMPARE(shown, refusal);
}

void TestMappingExport::ioCardCodes_data()
{
    QTest::addColumn<QVector<MapElement>>("inputs");
    QTest::addColumn<int>("kind");
    QTest::addColumn<unsigned>("code");

    // Kinds 2, 3 and 4 match the second to fourth numbers of a card record: 128 + 1 + 8 = 137, 128
    // + 16 = 144 and 1 + 8 + 16 = 25, where the last 16 is energizer 5's own slot 4.
    const QVector<MapElement> mapped{entry(0, {{4, 1}}), entry(5, {{0, 1}, {3, 8}, {4, 1}})};
    QTest::newRow("kind 1") << mapped << 1 << 0u;
    QTest::newRow("kind 2") << mapped << 2 << 137u;
    QTest::newRow("kind 3") << mapped << 3 << 144u;
    QTest::newRow("kind 4") << mapped << 4 << 25u;
    QTest::newRow("kind 5") << mapped << 5 << 0u;
    QTest::newRow("empty list") << QVector<MapElement>{} << 3 << 0u;
    // Value 2 in slot 0 is no fixed wiring, so the 128 is not added either.
    QTest::newRow("no fixed wiring") << QVector<MapElement>{entry(5, {{0, 2}})} << 2 << 0u;
}

void TestMappingExport::ioCardCodes()
{
    QFETCH(QVector<MapElement>, inputs);
    QFETCH(int, kind);
    QFETCH(unsigned, code);

    QCOMPARE(ioCardExportCode(inputs, kind), code);
}

void TestMappingExport::writeReplacesTheWholeFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(MappingExport::defaultFileName(EnergizerMapTextFile));
    {
        // The inner scope closes the old file before the export writes. Its text is longer than
        // the new seven bytes, so a write without truncation would leave a tail behind.
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("a much longer earlier content\r\n");
    }
    QCOMPARE(MappingExport::writeFile(path, lines({35, 0})), QString());
    QFile file(path);
    // Opened without text mode so that the CRLF pairs are compared as stored.
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("35\r\n0\r\n"));
    QCOMPARE(MappingExport::defaultFileName(IoCardMapTextFile), QStringLiteral("itoemap.txt"));
}

void TestMappingExport::writeFailureIsReported_data()
{
    QTest::addColumn<QString>("relativePath");

    // The parent folder does not exist, and writeFile is expected to report that rather than
    // create it.
    QTest::newRow("missing folder") << QStringLiteral("missing/etoimapplus.txt");
    // This path names an existing directory, which cannot be opened for writing as a file.
    QTest::newRow("a folder") << QStringLiteral("folder");
}

void TestMappingExport::writeFailureIsReported()
{
    QFETCH(QString, relativePath);

    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    QVERIFY(!MappingExport::writeFile(dir.filePath(relativePath), lines({1})).isEmpty());
}

// A QCoreApplication is enough, as the cases create no widgets.
QTEST_GUILESS_MAIN(TestMappingExport)
#include "tst_mappingexport.moc"
