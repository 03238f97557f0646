/*
 * signature_fuzz.cpp: libFuzzer target for what certificates arrive in: the "$Signature" item of a
 * note (a signer, a key, a signature and the signer's certificates, as a database file may hold
 * them) and an ID file with its certificates. Verifying the note, reading the file's name and
 * properties and opening its private part may refuse the bytes, never crash, hang, read past
 * them or leak.
 *
 * Input: a mode byte, then the bytes. Mode bit 0 clear: the bytes are the value of "$Signature"
 * (after its type word) of a note holding one signed item; set: the bytes are an ID file.
 */
#include <cstdint>
#include <fstream>
#include <string>

#include "fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    qdfuzz::Platform& platform = qdfuzz::Started();
    const uint8_t mode = data[0];
    ++data;
    --size;
    if (mode & 1) {
        std::string path = platform.Path("fuzz.id");
        std::ofstream(path, std::ios::binary | std::ios::trunc).write((const char*)data, (std::streamsize)size);
        char name[MAXUSERNAME + 1];
        BOOL password = FALSE;
        (void)PcIdFileGetName(path.c_str(), name, &password);
        for (WORD property = 1; property <= 8; ++property) {
            char value[MAXUSERNAME];
            WORD length = 0;
            (void)PcIdFileProperty(path.c_str(), property, value, sizeof value, &length);
        }
        (void)PcIdFileCheck(path.c_str(), (mode & 2) ? nullptr : "fuzz");
        return 0;
    }
    NOTEHANDLE note = NULLHANDLE;
    if (PcNoteCreate(platform.Db(), &note))
        std::abort();
    qdfuzz::Must(PcItemAppend(note, ITEM_SUMMARY | ITEM_SIGN, "Subject", 7, TYPE_TEXT, "signed", 6));
    if (PcItemAppend(note, 0, ITEM_NAME_SIGNATURE, (WORD)std::strlen(ITEM_NAME_SIGNATURE), TYPE_SIGNATURE, data,
                     (DWORD)size) == NOERROR) {
        char signer[MAXUSERNAME + 1], certifier[MAXUSERNAME + 1];
        (void)PcSignatureVerify(note, 0, 0, signer, certifier);
    }
    PcNoteClose(note);
    return 0;
}
