/*
 * qdformb.cpp: form design notes: the form body over an open note or for a new named form (its
 * design items read into members on open, the marked item groups written on save, its name and
 * alias, the auto-launch record brought into line), the form handle's type checks, form arrays,
 * and the checks all design handles share. Its rule: only the item groups marked changed are
 * written, so a save never rewrites what it did not touch.
 */
#include "qdform.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "qdrtcont.h"
#include "qdrtcrsr.h"
#include "pcmem.h"
#include "../core/scoped.h"
#include "pcnote.h"

QDRESULT QDWriteDesignTitle(QDNoteBody* body, const QDString& name)
{
    NOTEHANDLE note = body->GetNoteHandle();
    // Cached changes go into the note first so that the rebuilt cache loses none of them.
    if (QDRESULT status = body->Sync())
        return status;
    // The text replaces every "$TITLE" item, or none when it cannot be made.
    STATUS status = PcItemSetText(note, "$TITLE", name.GetBuf(), (WORD)name.GetBufLength());
    body->SetModified(TRUE);
    QDRESULT refreshed = body->RefreshItems();
    if (status != NOERROR)
        return QDReport(QDPlatformStatus(status));
    return refreshed;
}

QDDatabaseBody* QDRequireDatabase(QDDatabaseBody* db, const QDRESULT* status)
{
    QDAssert(db && status, "db && qderror", __FILE__, __LINE__);
    return db;
}

void QDCheckDesignBody(const QDNoteBody* body, QDCLASSID bodyclass)
{
    if (body && body->GetClassID() != bodyclass)
        QDThrow(QDERR_INCORRECT_NOTE_TYPE_SPECIFIED);
}

void QDCheckDesignHandle(const QDNote& other, QDCLASSID own, QDCLASSID bodyclass, int plainToo)
{
    QDCLASSID cls = other.GetClassID();
    if (cls != own && !(plainToo && cls == QDCLASSID_QDNOTE))
        QDThrow(QDERR_INCORRECT_NOTE_TYPE_SPECIFIED);
    QDCheckDesignBody(other.GetNoteBody(), bodyclass);
}

namespace {

constexpr WORD kFormulaType = 0x0600;
/* The longest name text of a form, aliases included, in bytes. */
constexpr DWORD kMaxNameBytes = 129;

/* A list of the entries of `from` that belongs to no note. */
QDText CopyOf(const QDText& from)
{
    QDText copy;
    for (DWORD i = 0; i < from.GetCount(); ++i)
        copy << QDString(from[i]);
    return copy;
}

bool Empty(const QDString& text) { return text.IsNull() || text.GetBufLength() == 0; }

}  // namespace

/* ---- Construction, open and close ---- */

QDFormBody::QDFormBody(QDDatabaseBody* db, NOTEHANDLE notehandle, QDRESULT* status)
    : QDNoteBody(notehandle, db, status)
{
    if (*status == 0 && (!(NoteClass & NOTE_CLASS_FORM) || NoteTypeExt != QDNOTETYPEEXT_FORM))
        *status = QDERR_INCORRECT_NOTE_TYPE_SPECIFIED;
    if (*status == 0) {
        // A constructor hands its status back; it never throws it.
        QDThrowAllErrorsScope quiet(0);
        *status = Open(0);
    }
}

QDFormBody::QDFormBody(QDDatabaseBody* db, const QDString& name, QDRESULT* status)
    : QDNoteBody(QDRequireDatabase(db, status), ((DWORD)QDNOTETYPEEXT_FORM << 16) | NOTE_CLASS_FORM, status)
{
    if (*status != 0)
        return;
    if (Empty(name)) {
        *status = QDERR_NULL_STRING;
        return;
    }
    QDThrowAllErrorsScope quiet(0);
    NewForm = TRUE;
    // SetName works on an open form only; the refusal of a name is the status of the creation,
    // so a form that could never be saved under that name is not made.
    Opened = TRUE;
    *status = SetName(name);
    Opened = FALSE;
    if (*status == 0)
        *status = Open(0);
    if (*status == 0)
        Marks |= MarkTitle;
}

QDFormBody::~QDFormBody() = default;

QDRESULT QDFormBody::Open(DWORD flags)
{
    if (Opened)
        return QDWARN_ALREADY_OPEN;
    QDRESULT status = QDNoteBody::Open(flags);
    if (status != 0 && status != QDWARN_ALREADY_OPEN)
        return QDReport(status);
    if ((status = InitFormBody()) != 0)
        return QDReport(status);
    Opened = TRUE;
    return 0;
}

