/*
 * sesscalendar.cpp: the session's calendar: a calendar bound to the user's mail database or to a
 * named database, opened, and told whose calendar it is. It reads no entry; its rule: a calendar
 * whose database did not open is not handed out.
 */
#include "qdcal.h"
#include "qdsession.h"

QDRESULT QDPellumSession::GetCalendar(QDCalendar* calendar, const QDString& server, const QDString& path,
                                      const QDString& owner)
{
    if (!IsInitialized())
        return QDReport(QDERR_NOT_INITIALIZED);
    if (!calendar)
        return QDReport(QDERR_NULL_POINTER);
    QDString name = owner.IsNull() ? GetUserNameText() : owner;
    QDRESULT status = path.IsNull() ? GetMailDatabase(calendar) : GetDatabase(path, calendar, server);
    if (status)
        return QDReport(status);
    // A calendar whose database did not open finds nothing and creates nothing: say so now.
    if (QDRESULT opened = calendar->Open())
        return QDReport(opened);
    return QDReport(calendar->SetOwnerName(name));
}
