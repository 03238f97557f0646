/*
 * qdformprp.cpp: the design properties of an open form. Each maps to a bit of the "$Info" or
 * "$AUTOLAUNCH" record, a "$Flags" character, the presence of an item, an item of its own or the
 * note's class. Nothing here writes the note: a setter changes the body and marks the item group
 * that Save writes.
 */
#include "qdform.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

#include "qdaction.h"
#include "qdrtcrsr.h"
#include "qdrtgrph.h"
#include "pccolor.h"
#include "pcmem.h"
#include "pcnote.h"

namespace {

/* Where a truth value lives. */
enum class Store { InfoFlags, InfoFlags2, OleFlags, OtherFlags, FormFlags, Member };

struct TruthRow {
    QDFormTruth which;
    Store store;
    DWORD bit;       // the bit; for Store::Member unused
    bool inverted;   // TRUE clears the bit
    bool checkOpen;  // the setter refuses an unopened form
};

/* The table of the truth-value properties; member-kept ones are handled by their own code. */
const TruthRow kTruths[] = {
    {QDFormTruth::InheritFormulaValues, Store::InfoFlags, 0x0001, false, false},
    {QDFormTruth::ShowMailSendOnClose, Store::InfoFlags, 0x0002, false, false},
    {QDFormTruth::RefreshFieldsAutomatically, Store::InfoFlags, 0x0010, false, false},
    {QDFormTruth::StoreFormInDocument, Store::InfoFlags, 0x0020, false, false},
    {QDFormTruth::HideBackgroundGraphicIn16ColorMode, Store::InfoFlags, 0x2000, false, true},
    {QDFormTruth::EditOnOpen, Store::InfoFlags2, 0x0008, false, false},
    {QDFormTruth::CreateVersionsAutomatically, Store::InfoFlags2, 0x0040, true, false},
    {QDFormTruth::IsAnonymousForm, Store::InfoFlags2, 0x0100, false, false},
    {QDFormTruth::DisableFieldExchange, Store::InfoFlags2, 0x0800, false, false},
    {QDFormTruth::LaunchOLEObjectInPlace, Store::OleFlags, 0x0001, false, true},
    {QDFormTruth::PresentDocumentAsDialog, Store::OleFlags, 0x0002, false, true},
    {QDFormTruth::HideFromR4Clients, Store::OtherFlags, 0x0800, false, true},
    {QDFormTruth::HideFromClients, Store::OtherFlags, 0x0100, false, true},
    {QDFormTruth::HideFromBrowsers, Store::OtherFlags, 0x0200, false, true},
    {QDFormTruth::AllowDesignRefreshToModify, Store::OtherFlags, 0x0010, true, true},
    {QDFormTruth::IncludeInSearchBuilder, Store::FormFlags, 0x0004, true, false},
    {QDFormTruth::MergeReplicationConflicts, Store::Member, 0, false, false},
    {QDFormTruth::AllowAllAuthors, Store::Member, 0, false, false},
    {QDFormTruth::AllowAllReaders, Store::Member, 0, false, false},
    {QDFormTruth::AllowPublicAccessUsers, Store::Member, 0, false, false},
    {QDFormTruth::DisablePrintingAndCopying, Store::Member, 0, false, false},
    {QDFormTruth::UserCanOverrideBackground, Store::Member, 0, false, true},
};

const TruthRow& Row(QDFormTruth which) { return kTruths[(int)which]; }

bool Empty(const QDString& text) { return text.IsNull() || text.GetBufLength() == 0; }

}  // namespace

/* ---- Truth values ---- */