QDRESULT QDFormBody::Close()
{
    if (!Opened)
        return QDNoteBody::IsOpen() ? QDNoteBody::Close() : 0;
    FieldList.clear();
    FieldListBuilt = false;
    Opened = FALSE;
    return QDNoteBody::Close();
}

void QDFormBody::Defaults()
{
    FieldListBuilt = false;
    Marks = 0;
    MergeConflicts = AllAuthors = AllReaders = PublicAccess = KeepPrivate = OverrideBackground = FALSE;
    Info = CDFORMINFO{};
    Info.Signature = SIG_CDFORMINFO;
    Info.Length = (BYTE)ODSLength(ODS_CDFORMINFO);
    Info.MappedColor = 1;
    Info.Flags = 0x0080;
    Info.BackgroundIndex = 1;
    Launch = CDFORMLAUNCH{};
    Launch.Signature = SIG_CDFORMLAUNCH;
    Launch.Length = ODSLength(ODS_CDFORMLAUNCH);
    Launch.HideWhen = 4;
    Launch.LaunchWhen = 4;
    Launch.CreateInField = QDCREATEOBJECT_BEGINNING;
    CreateFieldName = QDString("");
}

QDRESULT QDFormBody::InitFormBody()
{
    Defaults();
    if (!NewForm)
        return ReadStoredItems();
    // The note is signed at save only when it is signed already: a session without an ID file
    // could not save a new form otherwise.
    Marks |= MarkInfo;
    // Made as an item of the note, so that its body is in the item cache from the start.
    QDRichText body;
    if (QDRESULT status = CreateItem(QDString("$Body"), &body, ITEM_SIGN, QDITEMOPTION_ADD))
        return status;
    if (QDRESULT status = Flags.Save(this))
        return status;
    return CreateItem(QDString("$$ScriptName"), TYPE_TEXT, Name.GetBuf(), Name.GetBufLength(), ITEM_SIGN,
                      QDITEMOPTION_REPLACE, nullptr);
}

QDRESULT QDFormBody::ReadRecord(const char* item, WORD signature, WORD odstype, void* image, QDString* name,
                                DWORD namelength)
{
    // The stored value as the note holds it: the item's body may be a parsed rich text.
    if (QDRESULT status = Sync())
        return status;
    BLOCKID value{};
    DWORD length = 0;
    WORD datatype = 0;
    const DWORD fixed = ODSLength(odstype);
    if (PcItemInfo(NoteHandle, item, (WORD)strlen(item), nullptr, &datatype, &value, &length) != NOERROR ||
        datatype != TYPE_COMPOSITE || length < 2 + fixed)
        return QDReport(QDERR_NOT_FOUND);
    std::string bytes(length - 2, '\0');
    {
        DWORD blocksize = 0;
        QDLockedBlock base(value.pool, &blocksize);
        // The value must lie whole within its block.
        if (!base || (DWORD)value.offset + length > blocksize)
            return QDReport(QDERR_NOT_FOUND);
        memcpy(bytes.data(), base.As<const char>() + value.offset + 2, bytes.size());
    }
    const BYTE* lead = reinterpret_cast<const BYTE*>(bytes.data());
    WORD found = signature > 0xFF ? (WORD)(lead[0] | (lead[1] << 8)) : lead[0];
    if (found != signature)
        return QDReport(QDERR_NOT_FOUND);
    const void* at = bytes.data();
    PcOdsRead(&at, odstype, image, 1);
    // The name behind the record, when the record says one follows.
    if (name && namelength && bytes.size() >= fixed + namelength)
        *name = QDString(QDPlatformText(bytes.data() + fixed), namelength);
    return 0;
}

