/*
 * action_lists.h: stored lists of simple actions laid out byte for byte as the class library writes
 * them (the head record, each record through the stored-form layer, its parts, a pad byte to even),
 * for the executor's tests.
 */
#ifndef TESTS_IPELLUM_ACTION_LISTS_H
#define TESTS_IPELLUM_ACTION_LISTS_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pcactive.h"
#include "pellum.h"

namespace qdtest {

/* One field of a send mail or newsletter: a text, or compiled code. */
struct MailPart {
    std::string bytes;
    bool formula = false;
    bool present = true;
};

inline MailPart None() { return MailPart{"", false, false}; }

/* Compiled code of formula text. */
inline std::string Compiled(const std::string& text)
{
    MEMHANDLE code = NULLHANDLE;
    WORD length = 0;
    STATUS compile = 0;
    EXPECT_EQ(NOERROR, PcFormulaCompile(nullptr, 0, text.data(), (WORD)text.size(), &code, &length, &compile,
                                        nullptr, nullptr, nullptr, nullptr))
        << text;
    std::string bytes((const char*)PcMemLock(code), length);
    PcMemUnlock(code);
    PcMemFree(code);
    return bytes;
}

inline std::string TextValueOf(const std::vector<std::string>& entries)
{
    std::string value;
    auto put = [&](WORD word) { value.append((const char*)&word, 2); };
    if (entries.size() == 1) {
        put(TYPE_TEXT);
        return value + entries[0];
    }
    put(TYPE_TEXT_LIST);
    put((WORD)entries.size());
    for (const std::string& entry : entries)
        put((WORD)entry.size());
    for (const std::string& entry : entries)
        value += entry;
    return value;
}

class ActionList {
public:
    ActionList() : bytes{(char)SIG_CDACTIONHEADER, 2} {}

    ActionList& Generic(BYTE signature)
    {
        CDACTIONGENERIC fixed{signature, (BYTE)ODSLength(ODS_CDACTIONGENERIC_88), 0};
        return Record(ODS_CDACTIONGENERIC_88, &fixed, "");
    }
    ActionList& ModifyField(const std::string& field, const std::string& value, DWORD flags)
    {
        return Texts(SIG_SIMPLE_MODIFY_FIELD, ODS_CDACTIONMODIFYFIELD, flags, field, value, true);
    }
    /* The folder record's length leaves its pad byte out, as the library writes it. */
    ActionList& Folder(WORD signature, const std::string& name, DWORD flags = 0)
    {
        CDACTIONTEXTS fixed{signature, 0, flags, (WORD)name.size(), 0};
        return Record(ODS_CDACTIONFOLDER, &fixed, name, false);
    }
    ActionList& CopyToDatabase(const std::string& server, const std::string& path, DWORD flags = 0)
    {
        return Texts(SIG_SIMPLE_COPY_TO_DATABASE, ODS_CDACTIONDBCOPY, flags, server, path, true);
    }
    ActionList& RunAgent(const std::string& name)
    {
        CDACTIONTEXTS fixed{SIG_SIMPLE_RUN_AGENT, 0, 0, (WORD)name.size(), 0};
        return Record(ODS_CDACTIONRUNAGENT, &fixed, name);
    }
    ActionList& Reply(DWORD flags, const std::string& text)
    {
        CDACTIONDATA fixed{SIG_SIMPLE_SEND_REPLY, 0, flags, (WORD)text.size()};
        return Record(ODS_CDACTIONREPLY, &fixed, text);
    }
    ActionList& Formula(const std::string& text, DWORD flags = 0, WORD signature = SIG_SIMPLE_RUN_FORMULA)
    {
        std::string code = Compiled(text);
        CDACTIONDATA fixed{signature, 0, flags, (WORD)code.size()};
        return Record(ODS_CDACTIONFORMULA, &fixed, code);
    }
    /* Values: operator code, field name and stored value (type word first). */
    struct Value {
        WORD code;
        std::string name, value;
    };
    ActionList& FieldsInForm(const std::string& form, const std::vector<Value>& values)
    {
        std::string parts;
        for (const Value& v : values) {
            CDACTIONFIELDVALUE stored{(WORD)(ODSLength(ODS_CDACTIONFIELDVALUE) + v.name.size() + v.value.size()),
                                      v.code, (WORD)v.name.size(), (WORD)v.value.size(), 0, 0};
            parts += Stored(ODS_CDACTIONFIELDVALUE, &stored) + v.name + v.value;
            if (parts.size() & 1)
                parts += '\0';
        }
        CDACTIONTEXTS fixed{SIG_SIMPLE_FIELDS_IN_FORM, 0, 0, (WORD)values.size(), (WORD)form.size()};
        return Record(ODS_CDACTIONFIELDSINFORM, &fixed, parts + form);
    }
    ActionList& SendMail(DWORD flags, const MailPart& to, const MailPart& cc, const MailPart& bcc,
                         const MailPart& subject, const MailPart& body)
    {
        CDACTIONSENDMAIL fixed{SIG_SIMPLE_SEND_MAIL, 0, flags, {}};
        std::string parts = Fields({to, cc, bcc, subject, body}, &fixed.Flags, fixed.FieldLength);
        return Record(ODS_CDACTIONSENDMAIL, &fixed, parts);
    }
    ActionList& Newsletter(DWORD flags, DWORD gather, const std::string& view, const MailPart& to,
                           const MailPart& subject, const MailPart& body)
    {
        CDACTIONNEWSLETTER fixed{SIG_SIMPLE_SEND_NEWSLETTER, 0, flags, gather, (WORD)view.size(), 0, {}};
        std::string parts = Fields({to, None(), None(), subject, body}, &fixed.Flags, fixed.FieldLength);
        return Record(ODS_CDACTIONNEWSLETTER, &fixed, view + parts);
    }
    ActionList& Raw(const std::string& record)
    {
        bytes += record;
        if (bytes.size() & 1)
            bytes += '\0';
        return *this;
    }

