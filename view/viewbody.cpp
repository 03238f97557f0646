/*
 * viewbody.cpp: view and folder design notes: the design body over an open note with its design
 * kind, the folder-to-view change and the close that deletes a marked folder as a folder; the
 * handle with its type checks and the view arrays.
 */
#include "qdview.h"

#include <string>

#include "qdform.h"
#include "pcdesign.h"
#include "pcnote.h"

namespace {

bool IsViewType(DWORD notetype)
{
    return (notetype & NOTE_CLASS_VIEW) && ((notetype >> 16) & 0xFF) == QDNOTETYPEEXT_VIEWFOLDER;
}

}  // namespace

QDViewFolderBody::QDViewFolderBody(QDDatabaseBody* db, NOTEHANDLE notehandle, QDRESULT* status, QDVFTYPE type,
                                   DWORD flags)
    : QDNoteBody(notehandle, db, status), VFType(type)
{
    if (*status == 0 && !IsViewType(((DWORD)NoteTypeExt << 16) | NoteClass))
        *status = QDERR_INCORRECT_NOTE_TYPE_SPECIFIED;
    if (*status == 0 && type == QDVFTYPE_UNKNOWN && !(flags & QDVFBODY_NO_DESIGN_READ))
        *status = ReadDesign();
}

QDViewFolderBody::~QDViewFolderBody()
{
    try {
        QDViewFolderBody::Close();
    } catch (...) {
    }
}

QDRESULT QDViewFolderBody::ReadFlags(std::string* flags)
{
    flags->clear();
    QDString name("$Flags");
    if (!HasItem(name))
        return 0;
    // The flags are the first entry, whether the item is a text or a text list.
    QDText value;
    if (QDRESULT status = GetItem(name, &value))
        return status;
    if (value.GetCount()) {
        QDString first = value[0];
        if (first.GetBuf())
            flags->assign(first.GetBuf(), first.GetBufLength());
    }
    return 0;
}

QDRESULT QDViewFolderBody::ReadDesign()
{
    std::string flags;
    if (QDRESULT status = ReadFlags(&flags))
        return status;
    VFType = flags.find('F') != std::string::npos ? QDVFTYPE_FOLDER : QDVFTYPE_VIEW;
    return 0;
}

QDRESULT QDViewFolderBody::Close()
{
    if (!NoteHandle || !DeleteOnClose || VFType != QDVFTYPE_FOLDER)
        return QDNoteBody::Close();
    // The folder goes with the platform's folder deletion, which also takes its subfolders.
    DeleteOnClose = FALSE;
    QDRESULT result = QDNoteBody::Close();
    DBHANDLE db = DbHandleOrZero();
    if (db && NoteID) {
        STATUS deleted = PcFolderDelete(db, 0, NoteID, 0);
        if (deleted != NOERROR && result == 0)
            result = QDReport(QDPlatformStatus(deleted));
    }
    return result;
}

QDRESULT QDViewFolderBody::ChangeFolderToView()
{
    if (!NoteHandle)
        return QDReport(QDERR_NOTE_NOT_OPEN);
    std::string flags;
    QDRESULT status = ReadFlags(&flags);
    if (status != 0)
        return status;
    std::erase_if(flags, [](char c) { return c == 'F' || c == '3'; });
    QDString name("$Flags");
    if ((status = DeleteItem(name, TRUE)) != 0)
        return status;
    if (!flags.empty() &&
        (status = CreateItem(name, TYPE_TEXT, flags.data(), (DWORD)flags.size(), ITEM_SUMMARY, QDITEMOPTION_ADD,
                             nullptr)) != 0)
        return status;
    if ((status = DeleteItem(QDString("$Name"), TRUE)) != 0)
        return status;
    Modified = TRUE;
    VFType = QDVFTYPE_VIEW;
    return 0;
}

QDRESULT QDViewFolderBody::SetName(const QDString& name)
{
    if (!NoteHandle)
        return QDReport(QDERR_NOTE_NOT_OPEN);
    if (name.IsNull() || name.GetBufLength() == 0)
        return QDReport(QDERR_NULL_STRING);
    return QDWriteDesignTitle(this, name);
}

/* ---- The view handle ---- */

QDViewFolder& QDViewFolder::operator=(const QDViewFolder& other)
{
    QDNote::operator=(other);
    return *this;
}

QDViewFolder& QDViewFolder::operator=(const QDNote& other)
{
    QDNote::operator=(other);
    return *this;
}

QDViewFolder& QDViewFolder::operator=(QDViewFolderBody* newBody)
{
    QDNote::operator=(static_cast<QDNoteBody*>(newBody));
    return *this;
}

QDRESULT QDViewFolder::Open(DWORD flags)
{
    // Without a collection layer every open is of the design alone.
    return QDNote::Open(flags & ~QDVFOPENFLAGS_DESIGN_ONLY);
}

void QDViewFolder::ValidateNoteType(DWORD notetype) const
{
    if (!IsViewType(notetype))
        QDThrow(QDERR_INCORRECT_NOTE_TYPE_SPECIFIED);
}

void QDViewFolder::ValidateNoteType(const QDNoteBody* note) const
{
    QDCheckDesignBody(note, QDCLASSID_QDVIEWFOLDERBODY);
}

void QDViewFolder::ValidateNoteType(const QDNote& other) const
{
    if (DWORD type = QDCheckDesignHandle(other, QDCLASSID_QDVIEWFOLDER, QDCLASSID_QDVIEWFOLDERBODY))
        ValidateNoteType(type);
}

QDViewFolderBody* QDViewFolder::GetViewFolderBody() const
{
    QDNoteBody* note = ForwardBody();
    if (note->GetClassID() != QDCLASSID_QDVIEWFOLDERBODY)
        QDThrow(QDERR_INCORRECT_NOTE_TYPE_SPECIFIED);
    return static_cast<QDViewFolderBody*>(note);
}

QDVFTYPE QDViewFolder::DesignKind()
{
    if (!body())
        QDThrowIfError(Open(QDVFOPENFLAGS_DESIGN_ONLY));
    return GetViewFolderBody()->GetVFType();
}

BOOL QDViewFolder::IsView()
{
    return DesignKind() == QDVFTYPE_VIEW;
}

BOOL QDViewFolder::IsFolder()
{
    return DesignKind() == QDVFTYPE_FOLDER;
}

QDRESULT QDViewFolder::SetName(const QDString& name)
{
    QDNoteBody* note = nullptr;
    if (QDRESULT status = ForwardStatus(&note))
        return status;
    if (note->GetClassID() != QDCLASSID_QDVIEWFOLDERBODY)
        return QDReport(QDERR_INCORRECT_NOTE_TYPE_SPECIFIED);
    return static_cast<QDViewFolderBody*>(note)->SetName(name);
}

QDViewFolder QDViewFolderArray::operator[](DWORD index) const
{
    QDViewFolder view;
    GetNote(index, &view);
    return view;
}
