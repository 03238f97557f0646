/*
 * notehooks.cpp: the functions upper areas register with the notes area. They are registered while
 * the library loads, before any call can reach them, so they are read without a lock.
 */
#include "notehooks.h"

#include "item.h"
#include "note.h"
#include "noteobjects.h"
#include "pcident.h"

namespace ipellum {

namespace {

ItemSealer itemSealer = nullptr;
DepositRouter depositRouter;

}  // namespace

void SealItemsWith(ItemSealer sealer) { itemSealer = sealer; }

STATUS SealForStore(const Note& note, const Item& item, const unsigned char* value, std::string& sealed, bool& replace)
{
    // Most saves seal nothing: they ask no further.
    replace = false;
    if (note.sealKey.empty() || !(item.flags & ITEM_SEAL))
        return NOERROR;
    return itemSealer ? itemSealer(note, item, value, sealed, replace) : ERR_ID_CRYPTO;
}

void RouteDepositsWith(const DepositRouter& router) { depositRouter = router; }

bool RoutesOnDeposit(DBHANDLE db) { return depositRouter.routes && depositRouter.routes(db); }

void RouteDeposit(DBHANDLE mailbox, NOTEID id)
{
    if (depositRouter.route)
        depositRouter.route(mailbox, id);
}

}  // namespace ipellum
