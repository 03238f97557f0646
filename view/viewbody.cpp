/*
 * viewbody.cpp: view and folder design bodies over their notes: construction by the note
 * factories, opening (the design is loaded), saving (the design is written, a renamed folder is
 * renamed through the platform), closing and freeing; and the handle with its forwarders.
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

constexpr DWORD kOpenFlagsAccepted = 0x30007u;

}  // namespace

/* ---- Lifecycle ---- */

QDViewFolderBody::QDViewFolderBody(QDDatabaseBody* db, NOTEHANDLE notehandle, QDRESULT* status, QDVFTYPE type,
                                   DWORD flags)
    : QDNoteBody(notehandle, db, status), CalendarFormat{}, TableFormat{}, TableFormat2{}
{
    Init(type);
    if (*status == 0 && !IsViewType(((DWORD)NoteTypeExt << 16) | NoteClass))
        *status = QDERR_INCORRECT_NOTE_TYPE_SPECIFIED;
    if (*status == 0) {
        DesignState |= QDVFSTATE_TYPE_CHECKED;
        if (flags & QDVFOPENFLAGS_NO_OPEN)
            return;
        if (NoteID == 0) {
            DesignState |= QDVFSTATE_NEW;
            flags = QDVFOPENFLAGS_DESIGN_ONLY;
        }
        // The factories report the status themselves; nothing is thrown from here.
        try {
            *status = Open(flags);
        } catch (QDRESULT thrown) {
            *status = thrown;
        }
    }
    if (*status != 0)
        SetClosedErrorCode(*status);
}

QDViewFolderBody::~QDViewFolderBody()
{
    try {
        QDViewFolderBody::Close();
    } catch (...) {
    }
}

void QDViewFolderBody::Init(QDVFTYPE type)
{
    Columns.SetOwner(this);
    DesignState = 0;
    OpenFlags = 0;
    FirstResponseColumn = QDVF_NO_COLUMN;
    SetClosedErrorCode(QDERR_VIEW_FOLDER_OPEN_ORDER);
    QDAssert(type == QDVFTYPE_VIEW || type == QDVFTYPE_FOLDER || type == QDVFTYPE_UNKNOWN,
             "type == QDVFTYPE_VIEW || type == QDVFTYPE_FOLDER || type == QDVFTYPE_UNKNOWN", "viewbody", __LINE__);
    Type = type;
}

QDRESULT QDViewFolderBody::Open(DWORD flags)
{
    if ((flags & ~kOpenFlagsAccepted) || ((flags & QDVFOPENFLAGS_DESIGN_ONLY) && flags != QDVFOPENFLAGS_DESIGN_ONLY))
        return QDReport(QDERR_INVALID_PARAMETER);
    if (DesignState & QDVFSTATE_OPEN) {
        // A design opened alone takes its collection later: the collection layer is not here yet,
        // so the open flags are all there is to change.
        if (OpenFlags == QDVFOPENFLAGS_DESIGN_ONLY && flags != QDVFOPENFLAGS_DESIGN_ONLY) {
            OpenFlags = flags;
            return 0;
        }
        return QDWARN_ALREADY_OPEN;
    }
    if (NoteID == 0)
        DesignState |= QDVFSTATE_NEW;
    OpenFlags = flags;
    bool opened = false;
    if (!NoteHandle) {
        QDRESULT status;
        try {
            status = QDNoteBody::Open(0);
        } catch (QDRESULT thrown) {
            status = thrown;
        }
        if (QDIsError(status))
            return QDReport(status);
        opened = true;
    }
    DesignState &= ~QDVFSTATE_TYPE_CHECKED;
    if (QDRESULT status = InitDesign()) {
        if (opened)
            QDNoteBody::Close();
        SetClosedErrorCode(status);
        return QDReport(status);
    }
    DesignState |= QDVFSTATE_OPEN | QDVFSTATE_TYPE_CHECKED;
    return 0;
}