int QDFormBody::GetTruth(QDFormTruth which) const
{
    ThrowIfNotOpen();
    const TruthRow& row = Row(which);
    DWORD bits = 0;
    switch (row.store) {
    case Store::InfoFlags: bits = Info.Flags; break;
    case Store::InfoFlags2: bits = Info.Flags2; break;
    case Store::OleFlags: bits = Launch.OleFlags; break;
    case Store::OtherFlags: bits = Flags.OtherFlags; break;
    case Store::FormFlags: bits = Flags.FormFlags; break;
    case Store::Member:
        switch (which) {
        case QDFormTruth::MergeReplicationConflicts: return MergeConflicts ? 1 : 0;
        case QDFormTruth::AllowAllAuthors: return AllAuthors ? 1 : 0;
        case QDFormTruth::AllowAllReaders: return AllReaders ? 1 : 0;
        case QDFormTruth::AllowPublicAccessUsers: return PublicAccess ? 1 : 0;
        case QDFormTruth::DisablePrintingAndCopying: return KeepPrivate ? 1 : 0;
        default: return OverrideBackground ? 1 : 0;
        }
    }
    const bool set = (bits & row.bit) != 0;
    return set != row.inverted ? 1 : 0;
}

void QDFormBody::SetTruth(QDFormTruth which, int on)
{
    const TruthRow& row = Row(which);
    if (row.checkOpen)
        ThrowIfNotOpen();
    const bool setBit = (on != 0) != row.inverted;
    auto apply = [&](auto* word) {
        using Word = std::remove_reference_t<decltype(*word)>;
        *word = setBit ? (Word)(*word | row.bit) : (Word)(*word & ~row.bit);
    };
    switch (row.store) {
    case Store::InfoFlags:
        apply(&Info.Flags);
        Marks |= MarkInfo;
        return;
    case Store::InfoFlags2:
        apply(&Info.Flags2);
        Marks |= MarkInfo;
        return;
    case Store::OleFlags:
        apply(&Launch.OleFlags);
        // In place and as a dialog exclude each other.
        if (on)
            Launch.OleFlags &= ~(row.bit ^ 0x0003u);
        Marks |= MarkLaunch;
        return;
    case Store::OtherFlags:
        Flags.SetOtherFlag((WORD)row.bit, setBit);
        return;
    case Store::FormFlags:
        Flags.SetFormFlag((WORD)row.bit, setBit);
        return;
    case Store::Member:
        break;
    }
    const BOOL value = on ? TRUE : FALSE;
    switch (which) {
    case QDFormTruth::MergeReplicationConflicts: MergeConflicts = value; Marks |= MarkMerge; break;
    case QDFormTruth::AllowAllAuthors: AllAuthors = value; Marks |= MarkAuthors; break;
    case QDFormTruth::AllowAllReaders: AllReaders = value; Marks |= MarkReaders; break;
    case QDFormTruth::AllowPublicAccessUsers: PublicAccess = value; Marks |= MarkPublicAccess; break;
    case QDFormTruth::DisablePrintingAndCopying: KeepPrivate = value; Marks |= MarkPrivate; break;
    default: OverrideBackground = value; Marks |= MarkBackground; break;
    }
}

int QDFormBody::GetIsDefaultForm() const
{
    ThrowIfNotOpen();
    return GetNoteType() == 0x18004u;
}

QDRESULT QDFormBody::SetIsDefaultForm(int on)
{
    if (!Opened)
        return QDReport(QDERR_FORM_NOT_OPEN);
    SetNoteType(on ? 0x18004u : 0x10004u);
    return 0;
}

int QDFormBody::GetTreatContentsAsHTML() const
{
    ThrowIfNotOpen();
    const QDString item("$WebFlags");
    if (!HasItem(item))
        return FALSE;
    QDText flags;
    // GetItem may fill the note's item cache; the item itself is only read.
    QDThrowIfError(const_cast<QDFormBody*>(this)->GetItem(item, &flags));
    if (flags.GetCount() == 0)
        return FALSE;
    const QDString first(flags[0]);
    return first.GetBufLength() && memchr(first.GetBuf(), 'H', first.GetBufLength()) != nullptr;
}