QDRESULT QDFormBody::ReadStoredItems()
{
    if (QDRESULT status = GetNameAndAlias(&Name, &Alias))
        return status;
    QDRESULT loaded = Flags.Load(this);
    if (loaded != 0 && loaded != QDWARN_NOT_FOUND)
        return loaded;
    GetFormulaItem("$HTMLBodyTag", 12, &HTMLAttributes);
    GetFormulaItem("$WEBQueryOpen", 13, &WebQueryOpen);
    GetFormulaItem("$WEBQuerySave", 13, &WebQuerySave);
    GetFormulaItem("$WindowTitle", 12, &WindowTitle);

    // Forms this library saved before it wrote "$Info" have none: they keep the record of a new
    // form, so that they open as they did.
    if (HasItem(QDString("$Info"))) {
        if (QDRESULT status = ReadRecord("$Info", SIG_CDFORMINFO, ODS_CDFORMINFO, &Info, nullptr, 0))
            return status;
        if ((Info.Flags2 & 0x0001) && Info.FieldNameLength)
            if (QDRESULT status = ReadRecord("$Info", SIG_CDFORMINFO, ODS_CDFORMINFO, &Info, &InheritFieldName,
                                             Info.FieldNameLength))
                return status;
    }
    if (HasItem(QDString("$AUTOLAUNCH"))) {
        if (QDRESULT status = ReadRecord("$AUTOLAUNCH", SIG_CDFORMLAUNCH, ODS_CDFORMLAUNCH, &Launch, nullptr, 0))
            return status;
        if ((Launch.CreateInField & QDCREATEOBJECT_NAMED_FIELD) && Launch.FieldNameLength)
            if (QDRESULT status = ReadRecord("$AUTOLAUNCH", SIG_CDFORMLAUNCH, ODS_CDFORMLAUNCH, &Launch,
                                             &CreateFieldName, Launch.FieldNameLength))
                return status;
    }
    MergeConflicts = HasItem(QDString("$ConflictAction"));
    AllAuthors = !HasItem(QDString("$FormUsers"));
    if (!AllAuthors) {
        QDText stored;
        if (QDRESULT status = GetItem(QDString("$FormUsers"), &stored))
            return status;
        Authors = CopyOf(stored);
    }
    AllReaders = !HasItem(QDString("$Readers"));
    if (!AllReaders) {
        QDText stored;
        if (QDRESULT status = GetItem(QDString("$Readers"), &stored))
            return status;
        Readers = CopyOf(stored);
    }
    PublicAccess = HasItem(QDString("$PublicAccess"));
    if (HasItem(QDString("$Class"))) {
        QDText stored;
        if (GetItem(QDString("$Class"), &stored) == 0 && stored.GetCount() > 0)
            TemplateName = QDString(stored[0]);
    }
    if (HasItem(QDString("SecretEncryptionKeys"))) {
        QDText stored;
        if (GetItem(QDString("SecretEncryptionKeys"), &stored) == 0)
            EncryptionKeys = CopyOf(stored);
    }
    KeepPrivate = HasItem(QDString("$KeepPrivate"));
    OverrideBackground = !HasItem(QDString("$NoBackgroundOverride"));
    return 0;
}

int QDFormBody::GetFormulaItem(const char* name, DWORD namelength, QDFormula* formula) const
{
    QDAssert(name && namelength && formula, "name && namelength && formula", __FILE__, __LINE__);
    QDItemBody* body = GetItemBody(name, namelength);
    if (!body || body->GetDataType() != kFormulaType)
        return FALSE;
    DWORD size = body->GetValueSize();
    if (size <= 2) {
        *formula = QDFormula();
        return TRUE;
    }
    std::string code(size - 2, '\0');
    QDThrowIfError(body->Read(2, size - 2, code.data()));
    QDFormula read;
    if (QDRESULT status = read.SetCode(code.data(), (DWORD)code.size(), 0))
        QDThrow(status);
    *formula = read;
    return TRUE;
}

/* ---- Save ---- */

BOOL QDFormBody::IsModified()
{
    if (Marks || Flags.IsModified())
        return TRUE;
    if (Opened) {
        QDRichText body;
        if (QDRESULT status = GetFormBody(&body))
            return (BOOL)status;
        if (!body.IsNull() && body.GetRichTextBody()->IsDirty())
            return TRUE;
    }
    return QDNoteBody::IsModified();
}

QDRESULT QDFormBody::WriteFormula(const char* item, const QDFormula& formula)
{
    if (formula.IsNull() || formula.GetCodeLength() == 0)
        return DeleteItem(QDString(item), 1);
    return CreateItem(QDString(item), kFormulaType, formula.GetCode(), formula.GetCodeLength(), ITEM_SIGN,
                      QDITEMOPTION_REPLACE, nullptr);
}

QDRESULT QDFormBody::WritePresence(const char* item, int present, bool rewrite)
{
    const QDString name(item);
    if (!present)
        return DeleteItem(name, 1);
    if (!rewrite && HasItem(name))
        return 0;
    return CreateItem(name, TYPE_TEXT, "1", 1, rewrite ? (WORD)(ITEM_SIGN | ITEM_SUMMARY) : (WORD)ITEM_SUMMARY,
                      QDITEMOPTION_REPLACE, nullptr);
}

