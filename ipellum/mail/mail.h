/*
 * mail.h: what the note area asks of the mail router (internal to the engine). The router's work
 * stays router.cpp's; its rule: a save into "mail.box" is delivered only once it has committed.
 */
#ifndef IPELLUM_MAIL_H
#define IPELLUM_MAIL_H

#include "pctypes.h"

namespace ipellum {

/* True when the database is a "mail.box" and delivery on deposit is not switched off (the setting
 * "MailRouter" of 0 or "off" leaves deposits for a router run). */
bool RoutesOnDeposit(DBHANDLE db);
/* Delivers a message just saved into "mail.box"; one that cannot be delivered now waits there. */
void RouteDeposit(DBHANDLE mailbox, NOTEID id);

}  // namespace ipellum

#endif