void QDFormBody::SetTreatContentsAsHTML(int on)
{
    ThrowIfNotOpen();
    QDThrowAllErrorsScope quiet(0);
    const QDString item("$WebFlags");
    auto write = [&](const QDString& entry) {
        QDText value;
        value << entry;
        QDThrowIfError(CreateItem(item, value, ITEM_SIGN | ITEM_SUMMARY, QDITEMOPTION_REPLACE, nullptr));
    };
    if (!HasItem(item)) {
        if (on)
            write(QDString("H"));
        return;
    }
    QDText flags;
    QDThrowIfError(GetItem(item, &flags));
    if (flags.GetCount() == 0) {
        flags = QDText();
        if (on)
            write(QDString("H"));
        else
            QDThrowIfError(DeleteItem(item, 1));
        return;
    }
    const QDString first(flags[0]);
    flags = QDText();
    std::string kept;
    for (DWORD i = 0; i < first.GetBufLength(); ++i) {
        const char c = first.GetBuf()[i];
        if (c == 'H') {
            if (on)
                return;
            continue;
        }
        kept += c;
    }
    if (on)
        kept += 'H';
    write(QDString(QDPlatformText(kept.data()), (DWORD)kept.size()));
}

/* ---- Values of the records ---- */

QDRESULT QDFormBody::SetLaunchValue(DWORD* field, DWORD value, bool valid)
{
    if (!Opened)
        return QDReport(QDERR_FORM_NOT_OPEN);
    if (!valid)
        return QDReport(QDERR_INVALID_PARAMETER);
    *field = value;
    Marks |= MarkLaunch;
    return 0;
}

QDRESULT QDFormBody::SetInfoValue(WORD* word, WORD clear, WORD set, bool valid)
{
    if (!Opened)
        return QDReport(QDERR_FORM_NOT_OPEN);
    if (!valid)
        return QDReport(QDERR_INVALID_PARAMETER);
    *word = (WORD)((*word & ~clear) | set);
    Marks |= MarkInfo;
    return 0;
}

WORD QDFormBody::GetBackgroundColor() const
{
    ThrowIfNotOpen();
    return Info.BackgroundIndex;
}

QDRESULT QDFormBody::SetBackgroundColor(WORD index)
{
    if (QDRESULT status = SetInfoValue(&Info.BackgroundIndex, 0xFFFF, index, index < 240))
        return status;
    Info.MappedColor = PcColorIndexMap(index);
    return 0;
}

DWORD QDFormBody::GetHideDocumentWhenFlags() const
{
    ThrowIfNotOpen();
    return Launch.HideWhen;
}

QDRESULT QDFormBody::SetHideDocumentWhenFlags(DWORD flags)
{
    return SetLaunchValue(&Launch.HideWhen, flags, flags < 64);
}

DWORD QDFormBody::GetLaunchObjectWhenFlags() const
{
    ThrowIfNotOpen();
    return Launch.LaunchWhen;
}

QDRESULT QDFormBody::SetLaunchObjectWhenFlags(DWORD flags)
{
    return SetLaunchValue(&Launch.LaunchWhen, flags, flags < 8);
}

QDAUTOLAUNCHOBJECTTYPE QDFormBody::GetAutoLaunchObjectType() const
{
    ThrowIfNotOpen();
    return (QDAUTOLAUNCHOBJECTTYPE)Launch.ObjectType;
}

QDRESULT QDFormBody::SetAutoLaunchObjectType(QDAUTOLAUNCHOBJECTTYPE type)
{
    return SetLaunchValue(&Launch.ObjectType, type, type == 0 || type == 2 || type == 4 || type == 8);
}

QDCREATEOBJECTINFIELDOPTION QDFormBody::GetCreateObjectInFieldOption() const
{
    ThrowIfNotOpen();
    return (QDCREATEOBJECTINFIELDOPTION)Launch.CreateInField;
}

QDRESULT QDFormBody::SetCreateObjectInFieldOption(QDCREATEOBJECTINFIELDOPTION option)
{
    return SetLaunchValue(&Launch.CreateInField, option, option == 1 || option == 2 || option == 4);
}

