/*
 * mail.h: what the mail router does for the note area (internal to the engine), which registers it
 * with that area as the library loads (registrations.cpp). The router's work stays router.cpp's; its rule: a save into "mail.box" is delivered only once it has committed.
 */
#ifndef IPELLUM_MAIL_H
#define IPELLUM_MAIL_H

#include "pctypes.h"

namespace ipellum {

/* True when the database is a "mail.box" and delivery on deposit is not switched off (the setting
 * "MailRouter" of 0 or "off" leaves deposits for a router run). */
bool MailboxRoutesOnDeposit(DBHANDLE db);
/* Delivers a message just saved into "mail.box"; one that cannot be delivered now waits there. */
void DeliverDeposit(DBHANDLE mailbox, NOTEID id);

}  // namespace ipellum

#endif