    const BYTE* data() const { return (const BYTE*)bytes.data(); }
    DWORD size() const { return (DWORD)bytes.size(); }
    std::string bytes;

    static std::string Stored(WORD type, const void* host)
    {
        std::string out(ODSLength(type), '\0');
        void* cursor = out.data();
        PcOdsWrite(&cursor, type, host, 1);
        return out;
    }

private:
    ActionList& Texts(WORD signature, WORD type, DWORD flags, const std::string& a, const std::string& b, bool)
    {
        CDACTIONTEXTS fixed{signature, 0, flags, (WORD)a.size(), (WORD)b.size()};
        return Record(type, &fixed, a + b);
    }
    /* Text fields: the text, a zero byte and zero padding to even; formulas: the code. */
    static std::string Fields(const std::vector<MailPart>& fields, DWORD* flags, WORD* lengths)
    {
        std::string parts;
        for (size_t i = 0; i < fields.size(); ++i) {
            if (!fields[i].present)
                continue;
            std::string field = fields[i].bytes;
            if (fields[i].formula) {
                *flags |= SIMPLE_MAIL_FORMULA(i);
            } else {
                field += '\0';
                if (field.size() & 1)
                    field += '\0';
            }
            lengths[i] = (WORD)field.size();
            parts += field;
        }
        return parts;
    }
    /* The fixed part with its length word set, the parts, a pad byte; the length counts the pad
     * byte unless `countPad` is false. The length word is the second word of every word record. */
    template <class Fixed>
    ActionList& Record(WORD type, Fixed* fixed, const std::string& parts, bool countPad = true)
    {
        size_t length = ODSLength(type) + parts.size();
        if constexpr (sizeof(fixed->Length) == 1)
            fixed->Length = (BYTE)length;
        else
            fixed->Length = (WORD)(countPad ? length + (length & 1) : length);
        bytes += Stored(type, fixed) + parts;
        if (bytes.size() & 1)
            bytes += '\0';
        return *this;
    }
};

}  // namespace qdtest

#endif