void QDViewFolderBody::Free()
{
    Columns.DeleteAll();
    Name = QDString();
    Alias = QDString();
    Comment = QDString();
    TemplateName = QDString();
    Readers.Assign(nullptr, nullptr);
    Authors.Assign(nullptr, nullptr);
    SelectionFormula = QDFormula();
    FormFormula = QDFormula();
    DesignFlags = QDDesignFlags();
    FirstResponseColumn = QDVF_NO_COLUMN;
    DesignState = 0;
}

QDRESULT QDViewFolderBody::ReopenNote(int force)
{
    if (!force && (!NoteHandle || IsModified()))
        return 0;
    DWORD flags = GetOpenFlags();
    BOOL keep = DeleteOnClose;
    DeleteOnClose = FALSE;
    QDNoteBody::Close();
    QDRESULT status;
    try {
        status = QDNoteBody::Open(flags);
    } catch (QDRESULT thrown) {
        status = thrown;
    }
    if (QDIsError(status))
        return QDReport(status);
    DeleteOnClose = keep;
    return 0;
}

QDRESULT QDViewFolderBody::Save(WORD flags)
{
    if (QDRESULT status = CheckOpen())
        return QDReport(status);
    if (QDRESULT status = SaveDesign())
        return QDReport(status);
    if (QDRESULT status = QDNoteBody::Save(flags))
        return QDReport(status);
    if ((DesignState & QDVFSTATE_NAME_CHANGED) && GetType() == QDVFTYPE_FOLDER) {
        // The platform takes the folder's last name part, in platform text with its own length.
        std::string name(Name.GetBuf(), Name.GetBufLength());
        size_t slash = name.rfind('\\');
        if (slash != std::string::npos)
            name.erase(0, slash + 1);
        STATUS renamed = PcFolderRename(GetDatabaseBody()->GetDbHandle(), 0, NoteID, name.data(), (WORD)name.size(), 0);
        QDRESULT status = 0;
        if (renamed == NOERROR)
            status = ReopenNote(1);
        // Whether or not the platform renamed it, the folder keeps its real title, never the
        // temporary one written before the rename.
        QDRESULT written = 0;
        {
            QDThrowAllErrorsScope throwing;
            try {
                DesignState &= ~QDVFSTATE_NAME_CHANGED;
                SaveTitle(TRUE);
                QDThrowIfError(QDNoteBody::Save(flags));
            } catch (QDRESULT thrown) {
                written = thrown;
            }
        }
        if (renamed != NOERROR)
            return QDReport(QDPlatformStatus(renamed));
        if (status)
            return QDReport(status);
        if (written)
            return QDReport(written);
    }
    DesignState &= ~(QDVFSTATE_NAME_CHANGED | QDVFSTATE_NEW);
    return 0;
}