QDRESULT QDFormBody::WriteList(const char* item, const QDText& list, int remove)
{
    if (remove)
        return DeleteItem(QDString(item), 1);
    QDText value = list;
    if (value.GetCount() == 0)
        value << QDString("");
    return CreateItem(QDString(item), value, ITEM_SUMMARY, QDITEMOPTION_REPLACE, nullptr);
}

QDRESULT QDFormBody::WriteRecord(const char* item, WORD odstype, const void* image, const QDString& name)
{
    const DWORD fixed = ODSLength(odstype);
    const DWORD namebytes = Empty(name) ? 0 : name.GetBufLength();
    // A record of odd length is followed by a filler byte, as in every composite value.
    std::string value(fixed + namebytes + ((fixed + namebytes) % 2), '\0');
    void* at = value.data();
    PcOdsWrite(&at, odstype, image, 1);
    if (namebytes)
        memcpy(value.data() + fixed, name.GetBuf(), namebytes);
    return CreateItem(QDString(item), TYPE_COMPOSITE, value.data(), (DWORD)value.size(), ITEM_SIGN,
                      QDITEMOPTION_REPLACE, nullptr);
}

QDRESULT QDFormBody::WriteGroups()
{
    // Each group is written when its mark is set, and its mark cleared once it is written; the
    // first failure ends the save with the later marks still set.
    auto group = [this](DWORD mark, auto write) -> QDRESULT {
        if (!(Marks & mark))
            return 0;
        if (QDRESULT status = write())
            return status;
        Marks &= ~mark;
        return 0;
    };
    QDRESULT status = group(MarkTitle, [this]() -> QDRESULT {
        if (Empty(Name))
            return QDERR_FORM_HAVE_VALID_NAME;
        QDText title;
        title << Name;
        QDText pieces;
        if (!Empty(Alias)) {
            QDRESULT parsed = Alias.Parse(QDString("|;"), &pieces, QDPARSE_TRIM);
            if (parsed != 0 && parsed != QDWARN_NOT_FOUND)
                return parsed;
        }
        QDString script = Name;
        for (DWORD i = 0; i < pieces.GetCount(); ++i) {
            QDString piece(pieces[i]);
            if (Empty(piece))
                continue;
            title << piece;
            script = piece;
        }
        if (QDRESULT made = CreateItem(QDString("$TITLE"), title, ITEM_SIGN | ITEM_SUMMARY, QDITEMOPTION_REPLACE,
                                       nullptr))
            return made;
        return CreateItem(QDString("$$ScriptName"), TYPE_TEXT, script.GetBuf(), script.GetBufLength(), ITEM_SIGN,
                          QDITEMOPTION_REPLACE, nullptr);
    });
    if (status == 0 && Flags.IsModified())
        status = Flags.Save(this);
    if (status == 0)
        status = group(MarkHTMLAttributes, [this] { return WriteFormula("$HTMLBodyTag", HTMLAttributes); });
    if (status == 0)
        status = group(MarkWebQueryOpen, [this] { return WriteFormula("$WEBQueryOpen", WebQueryOpen); });
    if (status == 0)
        status = group(MarkWebQuerySave, [this] { return WriteFormula("$WEBQuerySave", WebQuerySave); });
    if (status == 0)
        status = group(MarkWindowTitle, [this] { return WriteFormula("$WindowTitle", WindowTitle); });
    if (status == 0)
        status = group(MarkLaunch, [this]() -> QDRESULT {
            if (Launch.ObjectType == QDAUTOLAUNCH_NONE)
                return DeleteItem(QDString("$AUTOLAUNCH"), 1);
            (void)ValidateAutoLaunch();  // it corrects the record; the length test below refuses what stays wrong
            if ((uint64_t)ODSLength(ODS_CDFORMLAUNCH) + (Empty(CreateFieldName) ? 0 : CreateFieldName.GetBufLength()) >
                0xFFFF)
                return QDERR_OUT_OF_RANGE;
            Launch.FieldNameLength = (WORD)(Empty(CreateFieldName) ? 0 : CreateFieldName.GetBufLength());
            Launch.Length = (WORD)(ODSLength(ODS_CDFORMLAUNCH) + Launch.FieldNameLength);
            return WriteRecord("$AUTOLAUNCH", ODS_CDFORMLAUNCH, &Launch, CreateFieldName);
        });
    if (status == 0)
        status = group(MarkMerge, [this] { return WritePresence("$ConflictAction", MergeConflicts, false); });
    if (status == 0)
        status = group(MarkTemplate, [this]() -> QDRESULT {
            if (Empty(TemplateName) || (Flags.OtherFlags & 0x0010))
                return DeleteItem(QDString("$Class"), 1);
            QDText value;
            value << TemplateName;
            return CreateItem(QDString("$Class"), value, ITEM_SUMMARY, QDITEMOPTION_REPLACE, nullptr);
        });
    if (status == 0)
        status = group(MarkAuthors, [this] { return WriteList("$FormUsers", Authors, AllAuthors); });
    if (status == 0)
        status = group(MarkReaders, [this] { return WriteList("$Readers", Readers, AllReaders); });
    if (status == 0)
        status = group(MarkPublicAccess, [this] { return WritePresence("$PublicAccess", PublicAccess, false); });
    if (status == 0)
        status = group(MarkKeys, [this] {
            return WriteList("SecretEncryptionKeys", EncryptionKeys, EncryptionKeys.GetCount() == 0);
        });
    if (status == 0)
        status = group(MarkPrivate, [this] { return WritePresence("$KeepPrivate", KeepPrivate, true); });
    if (status == 0)
        status = group(MarkBackground,
                       [this] { return WritePresence("$NoBackgroundOverride", !OverrideBackground, false); });
    if (status == 0)
        status = group(MarkInfo, [this]() -> QDRESULT {
            const DWORD namebytes = Empty(InheritFieldName) ? 0 : InheritFieldName.GetBufLength();
            // The length byte counts the record with the name: a longer name cannot be stored.
            if ((uint64_t)ODSLength(ODS_CDFORMINFO) + namebytes > 0xFF)
                return QDERR_OUT_OF_RANGE;
            Info.FieldNameLength = (WORD)namebytes;
            Info.Length = (BYTE)(ODSLength(ODS_CDFORMINFO) + namebytes);
            return WriteRecord("$Info", ODS_CDFORMINFO, &Info, InheritFieldName);
        });
    return status;
}

