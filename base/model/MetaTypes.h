#pragma once

// Names under which the site tree's value types travel through queued connections
// and QVariant. Signal signatures written as strings name them exactly so.
namespace MetaTypes {
// Registers "Node", "Node*" and "CommandSend" (with the Velkor namespace's
// meta-object, so a QVariant of a command knows its key text). Safe to call any
// number of times, from every component that needs the names.
void registerSiteTreeTypes();
} // namespace MetaTypes
