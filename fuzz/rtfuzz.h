/*
 * rtfuzz.h: what the rich-text parser targets share: a note whose field holds the given values,
 * the parse of those values into a tree, and the check that a tree that parsed writes back the
 * same records in the same order and length.
 */
#ifndef FUZZ_RTFUZZ_H
#define FUZZ_RTFUZZ_H

#include <functional>
#include <string>
#include <vector>

#include "fuzzsupport.h"
#include "qdform.h"
#include "qdrtactn.h"
#include "qdrtapplt.h"
#include "qdrtattach.h"
#include "qdrtcont.h"
#include "qdrtext.h"
#include "qdrtgrph.h"
#include "qdrtole.h"
#include "qdrtparse.h"
#include "qdrtsbf.h"
#include "qdtable.h"

namespace qdfuzz {

/* How often the accepting handler was asked during the current parse. */
inline int& DamageAccepted()
{
    static int count = 0;
    return count;
}
inline QDRESULT AcceptDamage(const QDRTPARSERERRORDATA&)
{
    ++DamageAccepted();
    return 0;
}

/* One stored record: its signature, its length and its bytes (without the filler byte). */
struct StoredRecord {
    WORD signature;
    DWORD length;
    std::string bytes;
};

/* The records of a stream, walked the way the parser checks it. Colour records are left out: a
 * text run writes one exactly when its font carries a text effect, so a stored run whose own
 * font id has the effect bits gains one, by design. */
inline bool WalkRecords(const std::string& value, std::vector<StoredRecord>* out)
{
    for (DWORD at = 2; at < value.size();) {
        WORD sig = 0;
        DWORD len = 0;
        if (QDRTInputParser::CheckCDRecord(value.data(), (DWORD)value.size(), at, &sig, &len))
            return false;
        if (sig != SIG_CDCOLOR)
            out->push_back({sig, len, value.substr(at, len)});
        at += len + (len & 1);
    }
    return true;
}

/* Parses the values (each without its type word) as the pieces of one field "Body" of a fresh
 * note, the session's handler accepting damage or not; a tree that parsed unrefused is written
 * back and must give the stored records again. Aborts when it does not. */

/* A link hotspot's begin record repeats the description of the link it holds: the reader writes
 * it anew from the link (data, lengths, and the unused flag 0x00010000 cleared). */
inline DWORD Flags(const StoredRecord& r)
{
    const auto* b = reinterpret_cast<const unsigned char*>(r.bytes.data());
    return r.bytes.size() < 10 ? 0 : b[6] | b[7] << 8 | b[8] << 16 | (DWORD)b[9] << 24;
}
inline bool LinkHotspotBegin(const StoredRecord& r)
{
    return (r.signature == 0xFFAD || r.signature == 0xFFA9) && r.bytes.size() >= 12 && r.bytes[4] == 11 &&
           r.bytes[5] == 0 && !(Flags(r) & 0x1000);
}
/* The records written back are those read, byte for byte, but for the repairs the reader makes
 * on purpose: a style name that claims a font and ends with its fixed part (44 bytes) is given
 * the default font behind it (48 bytes); a field record of the older form (0xFF84) is upgraded,
 * its length two bytes more, rounded up to even; and the font id of a text run (bytes 4 to 7) or
 * of a field (bytes 18 to 21) is written as the font style it was read into, which drops the
 * attribute bits no style has and gives a face the font table lacks the default face; and a link
 * hotspot's begin record takes the description of the link it holds. */
inline bool SameRecords(const std::vector<StoredRecord>& read, const std::vector<StoredRecord>& written)
{
    if (read.size() != written.size())
        return false;
    for (size_t i = 0; i < read.size(); ++i) {
        const StoredRecord& r = read[i];
        const StoredRecord& w = written[i];
        if (r.signature == 0xA6 && w.signature == 0xA6 && r.length == 44 && w.length == 48)
            continue;
        const DWORD upgraded = r.length + 2 + (r.length & 1);
        if (r.signature == 0xFF84 && w.signature == 0xFF8A && w.length == upgraded)
            continue;
        if (LinkHotspotBegin(r) && LinkHotspotBegin(w) && r.signature == w.signature &&
            ((Flags(r) ^ Flags(w)) & ~0x00010000u) == 0)
            continue;
        if (r.signature != w.signature || r.length != w.length)
            return false;
        const size_t font = r.signature == SIG_CDTEXT ? 4 : r.signature == 0xFF8A ? 18 : r.bytes.size();
        for (size_t at = 0; at < r.bytes.size(); ++at)
            if (r.bytes[at] != w.bytes[at] && (at < font || at >= font + 4))
                return false;
    }
    return true;
}

/* Every property reader of a field, each on its own: a reader that refuses the damaged records
 * throws, and the others still run. */
inline void ReadField(const QDFormFieldBody* field)
{
    auto each = [](auto read) {
        try {
            read();
        } catch (QDRESULT) {
        }
    };
    each([&] { field->GetComputeOption(); });
    each([&] { field->GetComputeAfterValidation(); });
    each([&] { field->GetAllowMultiValues(); });
    each([&] { field->GetDisplayValueSeparator(); });
    each([&] { field->GetInputValueSeparators(); });
    each([&] { field->GetSecurityFlags(); });
    each([&] { field->GetGiveDefaultFocus(); });
    each([&] { field->GetDatetimeFormat(); });
    each([&] { field->GetNumberFormat(); });
    each([&] { field->GetValueFormula(); });
    each([&] { field->GetInputTranslationFormula(); });
    each([&] { field->GetInputValidationFormula(); });
    each([&] { field->GetHTMLAttributesFormula(); });
    each([&] { field->GetHelpDescription(); });
    each([&] { field->GetKeywordsChoicesOption(); });
    each([&] { field->GetChoicesList(); });
    each([&] { field->GetChoicesFormula(); });
    each([&] { field->GetNamesChoicesOption(); });
    each([&] { field->GetChoicesView(); });
    each([&] { field->GetChoicesViewDatabase(); });
    each([&] { field->GetChoicesViewColumnNumber(); });
    each([&] { field->GetInterfaceOption(); });
    each([&] { field->GetAllowValuesNotInList(); });
    each([&] { field->GetInterfaceFrameOption(); });
    each([&] { field->GetInterfaceColumnCount(); });
    each([&] { field->GetRefreshFieldsOnChange(); });
    each([&] { field->GetRefreshChoicesOnDocRefresh(); });
    each([&] { field->GetDontDisplayHelperButton(); });
    each([&] { field->GetLookUpNames(); });
}

/* Reads what each object of the tree reads from its records only when asked (names, strings,
 * actions, table layout), so that those readers see the damaged records too. A failure is an
 * answer here; only a crash or a sanitizer report is a fault. */
inline void ReadObjects(const QDRTObjectBody* body)
{
    try {
        if (auto* ole = dynamic_cast<const QDRTOLEObjectBody*>(body)) {
            ole->GetAttachmentName();
            ole->GetOLEClassName();
            ole->GetOLEClipboardFormat();
            ole->GetFlags();
            QDStylizedText text;
            QDGraphic graphic;
            ole->GetTextBeforeGraphic(&text);
            ole->GetTextAfterGraphic(&text);
            ole->GetGraphic(&graphic);
            ole->GetOLEObjectType();
            DWORD n1 = 0, n2 = 0, n3 = 0;
            char *t1 = nullptr, *t2 = nullptr, *t3 = nullptr;
            ole->ReadDataStrings(&n1, &t1, &n2, &t2, &n3, &t3);
            delete[] t1;
            delete[] t2;
            delete[] t3;
        } else if (auto* icon = dynamic_cast<const QDRTAttachmentBody*>(body)) {
            icon->GetHotspotType();
            WORD length = 0;
            char* data = nullptr;
            if (icon->GetData(&length, &data) == 0)
                delete[] data;
            icon->GetFilename();
            icon->GetAttachmentName();
            icon->GetDisplayText();
            QDGraphic graphic;
            icon->GetGraphic(&graphic);
        } else if (auto* table = dynamic_cast<const QDTableBody*>(body)) {
            QDString text;
            table->GetText(&text);
            table->GetLeftMargin();
            table->GetColumnSpacing();
            table->GetRowSpacing();
            table->GetBorderStyle();
            table->GetAutomaticWidth();
            for (DWORD r = 0; r < table->GetRowCount() && r < 4; ++r)
                for (DWORD c = 0; c < table->GetColumnCount() && c < 4; ++c)
                    table->GetTableCell(r, c);
        } else if (auto* cell = dynamic_cast<const QDTableCellBody*>(body)) {
            CDTABLECELL record{};
            cell->GetCDTableCell(&record);
            cell->GetPABID();
        } else if (auto* field = dynamic_cast<const QDFormFieldBody*>(body)) {
            field->GetName();
            field->GetDataType();
            field->GetFieldFlags();
            QDFontStyle style;
            field->GetFontStyle(&style);
            ReadField(field);
        } else if (auto* action = dynamic_cast<const QDActionHotspotBody*>(body)) {
            action->GetActionType();
            QDSimpleActions actions;
            QDFormula formula;
            QDOrvaneScript script;
            action->GetSimpleActions(&actions);
            action->GetFormula(&formula);
            action->GetOrvaneScript(&script);
        } else if (auto* applet = dynamic_cast<const QDRTJavaAppletBody*>(body)) {
            applet->GetAlternateText();
            applet->GetFilenames();
        } else if (auto* active = dynamic_cast<const QDActiveObjectBody*>(body)) {
            active->GetAlternateText();
            active->GetActiveObjectType();
        } else if (auto* subform = dynamic_cast<const QDRTSubformBody*>(body)) {
            subform->GetName();
            QDFormula formula;
            subform->GetFormula(&formula);
            subform->IsComputed();
        }
    } catch (QDRESULT) {
    }
    if (body->IsType(QDRTTYPE_BASE_CONTAINER)) {
        QDRTObject child;
        static_cast<const QDRTBaseContainerBody*>(body)->GetFirstChild(&child);
        while (!child.IsNull()) {
            ReadObjects(child.GetRTObjectBody());
            QDRTObject next;
            child.GetNextSibling(&next);
            child = next;
        }
    }
}

inline void ParseAndWriteBack(const std::vector<std::string>& values, bool accept)
{
    Started();
    NOTEHANDLE handle = NULLHANDLE;
    if (PcNoteCreate(Started().Db(), &handle))
        std::abort();
    for (const std::string& v : values)
        PcItemAppend(handle, 0, "Body", 4, TYPE_COMPOSITE, v.data(), (DWORD)v.size());
    QDRESULT status = 0;
    QDNoteBody* note = new QDNoteBody(handle, nullptr, &status);
    note->AddReference();
    QDPellumSession* session = const_cast<QDPellumSession*>(note->GetSession());
    if (session)
        session->SetRTParserErrorHandler(accept ? AcceptDamage : nullptr);
    QDRichText text;
    if (status == 0 && note->GetItem(QDString("Body"), &text) == 0 && text.GetRichTextBody()) {
        QDRichTextBody* body = text.GetRichTextBody();
        std::vector<QDRTValueBlock> blocks;
        bool walked = true;
        std::vector<StoredRecord> records;
        BLOCKID item{}, value{};
        DWORD length = 0;
        STATUS found = PcItemInfo(handle, "Body", 4, &item, nullptr, &value, &length);
        while (found == NOERROR) {
            const char* base = static_cast<const char*>(PcMemLock(value.pool));
            blocks.push_back({value, base + value.offset, length});
            walked = walked && WalkRecords(std::string(base + value.offset, length), &records);
            found = PcItemInfoNext(handle, item, "Body", 4, &item, nullptr, &value, &length);
        }
        {
            QDRTContainer top(new QDRTContainerBody(0));
            top.SetTopContainer(body);
            QDRTInputParser parser(body);
            parser.SetTopContainer(top);
            DamageAccepted() = 0;
            QDRESULT parsed = parser.Parse(blocks.data(), (DWORD)blocks.size(), QDFontTable(), nullptr);
            if (parsed == 0)
                ReadObjects(top.GetRTObjectBody());
            /* A damage the handler accepted may have dropped a picture from the tree on purpose. */
            if (parsed == 0 && walked && !parser.Refused() && DamageAccepted() == 0) {
                QDRTOutputStream out(body);
                out.SetTopContainer(top);
                if (out.UpdateCDRECORDS() == 0) {
                    std::string written = std::string(2, '\0');
                    for (DWORD i = 0; i < body->GetMemoryBlockCount(); ++i) {
                        DWORD used = 0;
                        const QDMemoryBlock* block = body->GetMemoryBlock(i, &used);
                        std::string bytes(used, '\0');
                        block->Read(used, bytes.data(), 0);
                        written += bytes.substr(2);
                    }
                    std::vector<StoredRecord> again;
                    if (!WalkRecords(written, &again) || !SameRecords(records, again))
                        std::abort();
                }
            }
            top.GetRTObjectBody()->Close();
        }
        for (const auto& b : blocks)
            PcMemUnlock(b.ID.pool);
    }
    text = QDRichText();
    if (session)
        session->SetRTParserErrorHandler(nullptr);
    note->Close();
    QDBody::ReleaseReference(note);
}

/* The value parsed as the one piece of field "Body" of a fresh note; `edit`, when given, gets the
 * tree of every parse that succeeded (also one whose damage the handler accepted). Gives whether
 * it parsed without damage and, when asked, what such a parse wrote back after the edit (two
 * bytes of type word first). */
inline bool ParseEdited(const std::string& value, bool accept, const std::function<void(QDRTContainerBody*)>& edit,
                        std::string* written)
{
    Started();
    NOTEHANDLE handle = NULLHANDLE;
    if (PcNoteCreate(Started().Db(), &handle))
        std::abort();
    PcItemAppend(handle, 0, "Body", 4, TYPE_COMPOSITE, value.data(), (DWORD)value.size());
    QDRESULT status = 0;
    QDNoteBody* note = new QDNoteBody(handle, nullptr, &status);
    note->AddReference();
    QDPellumSession* session = const_cast<QDPellumSession*>(note->GetSession());
    if (session)
        session->SetRTParserErrorHandler(accept ? AcceptDamage : nullptr);
    bool sound = false;
    QDRichText text;
    if (status == 0 && note->GetItem(QDString("Body"), &text) == 0 && text.GetRichTextBody()) {
        QDRichTextBody* body = text.GetRichTextBody();
        BLOCKID item{}, block{};
        DWORD length = 0;
        std::vector<QDRTValueBlock> blocks;
        if (PcItemInfo(handle, "Body", 4, &item, nullptr, &block, &length) == NOERROR) {
            const char* base = static_cast<const char*>(PcMemLock(block.pool));
            blocks.push_back({block, base + block.offset, length});
        }
        {
            QDRTContainer top(new QDRTContainerBody(0));
            top.SetTopContainer(body);
            QDRTInputParser parser(body);
            parser.SetTopContainer(top);
            DamageAccepted() = 0;
            const QDRESULT parsed = parser.Parse(blocks.data(), (DWORD)blocks.size(), QDFontTable(), nullptr);
            sound = parsed == 0 && !parser.Refused() && DamageAccepted() == 0;
            if (parsed == 0 && edit)
                edit(top.GetRTContainerBody());
            if (sound && written) {
                QDRTOutputStream out(body);
                out.SetTopContainer(top);
                if (out.UpdateCDRECORDS() == 0) {
                    *written = std::string(2, '\0');
                    for (DWORD i = 0; i < body->GetMemoryBlockCount(); ++i) {
                        DWORD used = 0;
                        const QDMemoryBlock* memory = body->GetMemoryBlock(i, &used);
                        std::string bytes(used, '\0');
                        memory->Read(used, bytes.data(), 0);
                        *written += bytes.substr(2);
                    }
                }
            }
            top.GetRTObjectBody()->Close();
        }
        for (const auto& b : blocks)
            PcMemUnlock(b.ID.pool);
    }
    text = QDRichText();
    if (session)
        session->SetRTParserErrorHandler(nullptr);
    note->Close();
    QDBody::ReleaseReference(note);
    return sound;
}


}  // namespace qdfuzz

#endif
