/*
 * vfcache.cpp: the entry cache each navigator asks before it reads through the platform. It
 * knows how many entries one read-ahead may take; it serves nothing yet, so every request is
 * answered with 0xD0000116 and the navigator reads for itself.
 */
#include "qdview.h"

#include "pcenv.h"

void QDVFCache::Init(QDVFNavigatorBody* navigator)
{
    Navigator = navigator;
    // Unset, zero or negative: no limit of its own.
    LONG setting = PcEnvGetInt("$QDOBJKIT_MAX_CACHE_ENTRIES");
    MaxEntries = setting > 0 ? (DWORD)setting : 0;
}

QDRESULT QDVFCache::GetEntry(const QDVFPosition*, QDVFEntry*, int)
{
    return QDWARN_CANNOT_USE_VIEW_FOLDER;
}

QDRESULT QDVFCache::GetEntry(DWORD, DWORD, QDVFPosition*, QDVFEntry*)
{
    return QDWARN_CANNOT_USE_VIEW_FOLDER;
}

QDRESULT QDVFCache::Goto(QDNAVIGATION, QDVFPosition*, QDVFEntry*)
{
    return QDWARN_CANNOT_USE_VIEW_FOLDER;
}
