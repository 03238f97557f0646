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

using qdfuzz::Edit;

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
        each([&] { (void)formula->GetFormula(&out); });
    }
    if (auto* link = dynamic_cast<QDLinkHotspotBody*>(hotspot)) {
        QDDatabaseLink out;
        each([&] { (void)link->GetLink(&out); });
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
        (void)hotspot->SetShowBorder(e.a & 1);
        if (hotspot->GetShowBorder() != (e.a & 1))
            std::abort();
        break;
    case 3:
        (void)hotspot->SetValue(QDString(std::string(1 + e.b % 40, 'x').c_str()), e.a & 1);
        break;
    case 4: {
        CDGRAPHIC fixed{};
        fixed.Signature = 0x99;
        fixed.Length = 28;
        fixed.DestWidth = e.a;
        fixed.DestHeight = e.b;
        (void)hotspot->SetValue(QDGraphic(new QDGraphicBody(fixed)));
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
                (void)link->SetLink(own);
        }
        break;
    default: {
        QDRichText contents;
        (void)hotspot->GetRichText(&contents);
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
    auto edit = [&](QDRTContainerBody* top) {
        if (edits)
            EditHotspots(top, *edits);
        *kinds = Count(top);
    };
    return qdfuzz::ParseEditedPieces(values, accept, edit, written);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    bool accept = false;
    std::vector<Edit> edits;
    std::string value;
    if (!qdfuzz::EditInput(data, size, &accept, &edits, &value))
        return 0;
    std::vector<std::string> written;
    Kinds edited, again;
    if (Parse({value}, accept, &edits, &edited, &written) && !written.empty()) {
        if (!Parse(written, false, nullptr, &again, nullptr) || again != edited)
            std::abort();
    }
    return 0;
}
