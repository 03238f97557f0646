/*
 * notehooks.h: what the notes area asks of the areas above it. Those areas register their
 * functions here as the library loads (each from its registrations.cpp), so that a save seals and
 * routes without the notes area using them.
 */
#ifndef IPELLUM_NOTEHOOKS_H
#define IPELLUM_NOTEHOOKS_H

#include <string>

#include "pctypes.h"

namespace ipellum {

struct Item;
struct Note;

/* Seals an opened sealed item for the store (SealForStore of note.h): the identity area's. */
using ItemSealer = STATUS (*)(const Note& note, const Item& item, const unsigned char* value, std::string& sealed,
                              bool& replace);
void SealItemsWith(ItemSealer sealer);

/* Delivers the documents saved into a mail box: the mail router's. */
struct DepositRouter {
    bool (*routes)(DBHANDLE db) = nullptr;             // whether saves into the file are delivered
    void (*route)(DBHANDLE mailbox, NOTEID id) = nullptr;  // delivers one just committed
};
void RouteDepositsWith(const DepositRouter& router);

/* What a save asks: false, and nothing routed, until a router is registered. */
bool RoutesOnDeposit(DBHANDLE db);
void RouteDeposit(DBHANDLE mailbox, NOTEID id);

}  // namespace ipellum

#endif
