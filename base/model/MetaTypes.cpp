/*
 * Registers Node, its pointer type and Velkor::CommandSend with Qt's meta-type system by name.
 */
#include "base/model/MetaTypes.h"

#include "base/model/Node.h"
#include "base/vocabulary/Velkor.h"

namespace MetaTypes {

void registerSiteTreeTypes()
{
    qRegisterMetaType<Node>("Node");
    qRegisterMetaType<Node *>("Node*");
    qRegisterMetaType<Velkor::CommandSend>("CommandSend");
}

} // namespace MetaTypes
