#pragma once

// The installation the benchmarks measure: energizer-controller sites of 32
// energizers and 31 I/O cards, each device an element under its site node with a
// twin state row. Header-only, as every bench/*.cpp is a program of its own.

#include "base/comms/ControlUnitAbstract.h"
#include "base/model/Node.h"

#include <QString>
#include <QUuid>

namespace BenchSites {

constexpr int siteCount = 100;
constexpr int energizersPerSite = 32;
constexpr int devicesPerSite = 63;

inline QString siteName(int number) { return QStringLiteral("Site%1").arg(number); }
inline QString siteAddress(int number) { return QStringLiteral("127.0.0.%1").arg(number); }

// Adds the site's devices under `site` and their state rows under `state`, twinned;
// `finishRow(row, element, address)` fills in what each benchmark needs of a row.
template <typename FinishRow>
void addDevices(Node *site, Node *state, FinishRow finishRow)
{
    for (int address = 1; address <= devicesPerSite; ++address) {
        const bool energizer = address <= energizersPerSite;
        const QString caption = energizer ? QStringLiteral("Energ%1").arg(address)
                                          : QStringLiteral("IOCard%1").arg(address);
        auto *element = new Node(caption, site);
        element->type = energizer ? NodeType::Energizer : NodeType::IOCard;
        auto *row = new Node(caption, state);
        row->type = NodeType::DeviceState;
        row->twin = element;
        element->twin = row;
        finishRow(*row, *element, address);
    }
}

// A registered site as the registry sees it: its site node, its state node and a
// uuid; no link, no per-second work, no commands.
class SiteUnit : public ControlUnitAbstract
{
public:
    SiteUnit(Node *site, Node *state)
        : ControlUnitAbstract(nullptr, nullptr)
        , m_site(site)
        , m_state(state)
        , m_uuid(QUuid::createUuid())
    {
    }
    Node *stateNode() override { return m_state; }
    Node *siteNode() override { return m_site; }
    QUuid siteUuid() override { return m_uuid; }
    void saveXml(QDomDocument &, QDomNode &) override {}
    void afterTimer() override {}
    CommandOutcome command(Node *, Velkor::CommandSend, QVariant) override { return CommandOutcome::NotTaken; }

private:
    Node *m_site;
    Node *m_state;
    QUuid m_uuid;
};

} // namespace BenchSites
