#include "model/MetaTypes.h"

#include "model/Node.h"
#include "model/Velkor.h"

namespace MetaTypes {

void registerSiteTreeTypes()
{
    qRegisterMetaType<Node>("Node");
    qRegisterMetaType<Node *>("Node*");
    qRegisterMetaType<Velkor::CommandSend>("CommandSend");
}

} // namespace MetaTypes
