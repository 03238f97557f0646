/*
 * desflags.cpp: the "$Flags" item of design notes: one character per flag, read into four flag
 * words and the characters no flag stands for. It owns no note: the design body reads and saves
 * the item. Its rule: what is read is written back in a fixed order, unknown characters kept.
 */
#include "qddesflg.h"

#include <cstring>
#include <string>
#include <vector>

#include "pclist.h"
#include "pcmem.h"
#include "qdnote.h"

#include "../core/scoped.h"

namespace {

enum FlagWord : BYTE { AgentWord, FormWord, ViewFolderWord, OtherWord };

struct FlagChar {
    const char* text;  /* what Save writes */
    FlagWord word;
    WORD bit;
};

/* In the order Save writes them: form, view/folder, agent, other. */
const FlagChar kFlagChars[] = {
    {"A", FormWord, 0x0001}, {"C", FormWord, 0x0002}, {"D", FormWord, 0x0004}, {"H", FormWord, 0x0008},
    {"N", FormWord, 0x0010}, {"U", FormWord, 0x0020}, {"x", FormWord, 0x0040}, {"W", FormWord, 0x0080},
    {"#", FormWord, 0x0100}, {"i", FormWord, 0x0200}, {"@", FormWord, 0x0400}, {"y", FormWord, 0x0800},
    {"c", ViewFolderWord, 0x0001}, {"F", ViewFolderWord, 0x0002}, {"G", ViewFolderWord, 0x0004},
    {"o", ViewFolderWord, 0x0008}, {"p", ViewFolderWord, 0x0010}, {"T", ViewFolderWord, 0x0020},
    {"B", AgentWord, 0x0001}, {"S", AgentWord, 0x0002}, {"E", AgentWord, 0x0004}, {"f", AgentWord, 0x0008},
    {"I", AgentWord, 0x0010}, {"J", AgentWord, 0x0020}, {"L", AgentWord, 0x0040}, {"q", AgentWord, 0x0080},
    {"X", AgentWord, 0x0100}, {"s", AgentWord, 0x0200}, {"t", AgentWord, 0x0400}, {"u", AgentWord, 0x0800},
    {"m", AgentWord, 0x1000},
    {"Q", OtherWord, 0x0001}, {"M", OtherWord, 0x0002}, {"O", OtherWord, 0x0004}, {"d", OtherWord, 0x0008},
    {"P", OtherWord, 0x0010}, {"R", OtherWord, 0x0020}, {"V", OtherWord, 0x0040}, {"Y", OtherWord, 0x0080},
    {"n", OtherWord, 0x0100}, {"w", OtherWord, 0x0200}, {"3", OtherWord, 0x0400},
    {"456789", OtherWord, 0x0800},
};

const char kFlagsItem[] = "$Flags";
constexpr WORD kFlagsItemLength = sizeof kFlagsItem - 1;

WORD& Word(QDDesignFlags& flags, FlagWord word)
{
    switch (word) {
    case AgentWord:
        return flags.AgentFlags;
    case FormWord:
        return flags.FormFlags;
    case ViewFolderWord:
        return flags.ViewFolderFlags;
    default:
        return flags.OtherFlags;
    }
}

void Change(WORD& word, WORD bits, int on, WORD& other)
{
    if (on)
        word |= bits;
    else
        word &= (WORD)~bits;
    other |= QDDESIGNFLAG_MODIFIED;
}

/* A one-entry TEXT_LIST value (without its type word) in a new memory block. */
[[nodiscard]] STATUS MakeOneEntryList(const char* text, WORD length, QDOwnedBlock* list, WORD* size)
{
    void* addr = nullptr;
    STATUS status = PcListAlloc(1, length, FALSE, list->Out(), &addr, size);
    if (status != NOERROR)
        return status;
    {
        // The list comes locked: filled, then let go of.
        QDLockedBlock filling = QDLockedBlock::Adopt(list->Get(), addr);
        status = PcListPutEntry(addr, FALSE, 0, text, length);
    }
    if (status != NOERROR)
        list->Reset();
    return status;
}

}  // namespace

void QDDesignFlags::Init()
{
    AgentFlags = FormFlags = ViewFolderFlags = OtherFlags = 0;
}