QDString QDFormBody::GetCreateObjectInFieldName() const
{
    ThrowIfNotOpen();
    return CreateFieldName;
}

QDRESULT QDFormBody::SetCreateObjectInFieldName(const QDString& name)
{
    if (!Opened)
        return QDReport(QDERR_FORM_NOT_OPEN);
    if (Empty(name))
        return QDReport(QDERR_NULL_STRING);
    // The auto-launch record's 16-bit length counts the name; one that does not fit is refused
    // here rather than wrapping the length at save.
    if ((uint64_t)ODSLength(ODS_CDFORMLAUNCH) + name.GetBufLength() > 0xFFFF)
        return QDReport(QDERR_OUT_OF_RANGE);
    CreateFieldName = name;
    Marks |= MarkLaunch;
    return 0;
}

QDString QDFormBody::GetInheritDocumentFieldName() const
{
    ThrowIfNotOpen();
    return InheritFieldName;
}

QDRESULT QDFormBody::SetInheritDocumentFieldName(const QDString& name)
{
    if (!Opened)
        return QDReport(QDERR_FORM_NOT_OPEN);
    if (Empty(name))
        return QDReport(QDERR_NULL_STRING);
    // The "$Info" record's length is one byte and counts the name: a longer one is refused here,
    // before a save would stop on it with some items written.
    if ((uint64_t)ODSLength(ODS_CDFORMINFO) + name.GetBufLength() > 0xFF)
        return QDReport(QDERR_OUT_OF_RANGE);
    InheritFieldName = name;
    Marks |= MarkInfo;
    return 0;
}

QDINHERITDOCOPTION QDFormBody::GetInheritDocumentOption() const
{
    ThrowIfNotOpen();
    const WORD w = Info.Flags2;
    if (!(w & 0x0001))
        return QDINHERITDOC_NONE;
    if (!(w & 0x0002))
        return QDINHERITDOC_LINK;
    return (w & 0x0004) ? QDINHERITDOC_COLLAPSED : QDINHERITDOC_RICHTEXT;
}

QDRESULT QDFormBody::SetInheritDocumentOption(QDINHERITDOCOPTION option)
{
    static const WORD clear[] = {0x0001, 0x0007, 0x0007, 0x0007};
    static const WORD set[] = {0, 0x0003, 0x0007, 0x0005};
    const bool valid = option <= 3;
    return SetInfoValue(&Info.Flags2, valid ? clear[option] : 0, valid ? set[option] : 0, valid);
}

QDCONTEXTPANEOPTION QDFormBody::GetContextPaneOption() const
{
    ThrowIfNotOpen();
    const WORD w = Info.Flags2;
    if (!(w & 0x0010))
        return QDCONTEXTPANE_NONE;
    return (w & 0x0020) ? QDCONTEXTPANE_PARENT : QDCONTEXTPANE_DOCLINK;
}

QDRESULT QDFormBody::SetContextPaneOption(QDCONTEXTPANEOPTION option)
{
    static const WORD clear[] = {0x0010, 0x0030, 0x0030};
    static const WORD set[] = {0, 0x0010, 0x0030};
    const bool valid = option <= 2;
    return SetInfoValue(&Info.Flags2, valid ? clear[option] : 0, valid ? set[option] : 0, valid);
}

QDVERSIONINGOPTION QDFormBody::GetVersioningOption() const
{
    ThrowIfNotOpen();
    if (Info.Flags & 0x4000)
        return QDVERSIONING_NEW_AS_RESPONSES;
    if (Info.Flags & 0x8000)
        return QDVERSIONING_PRIOR_AS_RESPONSES;
    if (Info.Flags2 & 0x0080)
        return QDVERSIONING_NEW_AS_SIBLINGS;
    return QDVERSIONING_NONE;
}

