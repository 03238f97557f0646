/*
 * fuzzsupport.h: what the item-value fuzz targets share: the library and platform started once
 * per process over a temporary data directory, one open database, and a fresh note per input that
 * holds the fuzzed bytes as an item, seen through the note's own item cache.
 */
#ifndef FUZZ_FUZZSUPPORT_H
#define FUZZ_FUZZSUPPORT_H

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <type_traits>

#include "pellum.h"
#include "qditem.h"
#include "qdnote.h"
#include "qdsession.h"
#include "qdstring.h"
#include "scratchdir.h"

namespace qdfuzz {

class Platform {
public:
    Platform()
    {
        if (session.Initialize(QDAPI_LIBRARY_VERSION, 0, nullptr, scratch.Settings().c_str()) ||
            PcDbCreate("fuzz.vdx", 0, FALSE, 0, 0, 0) || PcDbOpen("fuzz.vdx", &db))
            std::abort();
    }
    ~Platform()
    {
        PcDbClose(db);
        qdfuzz::Must(session.Term());
    }
    Platform(const Platform&) = delete;
    Platform& operator=(const Platform&) = delete;

    DBHANDLE Db() const { return db; }
    std::string Path(const char* name) const { return (scratch.Root() / name).string(); }

private:
    ScratchDirectory scratch{"qdfuzz"};
    QDPellumSession session;
    DBHANDLE db = NULLHANDLE;
};

inline Platform& Started()
{
    static Platform platform;
    return platform;
}

/* A new, unsaved note of the database holding one item `name` with the value bytes (without the
 * type word); the note body is made over it, so its item cache builds the item's body. */
class FuzzNote {
public:
    FuzzNote(const char* name, WORD type, const uint8_t* data, size_t size, WORD flags = 0)
    {
        if (PcNoteCreate(Started().Db(), &note))
            std::abort();
        if (PcItemAppend(note, flags, name, (WORD)std::strlen(name), type, data, (DWORD)size))
            return;
        QDRESULT status = 0;
        body = new QDNoteBody(note, nullptr, &status);
        body->AddReference();
        if (status)
            return;
        (void)body->GetItem(QDString(name), &item);
    }
    ~FuzzNote()
    {
        item = QDItem();
        if (body) {
            body->Close();
            QDBody::ReleaseReference(body);
        } else {
            PcNoteClose(note);
        }
    }
    FuzzNote(const FuzzNote&) = delete;
    FuzzNote& operator=(const FuzzNote&) = delete;

    NOTEHANDLE Handle() const { return note; }
    QDNoteBody* Body() const { return body; }
    /* The item as the note's cache made it; without a body when the note refused the value. */
    const QDItem& Item() const { return item; }

private:
    NOTEHANDLE note = NULLHANDLE;
    QDNoteBody* body = nullptr;
    QDItem item;
};

/* Runs f, taking a thrown status as the operation's answer, as it takes the status f returns. */
template <class F>
QDRESULT Try(F&& f)
{
    try {
        if constexpr (std::is_void_v<std::invoke_result_t<F&>>)
            f();
        else
            return (QDRESULT)f();
    } catch (QDRESULT status) {
        return status;
    }
    return 0;
}

/* Reads a little-endian word of the input, 0 past its end. */
inline WORD Word(const uint8_t* data, size_t size, size_t at)
{
    return (WORD)((at < size ? data[at] : 0) | (at + 1 < size ? data[at + 1] << 8 : 0));
}

/* The next part of the input: its 16-bit length, then that many bytes (cut at the input's end). */
inline std::string Part(const uint8_t* data, size_t size, size_t* at)
{
    size_t length = Word(data, size, *at);
    *at += 2;
    if (*at > size)
        return std::string();
    length = std::min(length, size - *at);
    std::string part(reinterpret_cast<const char*>(data + *at), length);
    *at += length;
    return part;
}

}  // namespace qdfuzz

#endif
