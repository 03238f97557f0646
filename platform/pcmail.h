/*
 * pcmail.h: the mail router. A document saved into a database named "mail.box" is a deposited
 * message: it is delivered after its save commits to every name of its "Recipients", each found in
 * the address books, and then leaves "mail.box". Delivery happens exactly once per message and mail
 * database, also when a delivery is cut short and run again.
 */
#ifndef PLATFORM_PCMAIL_H
#define PLATFORM_PCMAIL_H

#include "pctypes.h"

PC_EXTERN_C_BEGIN

#define MAIL_ROUTER_FILE "mail.box"

#define ERR_MAIL_NOT_ROUTER 0x07F0      /* The database is not a mail router database */
#define ERR_MAIL_NULL_ARGUMENT 0x07F1   /* Null pointer passed to a mail function */
#define ERR_MAIL_NAME_NOT_FOUND 0x07F2  /* No person or group of that name is in the address books */
#define ERR_MAIL_NO_MAIL_FILE 0x07F3    /* The person's address-book entry names no mail database */
#define ERR_MAIL_BAD_TARGET 0x07F4      /* The mail database named lies outside its server or is a mail router database */
#define ERR_MAIL_GROUP_TOO_DEEP 0x07F6  /* The group holds groups nested too deeply to be expanded */

/* Delivers every message waiting in the "mail.box" of a server (null or empty: the local data
 * directory); the number of messages handled (delivered or reported back) in *retcount (may be
 * null). A server without "mail.box" has nothing waiting. */
PC_NODISCARD PCAPI STATUS PcMailRouterRun(const char* server, DWORD* retcount);

/* PcMailRouterRun, and in *retsetaside (may be null) the number of messages that could not be
 * routed and stay set aside in "mail.box": unreadable (damaged) ones, and those whose failure
 * report could not go back to a sender, whether this run or an earlier one set them aside. */
PC_NODISCARD PCAPI STATUS PcMailRouterRunCounts(const char* server, DWORD* retcount, DWORD* retsetaside);

/* Delivers one deposited message of an open "mail.box" and takes it out of there. */
PC_NODISCARD PCAPI STATUS PcMailRouteNote(DBHANDLE mailbox, NOTEID noteid);

/* The mail database of a person of the address books, as mail server (canonical; empty for the
 * local data directory) and path on that server. Either output may be null; each holds MAXPATH. */
PC_NODISCARD PCAPI STATUS PcMailLookupName(const char* server, const char* name, char* retmailserver, char* retmailfile);

/*
 * Free time. The calendar entries of a mail database are its documents with a "StartDateTime" and
 * an "EndDateTime" that are appointments (form "Appointment") or arrived meeting invitations
 * ("NOTICETYPE" "I"); an entry penciled in ("$BusyPriority" "2") blocks nothing. PcFreeTimeSearch
 * finds each person of the names list (a text list without a data-type prefix) in the address
 * books as the router does, and returns in *retfree a new block: a WORD not used, a WORD count,
 * then that many TIMEDATE_PAIRs, in time order, of the stretches within the interval, at least
 * duration minutes long, in which none of them is busy. The leading arguments are reserved (0).
 */
#define ERR_MAIL_BAD_INTERVAL 0x07F5 /* The free-time interval or duration is not valid */

PC_NODISCARD PCAPI STATUS PcFreeTimeSearch(const void* reserved1, const void* reserved2, DWORD reserved3, DWORD reserved4,
                              const TIMEDATE_PAIR* interval, WORD duration, const void* names, MEMHANDLE* retfree);

PC_EXTERN_C_END

#endif