QDRESULT QDFormBody::SetVersioningOption(QDVERSIONINGOPTION option)
{
    if (!Opened)
        return QDReport(QDERR_FORM_NOT_OPEN);
    if (option != 0 && option != 0x4000 && option != 0x8000 && option != 0x80)
        return QDReport(QDERR_INVALID_PARAMETER);
    Info.Flags &= (WORD)~0xC000u;
    Info.Flags2 &= (WORD)~0x0080u;
    if (option == 0x80)
        Info.Flags2 |= 0x0080;
    else
        Info.Flags |= (WORD)option;
    Marks |= MarkInfo;
    return 0;
}

QDFORMTYPE QDFormBody::GetFormType() const
{
    ThrowIfNotOpen();
    if (Info.Flags & 0x0008)
        return QDFORMTYPE_RESPONSE;
    return (Info.Flags & 0x0004) ? QDFORMTYPE_RESPONSE_TO_RESPONSE : QDFORMTYPE_DOCUMENT;
}

QDRESULT QDFormBody::SetFormType(const QDFORMTYPE type)
{
    static const WORD set[] = {0, 0x0008, 0x0004};
    const bool valid = type <= 2;
    return SetInfoValue(&Info.Flags, 0x000C, valid ? set[type] : 0, valid);
}

QDINCLUDEINMENUOPTION QDFormBody::GetIncludeInMenuOption() const
{
    ThrowIfNotOpen();
    if (Flags.FormFlags & 0x0002)
        return QDINCLUDEINMENU_CASCADE;
    return (Flags.FormFlags & 0x0008) ? QDINCLUDEINMENU_CREATE_MENU : QDINCLUDEINMENU_NONE;
}

QDRESULT QDFormBody::SetIncludeInMenuOption(QDINCLUDEINMENUOPTION option)
{
    if (!Opened)
        return QDReport(QDERR_FORM_NOT_OPEN);
    if (option > 2)
        return QDReport(QDERR_INVALID_PARAMETER);
    Flags.SetFormFlag(0x0002, option == QDINCLUDEINMENU_CASCADE);
    Flags.SetFormFlag(0x0008, option == QDINCLUDEINMENU_CREATE_MENU);
    return 0;
}

/* ---- Names, lists and formulas ---- */

QDString QDFormBody::GetInheritsFromTemplateName() const
{
    ThrowIfNotOpen();
    return TemplateName;
}

QDRESULT QDFormBody::SetInheritsFromTemplateName(const QDString& name)
{
    if (!Opened)
        return QDReport(QDERR_FORM_NOT_OPEN);
    TemplateName = name;
    Marks |= MarkTemplate;
    return 0;
}

QDText QDFormBody::GetReaders() const
{
    ThrowIfNotOpen();
    return Readers;
}

QDRESULT QDFormBody::SetReaders(const QDText& readers)
{
    if (!Opened)
        return QDReport(QDERR_FORM_NOT_OPEN);
    QDText copy;
    for (DWORD i = 0; i < readers.GetCount(); ++i)
        copy << QDString(readers[i]);
    Readers = copy;
    Marks |= MarkReaders;
    return 0;
}

QDText QDFormBody::GetAuthors() const
{
    ThrowIfNotOpen();
    return Authors;
}

QDRESULT QDFormBody::SetAuthors(const QDText& authors)
{
    if (!Opened)
        return QDReport(QDERR_FORM_NOT_OPEN);
    QDText copy;
    for (DWORD i = 0; i < authors.GetCount(); ++i)
        copy << QDString(authors[i]);
    Authors = copy;
    Marks |= MarkAuthors;
    return 0;
}

QDText QDFormBody::GetDefaultEncryptionKeys() const
{
    ThrowIfNotOpen();
    return EncryptionKeys;
}

void QDFormBody::SetDefaultEncryptionKeys(const QDText& keys)
{
    EncryptionKeys = keys;
    Marks |= MarkKeys;
}

