/*
 * rtparse_fuzz.cpp: libFuzzer target for the rich-text record parser. The input after its first
 * byte is split at twice that byte into two values of one field of a note; the parser builds the
 * tree over them (bit 0 of the byte after the values decides whether the session's handler accepts
 * damage), and a tree that parsed is written back, which must give the same records in the same
 * order and length.
 */
#include <vector>

#include "fuzzsupport.h"
#include "qdrtcont.h"
#include "qdrtext.h"
#include "qdrtparse.h"

namespace {

QDRESULT Accept(const QDRTPARSERERRORDATA&) { return 0; }

/* The signatures and lengths of a record stream, walked the way the parser checks it. Colour
 * records are left out: a text run writes one exactly when its font carries a text effect, so a
 * stored run whose own font id has the effect bits gains one, by design. */
bool Walk(const std::string& value, std::vector<std::pair<WORD, DWORD>>* out)
{
    for (DWORD at = 2; at < value.size();) {
        WORD sig = 0;
        DWORD len = 0;
        if (QDRTInputParser::CheckCDRecord(value.data(), (DWORD)value.size(), at, &sig, &len))
            return false;
        if (sig != SIG_CDCOLOR)
            out->push_back({sig, len});
        at += len + (len & 1);
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > 0xF000)
        return 0;
    qdfuzz::Started();
    size_t split = std::min<size_t>(data[0] * 2u, size - 1);
    bool accept = data[0] & 1;
    ++data, --size;
    NOTEHANDLE handle = NULLHANDLE;
    if (PcNoteCreate(qdfuzz::Started().Db(), &handle))
        std::abort();
    PcItemAppend(handle, 0, "Body", 4, TYPE_COMPOSITE, data, (DWORD)split);
    PcItemAppend(handle, 0, "Body", 4, TYPE_COMPOSITE, data + split, (DWORD)(size - split));
    QDRESULT status = 0;
    QDNoteBody* note = new QDNoteBody(handle, nullptr, &status);
    note->AddReference();
    QDPellumSession* session = const_cast<QDPellumSession*>(note->GetSession());
    if (session)
        session->SetRTParserErrorHandler(accept ? Accept : nullptr);
    if (status == 0) {
        QDRichText text;
        if (note->GetItem(QDString("Body"), &text) == 0 && text.GetRichTextBody()) {
            QDRichTextBody* body = text.GetRichTextBody();
            std::vector<QDRTValueBlock> blocks;
            std::string stored = std::string(2, '\0');
            bool walked = true;
            std::vector<std::pair<WORD, DWORD>> records;
            BLOCKID item{}, value{};
            DWORD length = 0;
            STATUS found = PcItemInfo(handle, "Body", 4, &item, nullptr, &value, &length);
            while (found == NOERROR) {
                const char* base = static_cast<const char*>(PcMemLock(value.pool));
                blocks.push_back({value, base + value.offset, length});
                walked = walked && Walk(std::string(base + value.offset, length), &records);
                found = PcItemInfoNext(handle, item, "Body", 4, &item, nullptr, &value, &length);
            }
            {
                QDRTContainer top(new QDRTContainerBody(0));
                top.SetTopContainer(body);
                QDRTInputParser parser(body);
                parser.SetTopContainer(top);
                QDRESULT parsed = parser.Parse(blocks.data(), (DWORD)blocks.size(), QDFontTable(), nullptr);
                if (parsed == 0 && walked && !parser.Refused()) {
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
                        std::vector<std::pair<WORD, DWORD>> again;
                        if (!Walk(written, &again) || again != records)
                            std::abort();
                    }
                }
                top.GetRTObjectBody()->Close();
            }
            for (const auto& b : blocks)
                PcMemUnlock(b.ID.pool);
        }
    }
    if (session)
        session->SetRTParserErrorHandler(nullptr);
    note->Close();
    QDBody::ReleaseReference(note);
    return 0;
}