QDRESULT QDViewFolderBody::Close()
{
    QDVFTYPE type = Type;
    if (DesignState & QDVFSTATE_OPEN) {
        try {
            type = GetType();
        } catch (QDRESULT) {
        }
        Free();
    }
    if (!NoteHandle || !DeleteOnClose || type != QDVFTYPE_FOLDER)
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

BOOL QDViewFolderBody::IsModified()
{
    if ((DesignState & QDVFSTATE_OPEN) && ((DesignState & QDVFSTATE_CHANGED) || DesignFlags.IsModified()))
        return TRUE;
    return QDNoteBody::IsModified();
}

/* ---- The view handle ---- */

QDViewFolder::QDViewFolder(QDDatabaseBody* db, DWORD noteid) : QDNote(db, noteid)
{
    if (db && !IsNull())
        ValidateNoteType(GetNoteType());
}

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
    if (QDNoteBody* note = body())
        return note->Open(flags);
    // The note is opened with no open flags; the body it gets opens its design.
    return QDNote::Open(0);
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

QDRESULT QDViewFolder::ViewStatus() const
{
    if (IsNull())
        return QDERR_NO_BODY;
    if (!body())
        return QDERR_VIEW_FOLDER_OPEN_ORDER;
    return body()->GetClassID() == QDCLASSID_QDVIEWFOLDERBODY ? 0 : QDERR_INCORRECT_NOTE_TYPE_SPECIFIED;
}

QDViewFolderBody* QDViewFolder::GetViewFolderBody() const
{
    return ForwardValue([](QDViewFolderBody* view) { return view; });
}

QDRESULT QDViewFolder::CreateViewFolderBody()
{
    if (body())
        return 0;
    if (IsNull())
        return QDReport(QDERR_NO_BODY);
    QDDatabaseBody* db = Database.GetDatabaseBody();
    if (!db || !db->IsOpen())
        return QDReport(QDERR_DATABASE_NOT_OPEN);
    if (QDRESULT check = CheckNoteType())
        return QDReport(check);
    NOTEHANDLE note = 0;
    if (STATUS status = PcNoteOpen(db->GetDbHandle(), NoteID, 0, &note))
        return QDReport(QDPlatformStatus(status));
    QDRESULT made = 0;
    auto* view = new QDViewFolderBody(db, note, &made, QDVFTYPE_UNKNOWN, QDVFOPENFLAGS_NO_OPEN);
    if (made) {
        delete view;
        return QDReport(made);
    }
    QDHandle<QDNoteBody>::operator=(view);
    if (IDTable)
        if (QDRESULT status = IDTable->AddNoteBody(view))
            return status;
    // The body stays unopened, and so does its note until the design is opened.
    view->QDNoteBody::Close();
    return 0;
}

QDVFTYPE QDViewFolder::GetType()
{
    QDThrowIfError(CreateViewFolderBody());
    return GetViewFolderBody()->GetType();
}

BOOL QDViewFolder::IsView()
{
    return GetType() == QDVFTYPE_VIEW;
}

BOOL QDViewFolder::IsFolder()
{
    return GetType() == QDVFTYPE_FOLDER;
}

QDRESULT QDViewFolder::SetName(const QDString& name)
{
    if (QDRESULT status = CreateViewFolderBody())
        return QDIsError(status) ? QDReport(status) : status;
    return ForwardView([&](QDViewFolderBody* view) { return view->SetName(name); });
}

int QDViewFolder::IsPrivate() const
{
    return ForwardValue([](QDViewFolderBody* view) { return view->GetSharingOption() == QDVFSHARINGOPTION_PRIVATE; });
}

/* The forwarders: a value getter or flag setter throws why there is no design body to ask, a
 * status operation reports it. */
#define QDVF_VALUE(Type, Name) \
    Type QDViewFolder::Name() const { return ForwardValue([](QDViewFolderBody* v) { return v->Name(); }); }
#define QDVF_STATUS(Name, Arg) \
    QDRESULT QDViewFolder::Name(Arg value) { return ForwardView([&](QDViewFolderBody* v) { return v->Name(value); }); }
#define QDVF_FLAG(Name)                                                                   \
    int QDViewFolder::Get##Name() const                                                   \
    {                                                                                     \
        return ForwardValue([](QDViewFolderBody* v) { return v->Get##Name(); });          \
    }                                                                                     \
    void QDViewFolder::Set##Name(int on)                                                  \
    {                                                                                     \
        ForwardValue([on](QDViewFolderBody* v) { v->Set##Name(on); });                    \
    }

QDVF_VALUE(QDString, GetName)
QDVF_VALUE(QDString, GetAlias)
QDVF_VALUE(DWORD, GetColumnCount)
QDVF_VALUE(int, IsCategorized)
QDVF_VALUE(int, IsCalendar)
QDVF_VALUE(BYTE, GetVersion)
QDVF_VALUE(QDVFSTYLE, GetStyle)
QDVF_STATUS(SetStyle, QDVFSTYLE)
QDVF_VALUE(QDVFSHARINGOPTION, GetSharingOption)
QDVF_VALUE(QDText, GetReaders)
QDVF_STATUS(SetReaders, const QDText&)
QDVF_VALUE(QDText, GetAuthors)
QDVF_STATUS(SetAuthors, const QDText&)
QDVF_VALUE(QDString, GetComment)
QDVF_STATUS(SetComment, const QDString&)
QDVF_STATUS(SetAlias, const QDString&)
QDVF_VALUE(QDString, GetInheritsFromTemplateName)
QDVF_STATUS(SetInheritsFromTemplateName, const QDString&)
QDVF_STATUS(SetSelectionFormula, const QDFormula&)
QDVF_STATUS(SetFormFormula, const QDFormula&)
QDVF_VALUE(QDVFUNREADMARKDISPLAY, GetUnreadMarkDisplay)
QDVF_STATUS(SetUnreadMarkDisplay, QDVFUNREADMARKDISPLAY)
QDVF_VALUE(QDFontStyle, GetUnreadFontStyle)
QDVF_STATUS(SetUnreadFontStyle, const QDFontStyle&)
QDVF_VALUE(QDFontStyle, GetTotalsFontStyle)
QDVF_STATUS(SetTotalsFontStyle, const QDFontStyle&)
QDVF_VALUE(QDFontStyle, GetBorderFontStyle)
QDVF_STATUS(SetBorderFontStyle, const QDFontStyle&)
QDVF_VALUE(WORD, GetBackgroundColor)
QDVF_STATUS(SetBackgroundColor, WORD)
QDVF_VALUE(WORD, GetAlternateRowColor)
QDVF_STATUS(SetAlternateRowColor, WORD)
QDVF_VALUE(QDVFROWSPACING, GetRowSpacing)
QDVF_STATUS(SetRowSpacing, QDVFROWSPACING)
QDVF_VALUE(QDVFREFRESHOPTION, GetRefreshOption)
QDVF_STATUS(SetRefreshOption, QDVFREFRESHOPTION)
QDVF_VALUE(QDVFOPENPOSITION, GetOpenPosition)
QDVF_STATUS(SetOpenPosition, QDVFOPENPOSITION)
QDVF_VALUE(DWORD, GetLinesPerRow)
QDVF_STATUS(SetLinesPerRow, DWORD)
QDVF_VALUE(DWORD, GetLinesPerHeading)
QDVF_STATUS(SetLinesPerHeading, DWORD)
QDVF_VALUE(QDVFHEADINGDISPLAY, GetHeadingDisplay)
QDVF_STATUS(SetHeadingDisplay, QDVFHEADINGDISPLAY)
QDVF_FLAG(UseAlternateRowColor)
QDVF_FLAG(TreatContentsAsHTML)
QDVF_FLAG(ShrinkRows)
QDVF_FLAG(ShowSelectionMargin)
QDVF_FLAG(ShowResponseHierarchy)
QDVF_FLAG(ShowReplicationConflicts)
QDVF_FLAG(ShowInViewMenu)
QDVF_FLAG(IsDefaultViewFolder)
QDVF_FLAG(IsDefaultDesign)
QDVF_FLAG(HideFromR4Clients)
QDVF_FLAG(HideFromClients)
QDVF_FLAG(HideFromBrowsers)
QDVF_FLAG(GenerateUniqueKeys)
QDVF_FLAG(ExtendLastColumn)
QDVF_FLAG(CollapseOnOpen)
QDVF_FLAG(AllowPublicAccessUsers)
QDVF_FLAG(AllowDesignRefreshToModify)
QDVF_FLAG(AllowAllReaders)
QDVF_FLAG(AllowAllAuthors)
QDVF_FLAG(ShowCalendarConflicts)
QDVF_VALUE(DWORD, GetTimeSlotStartHour)
QDVF_STATUS(SetTimeSlotStartHour, DWORD)
QDVF_VALUE(DWORD, GetTimeSlotEndHour)
QDVF_STATUS(SetTimeSlotEndHour, DWORD)
QDVF_VALUE(QDVFTIMESLOTDURATION, GetTimeSlotDuration)
QDVF_STATUS(SetTimeSlotDuration, QDVFTIMESLOTDURATION)
QDVF_VALUE(QDVFTIMESLOTDISPLAY, GetTimeSlotDisplay)
QDVF_STATUS(SetTimeSlotDisplay, QDVFTIMESLOTDISPLAY)
QDVF_VALUE(WORD, GetTodayColor)
QDVF_STATUS(SetTodayColor, WORD)
QDVF_VALUE(WORD, GetDaySeparatorColor)
QDVF_STATUS(SetDaySeparatorColor, WORD)
QDVF_VALUE(WORD, GetBusyRowColor)
QDVF_STATUS(SetBusyRowColor, WORD)
QDVF_VALUE(QDFontStyle, GetDateFontStyle)
QDVF_STATUS(SetDateFontStyle, const QDFontStyle&)
QDVF_VALUE(QDFontStyle, GetTimeSlotFontStyle)
QDVF_STATUS(SetTimeSlotFontStyle, const QDFontStyle&)
QDVF_VALUE(QDFontStyle, GetCalendarHeaderFontStyle)
QDVF_STATUS(SetCalendarHeaderFontStyle, const QDFontStyle&)

QDRESULT QDViewFolder::GetSelectionFormula(QDFormula* formula) const
{
    return ForwardView([&](QDViewFolderBody* v) { return v->GetSelectionFormula(formula); });
}

QDRESULT QDViewFolder::GetFormFormula(QDFormula* formula) const
{
    return ForwardView([&](QDViewFolderBody* v) { return v->GetFormFormula(formula); });
}

QDString QDViewFolder::GetColumnTitle(DWORD index) const
{
    return ForwardValue([&](QDViewFolderBody* v) { return v->GetColumnTitle(index); });
}

QDRESULT QDViewFolder::GetColumn(DWORD index, QDVFColumn* column) const
{
    return ForwardView([&](QDViewFolderBody* v) { return v->GetColumn(index, column); });
}

QDRESULT QDViewFolder::GetColumn(const QDString& title, QDVFColumn* column) const
{
    return ForwardView([&](QDViewFolderBody* v) { return v->GetColumn(title, column); });
}

QDRESULT QDViewFolder::InsertColumns(DWORD index, DWORD count)
{
    return ForwardView([&](QDViewFolderBody* v) { return v->InsertColumns(index, count); });
}

QDRESULT QDViewFolder::InsertColumn(DWORD index, const QDVFColumn& source, QDVFColumn* column)
{
    return ForwardView([&](QDViewFolderBody* v) { return v->InsertColumn(index, source, column); });
}

QDRESULT QDViewFolder::InsertColumn(DWORD index, QDVFColumn* column)
{
    return ForwardView([&](QDViewFolderBody* v) { return v->InsertColumn(index, column); });
}

/* The appends insert behind the columns as they are when the design body answers. */
QDRESULT QDViewFolder::AppendColumns(DWORD count)
{
    return ForwardView([&](QDViewFolderBody* v) { return v->InsertColumns(v->GetColumns().GetCount(), count); });
}

QDRESULT QDViewFolder::AppendColumn(const QDVFColumn& source, QDVFColumn* column)
{
    return ForwardView(
        [&](QDViewFolderBody* v) { return v->InsertColumn(v->GetColumns().GetCount(), source, column); });
}

QDRESULT QDViewFolder::AppendColumn(QDVFColumn* column)
{
    return ForwardView([&](QDViewFolderBody* v) { return v->InsertColumn(v->GetColumns().GetCount(), column); });
}

QDRESULT QDViewFolder::DeleteColumns(DWORD index, DWORD count)
{
    return ForwardView([&](QDViewFolderBody* v) { return v->DeleteColumns(index, count); });
}

QDRESULT QDViewFolder::DeleteColumn(QDVFColumn* column)
{
    return ForwardView([&](QDViewFolderBody* v) { return v->DeleteColumn(column); });
}

QDRESULT QDViewFolder::DeleteColumn(DWORD index)
{
    return ForwardView([&](QDViewFolderBody* v) { return v->DeleteColumns(index, 1); });
}

QDViewFolder QDViewFolderArray::operator[](DWORD index) const
{
    QDViewFolder view;
    GetNote(index, &view);
    return view;
}