QDRESULT QDFormBody::GetFormula(const QDFormula& held, QDFormula* out) const
{
    if (!Opened)
        return QDReport(QDERR_FORM_NOT_OPEN);
    if (!out)
        return QDReport(QDERR_NULL_POINTER);
    *out = held;
    return held.IsNull() || held.GetCodeLength() == 0 ? QDWARN_NOT_FOUND : 0;
}

QDRESULT QDFormBody::SetFormula(QDFormula* held, const QDFormula& formula, DWORD mark)
{
    if (!Opened)
        return QDReport(QDERR_FORM_NOT_OPEN);
    *held = formula;
    Marks |= mark;
    return 0;
}

QDRESULT QDFormBody::GetHTMLAttributesFormula(QDFormula* formula) { return GetFormula(HTMLAttributes, formula); }
QDRESULT QDFormBody::SetHTMLAttributesFormula(const QDFormula& formula)
{
    return SetFormula(&HTMLAttributes, formula, MarkHTMLAttributes);
}
QDRESULT QDFormBody::GetWebQueryOpenFormula(QDFormula* formula) { return GetFormula(WebQueryOpen, formula); }
QDRESULT QDFormBody::SetWebQueryOpenFormula(const QDFormula& formula)
{
    return SetFormula(&WebQueryOpen, formula, MarkWebQueryOpen);
}
QDRESULT QDFormBody::GetWebQuerySaveFormula(QDFormula* formula) { return GetFormula(WebQuerySave, formula); }
QDRESULT QDFormBody::SetWebQuerySaveFormula(const QDFormula& formula)
{
    return SetFormula(&WebQuerySave, formula, MarkWebQuerySave);
}
QDRESULT QDFormBody::GetWindowTitleFormula(QDFormula* formula) { return GetFormula(WindowTitle, formula); }
QDRESULT QDFormBody::SetWindowTitleFormula(const QDFormula& formula)
{
    return SetFormula(&WindowTitle, formula, MarkWindowTitle);
}

/* ---- Items of their own: the action bar and the background graphic ---- */

QDRESULT QDFormBody::SetActions(const QDActions& actions)
{
    if (!Opened)
        return QDReport(QDERR_FORM_NOT_OPEN);
    return actions.Save(this);
}

QDRESULT QDFormBody::GetActions(QDActions* actions)
{
    if (!Opened)
        return QDReport(QDERR_FORM_NOT_OPEN);
    if (!actions)
        return QDReport(QDERR_NULL_POINTER);
    return actions->Load(this);
}

QDRESULT QDFormBody::SetBackgroundGraphic(const QDGraphic& graphic)
{
    if (!Opened)
        return QDReport(QDERR_FORM_NOT_OPEN);
    if (graphic.IsNull())
        return QDReport(QDERR_INVALID_PARAMETER);
    QDRichText picture;
    if (QDRESULT status = picture.Append(graphic, nullptr))
        return status;
    return CreateItem(QDString("$Background"), picture, ITEM_SIGN, QDITEMOPTION_REPLACE, nullptr);
}

QDRESULT QDFormBody::GetBackgroundGraphic(QDGraphic* graphic)
{
    if (!Opened)
        return QDReport(QDERR_FORM_NOT_OPEN);
    if (!graphic)
        return QDReport(QDERR_NULL_POINTER);
    const QDString item("$Background");
    if (!HasItem(item))
        return QDWARN_NOT_FOUND;
    QDRichText picture;
    if (QDRESULT status = GetItem(item, &picture))
        return status;
    QDRTCursor cursor;
    if (QDRESULT status = picture.GetCursor(&cursor))
        return status;
    QDRTObject found;
    if (QDRESULT status = cursor.GotoFirst(QDRTTYPE_GRAPHIC, &found))
        return status;
    return graphic->Copy(found);
}

QDRESULT QDFormBody::RemoveBackgroundGraphic()
{
    if (!Opened)
        return QDReport(QDERR_FORM_NOT_OPEN);
    const QDString item("$Background");
    if (!HasItem(item))
        return QDWARN_NOT_FOUND;
    return DeleteItem(item, 1);
}