QDRESULT QDFormBody::Save(WORD flags)
{
    QDRESULT status = 0;
    {
        QDThrowAllErrorsScope quiet(0);
        status = SyncFormFields();
        if (status == 0)
            status = WriteGroups();
    }
    if (status != 0)
        return QDReport(status);
    if ((status = QDNoteBody::Save(flags)) != 0)
        return QDReport(status);
    NewForm = FALSE;
    return 0;
}

/* ---- Name, alias and auto-launch ---- */

QDRESULT QDFormBody::OpenCheck() const
{
    return Opened ? 0 : QDERR_FORM_NOT_OPEN;
}

void QDFormBody::ThrowIfNotOpen() const
{
    if (!Opened)
        QDThrow(QDERR_FORM_NOT_OPEN);
}

QDRESULT QDFormBody::SetName(const QDString& name)
{
    if (!Opened)
        return QDReport(QDERR_FORM_NOT_OPEN);
    if (Empty(name))
        return QDReport(QDERR_NULL_STRING);
    if (name.GetByteLength() > kMaxNameBytes)
        return QDReport(QDERR_FORM_NAME_INCLUDING_ALIAS);
    QDText entries;
    QDRESULT parsed = name.Parse(QDString("|"), &entries, QDPARSE_TRIM);
    if (parsed != 0 && parsed != QDWARN_NOT_FOUND)
        return QDReport(parsed);
    if (entries.GetCount() == 0 || Empty(QDString(entries[0])))
        return QDReport(QDERR_INVALID_PARAMETER);
    const QDString first(entries[0]);
    QDDatabaseBody* db = GetDatabaseBody();
    if (db && db->IsOpen() && db->FormExists(first))
        return QDReport(QDERR_FORM_SPECIFIED_NAME_ALREADY);
    Name = first;
    if (entries.GetCount() > 1) {
        QDString alias;
        for (DWORD i = 1; i < entries.GetCount(); ++i) {
            if (i > 1)
                alias << QDString(";");
            alias << QDString(entries[i]);
        }
        Alias = alias;
    }
    Marks |= MarkTitle;
    return 0;
}

QDRESULT QDFormBody::SetAlias(const QDString& alias)
{
    if (!Opened)
        return QDReport(QDERR_FORM_NOT_OPEN);
    if (Empty(alias)) {
        Alias = QDString("");
    } else {
        if (alias.GetByteLength() + (Empty(Name) ? 0 : Name.GetByteLength()) >= kMaxNameBytes + 1)
            return QDReport(QDERR_FORM_NAME_INCLUDING_ALIAS);
        Alias = alias;
    }
    Marks |= MarkTitle;
    return 0;
}

