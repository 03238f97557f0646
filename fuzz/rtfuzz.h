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
            (void)ole->GetTextBeforeGraphic(&text);
            (void)ole->GetTextAfterGraphic(&text);
            (void)ole->GetGraphic(&graphic);
            ole->GetOLEObjectType();
            DWORD n1 = 0, n2 = 0, n3 = 0;
            char *t1 = nullptr, *t2 = nullptr, *t3 = nullptr;
            (void)ole->ReadDataStrings(&n1, &t1, &n2, &t2, &n3, &t3);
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
            (void)icon->GetGraphic(&graphic);
        } else if (auto* table = dynamic_cast<const QDTableBody*>(body)) {
            QDString text;
            (void)table->GetText(&text);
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
            (void)cell->GetCDTableCell(&record);
            cell->GetPABID();
        } else if (auto* field = dynamic_cast<const QDFormFieldBody*>(body)) {
            field->GetName();
            field->GetDataType();
            field->GetFieldFlags();
            QDFontStyle style;
            (void)field->GetFontStyle(&style);
            ReadField(field);
        } else if (auto* action = dynamic_cast<const QDActionHotspotBody*>(body)) {
            action->GetActionType();
            QDSimpleActions actions;
            QDFormula formula;
            QDOrvaneScript script;
            (void)action->GetSimpleActions(&actions);
            (void)action->GetFormula(&formula);
            (void)action->GetOrvaneScript(&script);
        } else if (auto* applet = dynamic_cast<const QDRTJavaAppletBody*>(body)) {
            applet->GetAlternateText();
            applet->GetFilenames();
        } else if (auto* active = dynamic_cast<const QDActiveObjectBody*>(body)) {
            active->GetAlternateText();
            active->GetActiveObjectType();
        } else if (auto* subform = dynamic_cast<const QDRTSubformBody*>(body)) {
            subform->GetName();
            QDFormula formula;
            (void)subform->GetFormula(&formula);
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

/* One edit the input asks of an object of the tree: what, and two arguments. */
struct Edit {
    uint8_t what, a, b;
};

/* The input of the editing targets: a byte whose bit 0 says whether the session's handler accepts
 * damage and whose bits 1 to 4 count the edits, the edits of three bytes each, then the value of
 * one rich-text field. False for an input too short or too long to be one. */
inline bool EditInput(const uint8_t* data, size_t size, bool* accept, std::vector<Edit>* edits, std::string* value)
{
    if (size < 2 || size > 0x8000)
        return false;
    *accept = data[0] & 1;
    const size_t count = (data[0] >> 1) & 0x0F;
    if (size < 1 + 3 * count)
        return false;
    for (size_t i = 0; i < count; ++i)
        edits->push_back({data[1 + 3 * i], data[2 + 3 * i], data[3 + 3 * i]});
    const size_t at = 1 + 3 * count;
    value->assign(reinterpret_cast<const char*>(data + at), size - at);
    return true;
}

/* A fresh note whose field "Body" holds the values as its pieces (each without its type word),
 * the session's handler accepting damage or not. `use` gets the field's rich text and its value
 * blocks, locked while it runs; it is not called when the note or the field does not load. */
inline void WithField(const std::vector<std::string>& values, bool accept,
                      const std::function<void(QDRichTextBody*, const std::vector<QDRTValueBlock>&)>& use)
{
    Started();
    NOTEHANDLE handle = NULLHANDLE;
    if (PcNoteCreate(Started().Db(), &handle))
        std::abort();
    for (const std::string& v : values)
        (void)PcItemAppend(handle, 0, "Body", 4, TYPE_COMPOSITE, v.data(), (DWORD)v.size());
    QDRESULT status = 0;
    QDNoteBody* note = new QDNoteBody(handle, nullptr, &status);
    note->AddReference();
    QDPellumSession* session = const_cast<QDPellumSession*>(note->GetSession());
    if (session)
        session->SetRTParserErrorHandler(accept ? AcceptDamage : nullptr);
    QDRichText text;
    if (status == 0 && note->GetItem(QDString("Body"), &text) == 0 && text.GetRichTextBody()) {
        std::vector<QDRTValueBlock> blocks;
        BLOCKID item{}, value{};
        DWORD length = 0;
        STATUS found = PcItemInfo(handle, "Body", 4, &item, nullptr, &value, &length);
        while (found == NOERROR) {
            const char* base = static_cast<const char*>(PcMemLock(value.pool));
            blocks.push_back({value, base + value.offset, length});
            found = PcItemInfoNext(handle, item, "Body", 4, &item, nullptr, &value, &length);
        }
        use(text.GetRichTextBody(), blocks);
        for (const auto& b : blocks)
            PcMemUnlock(b.ID.pool);
    }
    text = QDRichText();
    if (session)
        session->SetRTParserErrorHandler(nullptr);
    note->Close();
    QDBody::ReleaseReference(note);
}

/* Parses the blocks into a new top container of the field. `then` gets the tree, the parse's
 * status and whether the parse was sound (not refused, no damage the handler accepted), before
 * the tree is closed. */
inline void ParseBlocks(QDRichTextBody* body, const std::vector<QDRTValueBlock>& blocks,
                        const std::function<void(QDRTContainer& top, QDRESULT parsed, bool sound)>& then)
{
    QDRTContainer top(new QDRTContainerBody(0));
    qdfuzz::Must(top.SetTopContainer(body));
    QDRTInputParser parser(body);
    parser.SetTopContainer(top);
    DamageAccepted() = 0;
    const QDRESULT parsed = parser.Parse(blocks.data(), (DWORD)blocks.size(), QDFontTable(), nullptr);
    then(top, parsed, parsed == 0 && !parser.Refused() && DamageAccepted() == 0);
    top.GetRTObjectBody()->Close();
}

/* What the output stream writes for the tree: one string for each memory block of the field,
 * without its type word. False, and nothing added, when the stream refuses. */
inline bool WriteBlocks(QDRichTextBody* body, const QDRTContainer& top, std::vector<std::string>* written)
{
    QDRTOutputStream out(body);
    out.SetTopContainer(top);
    if (out.UpdateCDRECORDS() != 0)
        return false;
    for (DWORD i = 0; i < body->GetMemoryBlockCount(); ++i) {
        DWORD used = 0;
        const QDMemoryBlock* memory = body->GetMemoryBlock(i, &used);
        std::string bytes(used, '\0');
        qdfuzz::Must(memory->Read(used, bytes.data(), 0));
        written->push_back(bytes.substr(2));
    }
    return true;
}

/* The pieces as one stored value: a type word, then each piece in turn. */
inline std::string Joined(const std::vector<std::string>& pieces)
{
    std::string value(2, '\0');
    for (const std::string& piece : pieces)
        value += piece;
    return value;
}

inline void ParseAndWriteBack(const std::vector<std::string>& values, bool accept)
{
    WithField(values, accept, [](QDRichTextBody* body, const std::vector<QDRTValueBlock>& blocks) {
        bool walked = true;
        std::vector<StoredRecord> records;
        for (const QDRTValueBlock& b : blocks)
            walked = walked && WalkRecords(std::string(b.Value, b.Length), &records);
        ParseBlocks(body, blocks, [&](QDRTContainer& top, QDRESULT parsed, bool sound) {
            if (parsed == 0)
                ReadObjects(top.GetRTObjectBody());
            /* A damage the handler accepted may have dropped a picture from the tree on purpose. */
            std::vector<std::string> pieces;
            if (sound && walked && WriteBlocks(body, top, &pieces)) {
                std::vector<StoredRecord> again;
                if (!WalkRecords(Joined(pieces), &again) || !SameRecords(records, again))
                    std::abort();
            }
        });
    });
}

/* The values parsed as the pieces of field "Body" of a fresh note; `edit`, when given, gets the
 * tree of every parse that succeeded (also one whose damage the handler accepted). Gives whether
 * it parsed without damage and, when asked, what such a parse wrote back after the edit, one
 * string for each block of the write without its type word (a value a long record made large
 * stays one string). */
inline bool ParseEditedPieces(const std::vector<std::string>& values, bool accept,
                              const std::function<void(QDRTContainerBody*)>& edit, std::vector<std::string>* written)
{
    bool result = false;
    WithField(values, accept, [&](QDRichTextBody* body, const std::vector<QDRTValueBlock>& blocks) {
        ParseBlocks(body, blocks, [&](QDRTContainer& top, QDRESULT parsed, bool sound) {
            result = sound;
            if (parsed == 0 && edit)
                edit(top.GetRTContainerBody());
            if (sound && written)
                WriteBlocks(body, top, written);
        });
    });
    return result;
}

/* As ParseEditedPieces for one value; what was written back comes as one value, two bytes of
 * type word first. */
inline bool ParseEdited(const std::string& value, bool accept, const std::function<void(QDRTContainerBody*)>& edit,
                        std::string* written)
{
    bool result = false;
    WithField({value}, accept, [&](QDRichTextBody* body, const std::vector<QDRTValueBlock>& blocks) {
        ParseBlocks(body, blocks, [&](QDRTContainer& top, QDRESULT parsed, bool sound) {
            result = sound;
            if (parsed == 0 && edit)
                edit(top.GetRTContainerBody());
            std::vector<std::string> pieces;
            if (sound && written && WriteBlocks(body, top, &pieces))
                *written = Joined(pieces);
        });
    });
    return result;
}

}  // namespace qdfuzz

#endif