void QDDesignFlags::Copy(const QDDesignFlags& other)
{
    AgentFlags = other.AgentFlags;
    FormFlags = other.FormFlags;
    ViewFolderFlags = other.ViewFolderFlags;
    OtherFlags = other.OtherFlags | QDDESIGNFLAG_MODIFIED;
    ExtraCharacters = other.ExtraCharacters;
}

void QDDesignFlags::SetFormFlag(WORD bits, int on)
{
    Change(FormFlags, bits, on, OtherFlags);
}

void QDDesignFlags::SetViewFolderFlag(WORD bits, int on)
{
    Change(ViewFolderFlags, bits, on, OtherFlags);
}

void QDDesignFlags::SetAgentFlag(WORD bits, int on)
{
    Change(AgentFlags, bits, on, OtherFlags);
}

void QDDesignFlags::SetOtherFlag(WORD bits, int on)
{
    Change(OtherFlags, bits, on, OtherFlags);
}

QDString QDDesignFlags::Compose() const
{
    // Word gives a reference for setters and getters alike; here the flag words are only read.
    QDDesignFlags& self = const_cast<QDDesignFlags&>(*this);
    std::string text;
    for (const FlagChar& f : kFlagChars)
        if (Word(self, f.word) & f.bit)
            text += f.text;
    text.append(ExtraCharacters.GetBuf(), ExtraCharacters.GetBufLength());
    return QDString(QDPlatformText(text.c_str()), (DWORD)text.size());
}

QDRESULT QDDesignFlags::Load(QDNoteBody* note)
{
    QDAssert(note != nullptr, "note", __FILE__, __LINE__);
    QDString name(kFlagsItem);
    if (note->GetItemType(name) != TYPE_TEXT_LIST)
        return QDWARN_NOT_FOUND;
    QDText value;
    QDRESULT status = note->GetItem(name, &value);
    if (status != 0)
        return status;
    Init();
    ExtraCharacters = QDString();
    if (value.GetCount() == 0)
        return 0;
    QDString first = value[0];
    const char* bytes = first.GetBuf();
    DWORD length = first.GetBufLength();
    std::string extra;
    for (DWORD i = 0; bytes && i < length; ++i) {
        char c = bytes[i];
        if (c >= '5' && c <= '9')
            continue;
        const FlagChar* known = nullptr;
        for (const FlagChar& f : kFlagChars)
            if (f.text[0] == c) {
                known = &f;
                break;
            }
        if (known)
            Word(*this, known->word) |= known->bit;
        else
            extra += c;
    }
    if (!extra.empty())
        ExtraCharacters = QDString(QDPlatformText(extra.c_str()), (DWORD)extra.size());
    return 0;
}

/* Replaces every "$Flags" item of the note by one summary text list, all or nothing: an old item
 * that cannot go (its value locked by a reader) or a summary that cannot take the new one leaves
 * the note's items and the body's cache as they were, and the flags still modified. */
QDRESULT QDDesignFlags::Save(QDNoteBody* note)
{
    QDAssert(note != nullptr, "note", __FILE__, __LINE__);
    QDString text = Compose();
    if (text.GetBufLength() > 0xFFFFu - 8)
        return QDReport(QDERR_STRING_TOO_LONG);
    QDOwnedBlock list;
    WORD size = 0;
    STATUS status = MakeOneEntryList(text.GetBuf(), (WORD)text.GetBufLength(), &list, &size);
    if (status != NOERROR)
        return QDReport(QDPlatformStatus(status));
    // The item's whole value: the type word, then the list.
    std::vector<BYTE> value(2 + (size_t)size);
    {
        const WORD type = TYPE_TEXT_LIST;
        void* cursor = value.data();
        PcOdsWrite(&cursor, ODS_WORD, &type, 1);
        QDLockedBlock data(list.Get());
        std::memcpy(value.data() + 2, data.Get(), size);
    }
    list.Reset();
    BLOCKID item{}, stored{};
    if (QDRESULT replaced = note->ReplaceAllItems(kFlagsItem, kFlagsItemLength, ITEM_SUMMARY, value.data(),
                                                  (DWORD)value.size(), &item, &stored))
        return replaced;
    note->CreateItemBody(item, TYPE_TEXT_LIST, ITEM_SUMMARY, stored, (DWORD)value.size());
    OtherFlags &= (WORD)~QDDESIGNFLAG_MODIFIED;
    return 0;
}
