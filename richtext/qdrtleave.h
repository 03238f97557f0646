/*
 * qdrtleave.h: marks the copies made for rich text that leaves its note. Such a copy loses its
 * OLE objects and attachments once it is made, so the objects need not find the note items a
 * copy into another note would take along.
 */
#ifndef QDRTLEAVE_H
#define QDRTLEAVE_H

namespace qdrtleave {

inline int& Depth()
{
    thread_local int depth = 0;
    return depth;
}

}  // namespace qdrtleave

/* While one lives on this thread, copies are made for rich text that leaves its note. */
class QDRTLeavingNoteScope {
public:
    QDRTLeavingNoteScope() { ++qdrtleave::Depth(); }
    ~QDRTLeavingNoteScope() { --qdrtleave::Depth(); }
    QDRTLeavingNoteScope(const QDRTLeavingNoteScope&) = delete;
    QDRTLeavingNoteScope& operator=(const QDRTLeavingNoteScope&) = delete;
    static bool Active() { return qdrtleave::Depth() > 0; }
};

#endif
