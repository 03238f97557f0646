/*
 * richtext.cpp: a bounded walk over the records of a stored rich-text value. It interprets no
 * record but text; its rule: no record header or length is read past the bytes the value holds.
 */
#include "richtext.h"

#include "pcmem.h"
#include "pcrtext.h"

namespace ipellum {

namespace {

/* The signature, whole length and header size of the record at p, with `available` bytes left;
 * false when not even its header fits. */
bool RecordHeader(const unsigned char* p, DWORD available, WORD* signature, DWORD* length)
{
    if (available < 2)
        return false;
    const void* cursor = p;
    PcOdsRead(&cursor, ODS_WORD, signature, 1);
    DWORD header = 2;
    switch (*signature >> 8) {
    case 0x00:
        if (available < 6)
            return false;
        PcOdsRead(&cursor, ODS_DWORD, length, 1);
        header = 6;
        break;
    case 0xFF: {
        if (available < 4)
            return false;
        WORD shortLength = 0;
        PcOdsRead(&cursor, ODS_WORD, &shortLength, 1);
        *length = shortLength;
        header = 4;
        break;
    }
    default:
        *length = *signature >> 8;
        break;
    }
    if (*length < header)
        *length = header;
    return true;
}

}  // namespace

std::vector<std::string_view> RichTextTexts(const unsigned char* value, DWORD length)
{
    std::vector<std::string_view> texts;
    if (!value || length < 2)
        return texts;
    const DWORD fixed = ODSLength(ODS_CDTEXT);
    DWORD at = 2;
    while (at < length) {
        WORD signature = 0;
        DWORD recordLength = 0;
        if (!RecordHeader(value + at, length - at, &signature, &recordLength) || recordLength > length - at)
            break;
        if (signature == SIG_CDTEXT && recordLength >= fixed)
            texts.emplace_back((const char*)value + at + fixed, recordLength - fixed);
        at += recordLength + (recordLength & 1);
    }
    return texts;
}

}  // namespace ipellum