QDRESULT QDFormBody::ValidateAutoLaunch()
{
    switch (Launch.ObjectType) {
    case QDAUTOLAUNCH_NONE:
        return 0;
    case QDAUTOLAUNCH_FIRST_ATTACHMENT:
    case QDAUTOLAUNCH_FIRST_LINK: {
        const WORD signature = Launch.Signature;
        const WORD length = Launch.Length;
        const DWORD type = Launch.ObjectType;
        const DWORD reserved1 = Launch.Reserved1, reserved2 = Launch.Reserved2;
        Launch = CDFORMLAUNCH{};
        Launch.Signature = signature;
        Launch.Length = length;
        Launch.ObjectType = type;
        Launch.Reserved1 = reserved1;
        Launch.Reserved2 = reserved2;
        Launch.HideWhen = 0x04;
        Launch.LaunchWhen = 0x04;
        Launch.CreateInField = QDCREATEOBJECT_BEGINNING;
        Info.Flags |= 0x0400;
        Marks |= MarkInfo;
        return 0;
    }
    case QDAUTOLAUNCH_OLE_OBJECT: {
        if (Launch.OleFlags & 0x0001) {
            Launch.LaunchWhen &= ~0x04u;
            Launch.HideWhen = 0;
        }
        struct Pair {
            DWORD launch, hide, hideOther;
            WORD copy, shown;
        };
        static const Pair pairs[] = {{0x01, 0x01, 0x08, 0x0100, 0x0800},
                                     {0x02, 0x02, 0x10, 0x0200, 0x1000},
                                     {0x04, 0x04, 0x20, 0x0400, 0x2000}};
        for (const Pair& p : pairs) {
            if (!(Launch.LaunchWhen & p.launch)) {
                Launch.HideWhen &= ~(p.hide | p.hideOther);
                Info.Flags &= (WORD)~(p.copy | p.shown);
                continue;
            }
            Info.Flags |= p.copy;
            if (Launch.HideWhen & p.hide) {
                Info.Flags &= (WORD)~p.shown;
            } else {
                Info.Flags |= p.shown;
                Launch.HideWhen &= ~p.hideOther;
            }
        }
        if ((Launch.HideWhen & 0x3F) == 0x3F)
            Launch.OleFlags &= ~0x0002u;
        Marks |= MarkInfo;
        return 0;
    }
    default:
        Launch.ObjectType = QDAUTOLAUNCH_NONE;
        return 0;
    }
}

QDRESULT QDFormBody::GetFormBody(QDRichText* richText)
{
    if (!Opened)
        return QDReport(QDERR_FORM_NOT_OPEN);
    if (!richText)
        return QDReport(QDERR_NULL_POINTER);
    const QDString body("$Body");
    if (HasItem(body))
        return GetItem(body, richText);
    return CreateItem(body, richText, 0, QDITEMOPTION_ADD);
}

/* ---- The form handle ---- */

QDForm::QDForm(const QDForm& other) : QDNote(other) {}

QDForm::QDForm(const QDNote& other) : QDNote(other)
{
    ValidateNoteType(other);
}

QDForm::QDForm(QDDatabaseBody* db, DWORD noteid) : QDNote(db, noteid)
{
    if (db)
        ValidateNoteType(GetNoteType());
}

QDForm& QDForm::operator=(const QDForm& other)
{
    QDNote::operator=(other);
    return *this;
}

QDForm& QDForm::operator=(const QDNote& other)
{
    QDNote::operator=(other);
    return *this;
}

QDForm& QDForm::operator=(QDFormBody* newBody)
{
    QDNote::operator=(static_cast<QDNoteBody*>(newBody));
    return *this;
}

void QDForm::ValidateNoteType(DWORD notetype) const
{
    if ((notetype & 0x10004u) != 0x10004u)
        QDThrow(QDERR_INCORRECT_NOTE_TYPE_SPECIFIED);
}

void QDForm::ValidateNoteType(const QDNoteBody* note) const
{
    QDCheckDesignBody(note, QDCLASSID_QDFORMBODY);
}

void QDForm::ValidateNoteType(const QDNote& other) const
{
    QDCheckDesignHandle(other, QDCLASSID_QDFORM, QDCLASSID_QDFORMBODY);
}

QDForm QDFormArray::operator[](DWORD index) const
{
    QDForm form;
    GetNote(index, &form);
    return form;
}
