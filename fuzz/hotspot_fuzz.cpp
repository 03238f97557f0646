/*
 * hotspot_fuzz.cpp: libFuzzer target for the hotspots of stored rich text. The first byte says
 * whether the session's handler accepts damage (bit 0) and how many edits follow (bits 1 to 4);
 * each edit is three bytes (what, and two arguments), and the rest of the input is the value of
 * one rich-text field. Every hotspot the parser built (text and formula pop-ups, URL links, link
 * hotspots, action hotspots) is read through its getters and takes the edits: values of every
 * length up to past what the record can hold, the border, contents replaced by text or a picture,
 * copies, its link handed over again. A value that was set reads back as set, and a copy has the
 * source's records. A field that parsed without damage and is written back after its edits must
 * parse again without damage and hold as many hotspots of each kind.
 */
#include <map>

#include "qdhotspt.h"
#include "rtfuzz.h"

namespace {

struct Edit {
    uint8_t what, a, b;
};

std::string Record(const QDRTObjectBody* body)
{
    DWORD length = 0;
    body->GetCDSignatureAndLength(&length);
    std::string bytes(length, '\0');
    if (body->Read(length, bytes.data(), 0))
        bytes.clear();
    return bytes;
}

/* Every getter of the hotspot's kind; a refusal is an answer. */
void Read(QDHotspotBody* hotspot)
{
    auto each = [](auto read) {
        try {
            read();
        } catch (QDRESULT) {
        }
    };
    each([&] { hotspot->GetShowBorder(); });
    each([&] { hotspot->GetSize(); });
    if (auto* text = dynamic_cast<QDTextValueHotspotBody*>(hotspot))
        each([&] { text->GetValueText(); });
    if (auto* formula = dynamic_cast<QDFormulaPopupBody*>(hotspot)) {
        QDFormula out;
        each([&] { formula->GetFormula(&out); });
    }
    if (auto* link = dynamic_cast<QDLinkHotspotBody*>(hotspot)) {
        QDDatabaseLink out;
        each([&] { link->GetLink(&out); });
    }
}

void Apply(QDHotspotBody* hotspot, const Edit& e)
{
    const DWORD length = (DWORD)e.a * 256 + e.b;
    switch (e.what % 8) {
    case 0: {
        // A value of the length; one the record cannot hold is refused before anything changes.
        const std::string value(length ? length : 1, char('a' + e.b % 26));
        const QDString text(value.data(), (DWORD)value.size());
        const std::string before = Record(hotspot);
        QDRESULT status = 0;
        if (auto* kind = dynamic_cast<QDTextValueHotspotBody*>(hotspot)) {
            status = kind->SetValueText(text);
            if (status == 0 && kind->GetValueText().GetBufLength() != value.size())
                std::abort();
        } else if (auto* link = dynamic_cast<QDLinkHotspotBody*>(hotspot)) {
            status = link->SetLinkDescription(text);
        } else {
            return;
        }
        if (status == QDERR_OUT_OF_RANGE && Record(hotspot) != before)
            std::abort();
        if (status == 0 && Record(hotspot).size() != 12 + value.size() + 1)
            std::abort();
        break;
    }
    case 1: {
        QDFormula formula(QDString(e.a & 1 ? "@UserName" : "1 + 2"));
        if (auto* popup = dynamic_cast<QDFormulaPopupBody*>(hotspot))
            if (popup->SetFormula(formula) == 0) {
                QDFormula back;
                if (popup->GetFormula(&back) == 0 &&
                    std::string(back.GetCode(), back.GetCodeLength()) != std::string(formula.GetCode(), formula.GetCodeLength()))
                    std::abort();
            }
        break;
    }
    case 2:
        hotspot->SetShowBorder(e.a & 1);
        if (hotspot->GetShowBorder() != (e.a & 1))
            std::abort();
        break;
    case 3:
        hotspot->SetValue(QDString(std::string(1 + e.b % 40, 'x').c_str()), e.a & 1);
        break;
    case 4: {
        CDGRAPHIC fixed{};
        fixed.Signature = 0x99;
        fixed.Length = 28;
        fixed.DestWidth = e.a;
        fixed.DestHeight = e.b;
        hotspot->SetValue(QDGraphic(new QDGraphicBody(fixed)));
        break;
    }
    case 5: {
        // A copy holds the source's records, its members as well as its own.
        QDRTObject copy;
        if (copy.Copy(QDRTObject(hotspot)) == 0) {
            auto* made = static_cast<QDHotspotBody*>(copy.GetRTObjectBody());
            if (Record(made) != Record(hotspot) || made->GetSize() != hotspot->GetSize())
                std::abort();
        }
        break;
    }
    case 6:
        if (auto* link = dynamic_cast<QDLinkHotspotBody*>(hotspot)) {
            QDDatabaseLink own;
            if (link->GetLink(&own) == 0)
                link->SetLink(own);
        }
        break;
    default: {
        QDRichText contents;
        hotspot->GetRichText(&contents);
        break;
    }
    }
}

using Kinds = std::map<int, int>;

void EditHotspots(QDRTContainerBody* top, const std::vector<Edit>& edits)
{
    // Gathered first: an edit of one may take another out of the tree.
    std::vector<QDRTObject> hotspots;
    QDRTObject found;
    for (QDRESULT status = top->FindFirst(QDRTTYPE_HOTSPOT, found); status == 0;
         status = top->FindNext(found, QDRTTYPE_HOTSPOT, found))
        hotspots.push_back(found);
    for (const QDRTObject& h : hotspots) {
        auto* hotspot = dynamic_cast<QDHotspotBody*>(h.GetRTObjectBody());
        if (!hotspot)
            continue;
        Read(hotspot);
        for (const Edit& e : edits) {
            try {
                Apply(hotspot, e);
            } catch (QDRESULT) {
            }
        }
        Read(hotspot);
    }
}

Kinds Count(QDRTContainerBody* top)
{
    Kinds kinds;
    QDRTObject found;
    for (QDRESULT status = top->FindFirst(QDRTTYPE_HOTSPOT, found); status == 0;
         status = top->FindNext(found, QDRTTYPE_HOTSPOT, found))
        ++kinds[found.GetType()];
    return kinds;
}

/* The field parsed from its values; with `edits`, its hotspots edited and the field written back.
 * Gives whether it parsed without damage, its hotspots after the edits and what it wrote, one
 * value for each block of the write (a value a long record made large stays one value). */
bool Parse(const std::vector<std::string>& values, bool accept, const std::vector<Edit>* edits, Kinds* kinds,
           std::vector<std::string>* written)
{
    using namespace qdfuzz;
    Started();
    NOTEHANDLE handle = NULLHANDLE;
    if (PcNoteCreate(Started().Db(), &handle))
        std::abort();
    for (const std::string& value : values)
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
        STATUS found = PcItemInfo(handle, "Body", 4, &item, nullptr, &block, &length);
        while (found == NOERROR) {
            const char* base = static_cast<const char*>(PcMemLock(block.pool));
            blocks.push_back({block, base + block.offset, length});
            found = PcItemInfoNext(handle, item, "Body", 4, &item, nullptr, &block, &length);
        }
        {
            QDRTContainer top(new QDRTContainerBody(0));
            top.SetTopContainer(body);
            QDRTInputParser parser(body);
            parser.SetTopContainer(top);
            DamageAccepted() = 0;
            const QDRESULT parsed = parser.Parse(blocks.data(), (DWORD)blocks.size(), QDFontTable(), nullptr);
            sound = parsed == 0 && !parser.Refused() && DamageAccepted() == 0;
            if (parsed == 0 && edits)
                EditHotspots(top.GetRTContainerBody(), *edits);
            if (parsed == 0)
                *kinds = Count(top.GetRTContainerBody());
            if (sound && written) {
                QDRTOutputStream out(body);
                out.SetTopContainer(top);
                if (out.UpdateCDRECORDS() == 0) {
                    for (DWORD i = 0; i < body->GetMemoryBlockCount(); ++i) {
                        DWORD used = 0;
                        const QDMemoryBlock* memory = body->GetMemoryBlock(i, &used);
                        std::string bytes(used, '\0');
                        memory->Read(used, bytes.data(), 0);
                        written->push_back(bytes.substr(2));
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > 0x8000)
        return 0;
    const bool accept = data[0] & 1;
    const size_t count = (data[0] >> 1) & 0x0F;
    if (size < 1 + 3 * count)
        return 0;
    std::vector<Edit> edits;
    for (size_t i = 0; i < count; ++i)
        edits.push_back({data[1 + 3 * i], data[2 + 3 * i], data[3 + 3 * i]});
    const size_t at = 1 + 3 * count;
    const std::string value(reinterpret_cast<const char*>(data + at), size - at);
    std::vector<std::string> written;
    Kinds edited, again;
    if (Parse({value}, accept, &edits, &edited, &written) && !written.empty()) {
        if (!Parse(written, false, nullptr, &again, nullptr) || again != edited)
            std::abort();
    }
    return 0;
}
