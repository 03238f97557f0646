/*
 * registrations.cpp: the mail router's part in a save: the notes area asks it whether a save into a
 * file is delivered, and has it deliver. Registered as the library loads.
 */
#include "mail.h"
#include "notehooks.h"

namespace ipellum {

namespace {

[[maybe_unused]] const bool depositsRouted = (RouteDepositsWith({MailboxRoutesOnDeposit, DeliverDeposit}), true);

}  // namespace

}  // namespace ipellum
