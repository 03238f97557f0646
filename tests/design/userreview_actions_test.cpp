/*
 * Tests written as an application uses actions: simple actions of every kind built, changed,
 * written and read back; their lists and streams; the actions of a form's and a view's action bar
 * saved into a real database and read again; and action hotspots made in a document's rich text.
 * What is refused must leave things as they were, lengths must hold at their limits, and copies
 * must stay apart from what they were copied from.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "../richtext/rtedit.h"
#include "pcrtext.h"
#include "qdaction.h"
#include "qdform.h"
#include "qdrtactn.h"
#include "qdrtext.h"
#include "qdsimact.h"
#include "qdtext.h"
#include "qdview.h"

namespace qdtest {
namespace {

// Drives the action classes the way a program would and checks them at byte level. The small
// functions at the top lay out stored records by hand; Parse feeds them to a list, typed handles
// take copies of its elements, and Written turns the result back into bytes for comparison. One
// fixture checks the record lengths these layouts rest on, and the two derived from it add form
// action bars and rich-text hotspots. Ownership is a running theme: plain handles and lists share
// an action's body, while converting to or assigning a typed handle copies it. Statuses are
// compared as numbers, whether returned or thrown.
WORD L(WORD type) { return ODSLength(type); }
// Rounds up to the next even number: 15 gives 16, and 16 stays 16. Records are padded this way in
// the streams below.
DWORD Even(DWORD n) { return (n + 1) & ~1u; }
// Reads a little-endian word, so bytes 82 FF give 0xFF82. The BYTE casts stop a byte of 0x80 or
// more from being sign-extended, and at() throws on an offset past the end instead of reading
// there.
WORD WordAt(const std::string& s, size_t at) { return (WORD)((BYTE)s.at(at) | (BYTE)s.at(at + 1) << 8); }
DWORD DwordAt(const std::string& s, size_t at) { return WordAt(s, at) | (DWORD)WordAt(s, at + 2) << 16; }
// Takes the stated length instead of stopping at a zero byte, so embedded zeros would show in a
// comparison.
std::string Str(const QDString& s) { return std::string(s.GetBuf(), s.GetBufLength()); }

/* What an action, value or list writes, checked against the size it reports. */
template <class Writer>
std::string Written(Writer& writer)
{
    // The 16 spare bytes let a slightly overlong write land inside the buffer, where it shows up
    // as a size difference. The 0x5A filling makes a byte that Update skipped visible, above all a
    // pad byte that should be zero.
    alignas(8) std::vector<char> buffer(writer.GetSize() + 16, '\x5A');
    void* next = nullptr;
    EXPECT_EQ(writer.Update(buffer.data(), &next), 0u);
    // If Update left next null, the used size becomes 0 and the check below fails, instead of a
    // pointer difference being taken from null.
    size_t used = next ? static_cast<char*>(next) - buffer.data() : 0;
    EXPECT_EQ(used, writer.GetSize()) << "Update writes exactly GetSize bytes";
    return std::string(buffer.data(), used);
}
/* What a field value writes: its size does not count the pad byte behind an odd record. */
std::string WrittenValue(QDSimpleFieldValue& value)
{
    alignas(8) std::vector<char> buffer(value.GetSize() + 16, '\x5A');
    void* next = nullptr;
    EXPECT_EQ(value.Update(buffer.data(), &next), 0u);
    size_t used = next ? static_cast<char*>(next) - buffer.data() : 0;
    // A value of 15 bytes reports 15 but writes 16, so the comparison rounds the reported size up.
    EXPECT_EQ(used, Even(value.GetSize()));
    return std::string(buffer.data(), used);
}

/* The stream header record of a new list. */
std::string Head()
{
    // The signature is in the first byte and the record's own length in the second; the rest stays
    // zero.
    std::string head(L(ODS_CDACTIONHEADER), '\0');
    head[0] = char(0x81);
    head[1] = char(head.size());
    return head;
}
std::string Padded(const std::string& record) { return record.size() & 1 ? record + '\0' : record; }

/* Stored records as the platform lays them out (word-form header, fixed part, variable parts). */
std::string ModifyField(const std::string& name, const std::string& value, DWORD flags = 0, int length = -1,
                        const std::string& extra = "")
{
    // The fixed 12 bytes are signature 2, length 2, flags 4 and the two text lengths of 2 each.
    // Name "abc" and value "x" give 16. A length of 0 or more replaces the computed one, which
    // lets a test store a length word that counts the pad byte.
    DWORD n = 12 + (DWORD)(name.size() + value.size() + extra.size());
    return Le16(0xFF82) + Le16(length < 0 ? n : (DWORD)length) + Le32(flags) + Le16((DWORD)name.size()) +
           Le16((DWORD)value.size()) + name + value + extra;
}
std::string FieldValue(WORD code, const std::string& name, const std::string& value, const std::string& extra = "")
{
    // Unlike the actions, a field value has no signature: it begins with its length, followed by
    // the code word that holds its operators. Name length is at offset 4 and value length at
    // offset 6.
    return Le16(12 + (DWORD)(name.size() + value.size() + extra.size())) + Le16(code) + Le16((DWORD)name.size()) +
           Le16((DWORD)value.size()) + Le16(0) + Le16(0) + name + value + extra;
}
std::string FieldsInForm(const std::vector<std::string>& values, const std::string& form, int formLength = -1)
{
    // Each value is padded so that the next one starts at an even offset, and the form name
    // follows the last one. The formLength argument changes just the stated length of that name;
    // the record length still tells the real size.
    std::string body;
    for (const std::string& v : values)
        body += Padded(v);
    DWORD n = 12 + (DWORD)(body.size() + form.size());
    return Le16(0xFF89) + Le16(n) + Le32(0) + Le16((DWORD)values.size()) +
           Le16(formLength < 0 ? (DWORD)form.size() : (DWORD)formLength) + body + form;
}
std::string Folder(WORD signature, const std::string& name, DWORD flags, WORD reserved)
{
    return Le16(signature) + Le16(12 + (DWORD)name.size()) + Le32(flags) + Le16((DWORD)name.size()) + Le16(reserved) +
           name;
}
std::string Database(const std::string& server, const std::string& path, DWORD flags, int length = -1)
{
    DWORD n = 12 + (DWORD)(server.size() + path.size());
    return Le16(0xFF87) + Le16(length < 0 ? n : (DWORD)length) + Le32(flags) + Le16((DWORD)server.size()) +
           Le16((DWORD)path.size()) + server + path;
}
std::string Reply(const std::string& text, DWORD flags, int length = -1, const std::string& extra = "")
{
    DWORD n = 10 + (DWORD)(text.size() + extra.size());
    return Le16(0xFF83) + Le16(length < 0 ? n : (DWORD)length) + Le32(flags) + Le16((DWORD)text.size()) + text + extra;
}
std::string RunAgent(const std::string& name, DWORD word4, WORD word10)
{
    // The two values at offsets 4 and 10 are passed through unnamed, because the tests just need
    // them to survive a round trip.
    return Le16(0xFF90) + Le16(12 + (DWORD)name.size()) + Le32(word4) + Le16((DWORD)name.size()) + Le16(word10) + name;
}
std::string RunFormula(WORD signature, const std::string& code, DWORD flags)
{
    return Le16(signature) + Le16(10 + (DWORD)code.size()) + Le32(flags) + Le16((DWORD)code.size()) + code;
}

/* A list read from a stream held in a buffer of exactly its size, so that a read past its end
 * shows. */
QDRESULT Parse(QDSimpleActions& list, const std::string& stream)
{
    std::vector<char> exact(stream.begin(), stream.end());
    return list.ParseSimpleActions(exact.data(), (DWORD)exact.size());
}

std::vector<int> Kinds(const QDSimpleActions& list)
{
    std::vector<int> kinds;
    for (DWORD i = 0; i < list.GetCount(); ++i)
        kinds.push_back(list[i].GetSimpleActionType());
    return kinds;
}

class ActionsUseTest : public RichTextEditTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up first. The length checks after it are fatal: if a structure
        // had another size, the hand-made records would be misaligned, and googletest skips the
        // test body when SetUp fails that way.
        RichTextEditTest::SetUp();
        ASSERT_EQ(L(ODS_CDACTIONMODIFYFIELD), 12) << "the records below are laid out for these lengths";
        ASSERT_EQ(L(ODS_CDACTIONFIELDVALUE), 12);
        ASSERT_EQ(L(ODS_CDACTIONFOLDER), 12);
        ASSERT_EQ(L(ODS_CDACTIONDBCOPY), 12);
        ASSERT_EQ(L(ODS_CDACTIONREPLY), 10);
        ASSERT_EQ(L(ODS_CDACTIONRUNAGENT), 12);
        ASSERT_EQ(L(ODS_CDACTIONFORMULA), 10);
    }
    /* The one action of a stream of a header and that record. */
    QDSimpleAction ReadOne(const std::string& record)
    {
        QDSimpleActions list;
        EXPECT_EQ(Parse(list, Head() + Padded(record)), 0u);
        EXPECT_EQ(list.GetCount(), 1u);
        // A failed read gives an empty handle instead of indexing an empty list. The element stays
        // usable after the local list is gone, since the returned handle holds its body.
        return list.GetCount() ? list[0] : QDSimpleAction();
    }
};

/* ---- generic kinds and the frame every record shares ---- */

TEST_F(ActionsUseTest, GenericActionsAreMadeWrittenAndReadBackAsTheyWere)
{
    // The 0x8B kind shares the structure of 0x8A, so the expected length comes from a column of
    // its own and not from the signature.
    const struct {
        QDSIMPLEACTIONTYPE kind;
        BYTE signature;
        WORD structure;
    } kinds[] = {{QDSIMPLEACTIONTYPE_GENERIC_88, 0x88, ODS_CDACTIONGENERIC_88},
                 {QDSIMPLEACTIONTYPE_GENERIC_8A, 0x8A, ODS_CDACTIONGENERIC_8A},
                 {QDSIMPLEACTIONTYPE_GENERIC_8B, 0x8B, ODS_CDACTIONGENERIC_8A},
                 {QDSIMPLEACTIONTYPE_GENERIC_91, 0x91, ODS_CDACTIONGENERIC_91}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(int(k.kind));
        QDSimpleAction action(k.kind);
        EXPECT_EQ(action.GetSimpleActionType(), k.kind);
        EXPECT_EQ(action.GetSimpleActionBody()->GetActionSignature(), k.signature);
        EXPECT_EQ(action.GetSize(), Even(L(k.structure)));
        std::string bytes = Written(action);
        EXPECT_EQ((BYTE)bytes[0], k.signature);
        // The header byte holds the unpadded length, while GetSize above is rounded up to even.
        EXPECT_EQ((BYTE)bytes[1], L(k.structure));
        EXPECT_EQ(bytes.substr(2), std::string(bytes.size() - 2, '\0')) << "value 0 and any pad";

        // Copies of the plain handle share the record.
        QDSimpleAction copy(action);
        EXPECT_EQ(copy.GetSimpleActionBody(), action.GetSimpleActionBody());
    }
    // The generic constructor refuses kinds that have their own class or no writable record, as
    // well as an empty kind and a number beyond the known ones.
    for (QDSIMPLEACTIONTYPE typed : {QDSIMPLEACTIONTYPE_NONE, QDSIMPLEACTIONTYPE_MODIFY_FIELD,
                                     QDSIMPLEACTIONTYPE_SEND_MAIL, QDSIMPLEACTIONTYPE_SCRIPT,
                                     QDSIMPLEACTIONTYPE_JAVA, (QDSIMPLEACTIONTYPE)18}) {
        EXPECT_EQ(Thrown([&] { QDSimpleAction made(typed); }), 0xC0000019u) << int(typed);
    }

    // Stored generic records: bytes past the fixed part are kept and written back, padded.
    const std::string longer = std::string{char(0x88), 9} + Le32(0x01020304) + "xyz";
    // The record's length 9 is a 2-byte header, a 4-byte value and 3 extra bytes. Writing it back
    // gives 10 bytes with the length still 9.
    QDSimpleAction read = ReadOne(longer);
    EXPECT_EQ(read.GetSimpleActionBody()->GetExtraLength(), 3u);
    EXPECT_EQ(Written(read), longer + '\0');
    QDSimpleAction plain = ReadOne(std::string{char(0x91), 6} + Le32(7));
    EXPECT_EQ(plain.GetSimpleActionBody()->GetExtraLength(), 0u);
    EXPECT_EQ(Written(plain), (std::string{char(0x91), 6} + Le32(7)));
}

TEST_F(ActionsUseTest, WritingRefusesABadDestinationAndAnEmptyHandle)
{
    QDSimpleAction action(QDSIMPLEACTIONTYPE_GENERIC_88);
    alignas(8) char buffer[32];
    std::memset(buffer, 0x5A, sizeof buffer);
    // next starts at a recognizable place inside the buffer, so a refused call that touched it
    // would be noticed.
    void* next = buffer + 20;
    // An odd address is refused before the first byte is written; records have to start at even
    // positions.
    EXPECT_EQ(action.Update(buffer + 1, &next), 0xC0000019u);
    EXPECT_EQ(next, buffer + 20) << "*next is left as it was";
    EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(sizeof buffer, '\x5A')) << "nothing is written";
    EXPECT_EQ(action.Update(nullptr, &next), 0xC0000019u);
    EXPECT_EQ(action.Update(buffer, nullptr), 0xC0000019u);

    QDSimpleAction empty;
    // Update can return its status, so an empty handle gets it back. The getters below return
    // values and must throw it instead.
    EXPECT_EQ(empty.Update(buffer, &next), 0xC000001Eu);
    EXPECT_EQ(Thrown([&] { empty.GetSize(); }), 0xC000001Eu);
    EXPECT_EQ(Thrown([&] { empty.GetSimpleActionType(); }), 0xC000001Eu);
    EXPECT_EQ(Thrown([&] { empty.GetSimpleActionBody(); }), 0xC000001Eu);
    {
        ThrowAllErrors on;
        EXPECT_EQ(Thrown([&] { empty.Update(buffer, &next); }), 0xC000001Eu);
    }

    // The settable kinds: 1 to 11 and 15 to 17; the others leave the kind as it was.
    QDSimpleActionBody* body = action.GetSimpleActionBody();
    for (int kind = 0; kind <= 20; ++kind) {
        const bool settable = (kind >= 1 && kind <= 11) || (kind >= 15 && kind <= 17);
        // The old kind is read in each round because accepted kinds stick: after 11 is taken, the
        // refusals of 12 to 14 must leave 11 in place.
        QDSIMPLEACTIONTYPE before = body->GetSimpleActionType();
        QDRESULT status = body->SetSimpleActionType((QDSIMPLEACTIONTYPE)kind);
        EXPECT_EQ(status, settable ? 0u : 0xC0000006u) << kind;
        EXPECT_EQ(body->GetSimpleActionType(), settable ? kind : before) << kind;
    }
    // Changing the kind changes the reported signature with it, but the body remains a generic
    // one, so its writer then refuses to produce the record.
    ASSERT_EQ(body->SetSimpleActionType(QDSIMPLEACTIONTYPE_RUN_FORMULA), 0u);
    EXPECT_EQ(body->GetActionSignature(), 0xFF84u);
    EXPECT_EQ(action.Update(buffer, &next), 0xC0000006u) << "a typed kind is not written by the generic writer";
}

/* ---- simple field values ---- */

TEST_F(ActionsUseTest, FieldValuesKeepTheirLengthsAndOperators)
{
    QDSimpleFieldValue value;
    EXPECT_EQ(Thrown([&] { value.GetFieldName(); }), 0xC000001Eu);
    QDItem item;
    // The item calls return the status where the name getter throws. SetValueItem does not create
    // the value either, so a field name has to be set first.
    EXPECT_EQ(value.GetValueItem(&item), 0xC000001Eu);
    EXPECT_EQ(value.SetValueItem(item), 0xC000001Eu) << "this setter makes no body";
    EXPECT_TRUE(value.IsNull());

    ASSERT_EQ(value.SetFieldName(QDString("abc")), 0u) << "the first name makes the value";
    EXPECT_EQ(value.GetSize(), 12u + 3) << "not rounded";
    std::string bytes = WrittenValue(value);
    EXPECT_EQ(bytes.size(), 16u) << "a pad byte behind the odd record";
    // The stored length is 15, without the pad byte. Modify-field actions below do it the other
    // way and count the pad.
    EXPECT_EQ(WordAt(bytes, 0), 15u);
    EXPECT_EQ(WordAt(bytes, 4), 3u);
    EXPECT_EQ(bytes.substr(12, 3), "abc");
    // 0x80000000 says that no value has been set. A stored value of a data type without an item
    // class reports 0 instead, as a later test shows.
    EXPECT_EQ(value.GetValueItemType(), 0x80000000u) << "no value yet";

    // The numbers on both sides of the ranges are tried: 0 and 4 for the action operator, 13 for
    // the search operator. Refusals leave both operators at 0, and 12 is then taken as the highest
    // search operator.
    EXPECT_EQ(value.SetActionOperator((QDSIMPLEACTIONOPERATOR)4), 0xC0000019u);
    EXPECT_EQ(value.SetSearchOperator((QDSIMPLESEARCHOPERATOR)13), 0xC0000019u);
    EXPECT_EQ(value.SetActionOperator((QDSIMPLEACTIONOPERATOR)0), 0xC0000019u);
    EXPECT_EQ(value.GetActionOperator(), 0);
    EXPECT_EQ(value.GetSearchOperator(), 0);
    EXPECT_EQ(value.SetSearchOperator((QDSIMPLESEARCHOPERATOR)12), 0u);
    EXPECT_EQ(value.GetSearchOperator(), 12);

    // A copy is a value of its own.
    QDSimpleFieldValue copy(value);
    ASSERT_EQ(copy.SetFieldName(QDString("other")), 0u);
    EXPECT_EQ(Str(value.GetFieldName()), "abc");
    EXPECT_NE(copy.GetSimpleFieldValueBody(), value.GetSimpleFieldValueBody());
    EXPECT_EQ(Thrown([] { QDSimpleFieldValue none; QDSimpleFieldValue c(none); }), 0xC000001Eu);
}

TEST_F(ActionsUseTest, FieldValuesTakeTheirValueFromAnItemAndHandItOutAsOne)
{
    NOTEID id = SavedNote({{"Status", "Approved"}});
    QDNote note = Opened(id);
    QDItem status;
    ASSERT_EQ(note.GetItem(QDString("Status"), &status), 0u);

    QDSimpleFieldValue value;
    ASSERT_EQ(value.SetFieldName(QDString("Status")), 0u);
    ASSERT_EQ(value.SetValueItem(status), 0u);
    EXPECT_EQ(value.GetValueItemType(), 0x501u);
    // The size adds the fixed 12 bytes, the 6 letters of "Status" and the item's value.
    EXPECT_EQ(value.GetSize(), 12u + 6 + status.GetValueSize());
    QDItem back;
    EXPECT_EQ(value.GetValueItem(nullptr), 0xC0000017u);
    ASSERT_EQ(value.GetValueItem(&back), 0u);
    // The conversion doubles as a type check, so it has to come before the text is read.
    QDText text(back);  // a text item: the conversion throws for any other
    ASSERT_EQ(text.GetCount(), 1u);
    EXPECT_EQ(Str(text[0]), "Approved");
    EXPECT_TRUE(back.GetNote().IsNull()) << "a free-standing value";

    // A value that would take the record past 65535 bytes is refused and the old one stays.
    QDItem big;
    // The room for a value is 65535 - 12 - 6 = 65517 bytes. This item has 65518, which would make
    // a record of 65536 and overflow the 16-bit length word.
    ASSERT_EQ(big.Alloc(0xFFFF - 12 - 6 + 1, 0x501), 0u);
    const DWORD before = value.GetSize();
    EXPECT_EQ(value.SetValueItem(big), 0xC00000F1u);
    EXPECT_EQ(value.GetSize(), before);
    EXPECT_EQ(value.GetValueItemType(), 0x501u);
    QDItem fits;
    ASSERT_EQ(fits.Alloc(0xFFFF - 12 - 6, 0x501), 0u);
    EXPECT_EQ(value.SetValueItem(fits), 0u) << "exactly 65535 bytes fit";
    EXPECT_EQ(value.GetSize(), 0xFFFFu);
    // At the limit the length word reads 65535 while 65536 bytes are written: the pad byte behind
    // the odd record is not counted, so the word does not wrap to 0.
    EXPECT_EQ(WordAt(WrittenValue(value), 0), 0xFFFFu);
}

TEST_F(ActionsUseTest, StoredFieldValuesReadTheirOperatorsAndKeepTheirBytes)
{
    const std::string text = Le16(TYPE_TEXT) + "yes";
    const std::string odd = Le16(0x7777) + "raw";  // a data type the library has no item for
    // The three values cover the ways one code word is read: 5 gives a search operator alone, 2
    // gives both operators, and 13 gives neither. The table below lists the pairs.
    const std::string record = FieldsInForm(
        {FieldValue(5, "A", text), FieldValue(2, "BB", text), FieldValue(13, "C", odd, "ext")}, "Memo");
    QDSimpleFieldsInFormAction action(ReadOne(record));
    ASSERT_EQ(action.GetFieldCount(), 3u);
    const struct {
        int action, search;
        const char* name;
    } expected[] = {{0, 8, "A"}, {2, 12, "BB"}, {0, 0, "C"}};
    for (DWORD i = 0; i < 3; ++i) {
        QDSimpleFieldValue v = action[i];
        EXPECT_EQ(v.GetActionOperator(), expected[i].action) << i;
        EXPECT_EQ(v.GetSearchOperator(), expected[i].search) << i;
        EXPECT_EQ(Str(v.GetFieldName()), expected[i].name) << i;
    }
    QDSimpleFieldValue third = action[2];
    // A 0 here means "has a value, but of a type without an item class", which must not be
    // confused with the 0x80000000 of a value not yet set.
    EXPECT_EQ(third.GetValueItemType(), 0u) << "unmapped data type";
    QDItem plain;
    ASSERT_EQ(third.GetValueItem(&plain), 0u);
    // The value's 5 bytes include its 2-byte type word, so the plain item hands that word out as
    // well.
    ASSERT_EQ(plain.GetValueSize(), odd.size());
    std::string bytes(odd.size(), '\0');
    ASSERT_EQ(plain.Read(0, (DWORD)bytes.size(), bytes.data()), 0u);
    EXPECT_EQ(bytes, odd) << "a plain item over a copy of the value";
    EXPECT_EQ(WrittenValue(third), Padded(FieldValue(13, "C", odd, "ext"))) << "extra bytes right behind the value";
    // The three values take 18, 19 and 21 bytes, padded to 60 together. With the 12 fixed bytes
    // and "Memo" the record is 76 bytes, and it must come back identical although the library
    // could not interpret one of the values.
    EXPECT_EQ(Written(action), Padded(record)) << "read and written back unchanged";
    EXPECT_EQ(Str(action.GetFormName()), "Memo");
}

/* ---- modify-field and fields-in-form actions ---- */

TEST_F(ActionsUseTest, ModifyFieldActionsStoreTheLengthsTheyWrite)
{
    QDSimpleModifyFieldAction action;
    EXPECT_EQ(Thrown([&] { action.GetFieldName(); }), 0xC000001Eu);
    EXPECT_EQ(Thrown([&] { action.GetReplaceField(); }), 0xC000001Eu);
    ASSERT_EQ(action.SetFieldName(QDString("abc")), 0u);
    // 12 fixed bytes and 3 letters make 15, which this kind rounds up to 16 both in its size and
    // in its length word.
    EXPECT_EQ(action.GetSize(), 16u);
    std::string bytes = Written(action);
    EXPECT_EQ(WordAt(bytes, 0), 0xFF82u);
    EXPECT_EQ(WordAt(bytes, 2), 16u) << "the pad byte counted";
    EXPECT_EQ(WordAt(bytes, 8), 3u);
    EXPECT_EQ(WordAt(bytes, 10), 0u);
    EXPECT_EQ(bytes.substr(12), std::string("abc\0", 4));

    // The two options are separate bits of the flags at offset 4: both on give 3, and clearing the
    // first leaves 2. A setter must change its own bit alone.
    ASSERT_EQ(action.SetReplaceField(1), 0u);
    ASSERT_EQ(action.SetAppendToField(1), 0u);
    EXPECT_EQ(DwordAt(Written(action), 4), 3u);
    ASSERT_EQ(action.SetReplaceField(0), 0u);
    EXPECT_EQ(DwordAt(Written(action), 4), 2u);
    EXPECT_EQ(action.GetReplaceField(), 0);
    EXPECT_EQ(action.GetAppendToField(), 1);

    // Both texts empty: the fixed part and its extra bytes; bits it does not own survive.
    const std::string bare = ModifyField("", "", 0x80000101, -1, "XY");
    QDSimpleModifyFieldAction read(ReadOne(bare));
    EXPECT_EQ(Str(read.GetFieldName()), "");
    EXPECT_EQ(Str(read.GetValueString()), "");
    EXPECT_EQ(read.GetReplaceField(), 1);
    EXPECT_EQ(Written(read), bare);

    // A stored length word that counts the pad byte keeps it as an extra byte; after a setter the
    // size, the length word and the bytes written still agree.
    const std::string counted = ModifyField("abc", "", 0, 16) + '\0';
    // The record states 16 bytes but its fixed part and name account for 15, so the remaining byte
    // counts as an extra one. That byte travels along when a setter changes the texts, which is
    // why the checks below compare length word and size with each other and not with a fixed
    // number.
    QDSimpleAction element = ReadOne(counted);
    QDSimpleModifyFieldAction typed(element);
    EXPECT_EQ(Written(typed), counted);
    ASSERT_EQ(typed.SetValueString(QDString("v")), 0u);
    std::string after = Written(typed);
    EXPECT_EQ(WordAt(after, 2), after.size());
    EXPECT_EQ(after.size(), typed.GetSize());
}

TEST_F(ActionsUseTest, ModifyFieldCopiesAndConversionsAreTheirOwn)
{
    QDSimpleModifyFieldAction source;
    ASSERT_EQ(source.SetFieldName(QDString("Status")), 0u);
    QDSimpleModifyFieldAction target;
    target = source;
    ASSERT_EQ(target.SetFieldName(QDString("Other")), 0u);
    EXPECT_EQ(Str(source.GetFieldName()), "Status");
    // Assigning a handle to itself must not drop the body before copying it.
    target = target;
    EXPECT_EQ(Str(target.GetFieldName()), "Other");
    EXPECT_EQ(Thrown([] { QDSimpleModifyFieldAction empty; QDSimpleModifyFieldAction c(empty); }), 0xC000001Eu);

    QDSimpleFieldsInFormAction form;
    ASSERT_EQ(form.SetFormName(QDString("Memo")), 0u);
    QDSimpleAction plain(form);
    EXPECT_EQ(Thrown([&] { QDSimpleModifyFieldAction wrong(plain); }), 0xC0000021u);
    // The braces matter: with parentheses the line would declare a function instead of making an
    // object.
    QDSimpleModifyFieldAction fromEmpty{QDSimpleAction()};
    EXPECT_FALSE(fromEmpty.IsNull()) << "an empty plain handle gives a new action";
    EXPECT_EQ(Str(fromEmpty.GetFieldName()), "");
    EXPECT_EQ(Thrown([&] { QDSimpleModifyFieldAction wrong{QDSimpleFolderAction(QDSIMPLEACTIONTYPE_FOLDER_8C)}; }),
              0xC0000021u)
        << "a typed handle of another class";
}

TEST_F(ActionsUseTest, FieldsInFormKeepsItsValuesCountAndLengthInStep)
{
    QDSimpleFieldValue v;
    ASSERT_EQ(v.SetFieldName(QDString("Name")), 0u);

    QDSimpleFieldsInFormAction action;
    // Delete does not create a body, but Insert does so before it checks the position. A refused
    // Insert therefore leaves the handle no longer null.
    EXPECT_EQ(action.Delete(0, 1), 0xC000001Eu) << "no body is made";
    EXPECT_TRUE(action.IsNull());
    EXPECT_EQ(action.Insert(0, v), 0xC000001Bu) << "inserting needs a position below the count";
    EXPECT_FALSE(action.IsNull()) << "but the body was made";
    // The same variable is renamed and added again, so the three names come out right just because
    // the action copies a value as it takes it.
    ASSERT_EQ(action.Append(v), 0u);
    ASSERT_EQ(v.SetFieldName(QDString("Second")), 0u);
    ASSERT_EQ(action.Append(v), 0u);
    ASSERT_EQ(v.SetFieldName(QDString("Mid")), 0u);
    ASSERT_EQ(action.Insert(1, v), 0u);
    ASSERT_EQ(action.SetFormName(QDString("Memo")), 0u);
    ASSERT_EQ(action.GetFieldCount(), 3u);
    EXPECT_EQ(Str(action[0].GetFieldName()), "Name");
    EXPECT_EQ(Str(action[1].GetFieldName()), "Mid");
    EXPECT_EQ(Str(action[2].GetFieldName()), "Second");
    EXPECT_EQ(Thrown([&] { action[3]; }), 0xC000001Bu);

    // Changing the caller's value or a value taken out changes nothing in the action.
    ASSERT_EQ(v.SetFieldName(QDString("Changed")), 0u);
    QDSimpleFieldValue taken = action[0];
    ASSERT_EQ(taken.SetFieldName(QDString("Changed")), 0u);
    EXPECT_EQ(Str(action[0].GetFieldName()), "Name");
    EXPECT_EQ(Str(action[1].GetFieldName()), "Mid");

    // These bytes serve twice: they are parsed back now, and compared again after the refused
    // edits below.
    std::string bytes = Written(action);
    EXPECT_EQ(WordAt(bytes, 8), 3u);
    EXPECT_EQ(WordAt(bytes, 2), bytes.size());
    EXPECT_EQ(bytes.substr(bytes.size() - 4), "Memo") << "the form name behind the values";
    QDSimpleFieldsInFormAction back(ReadOne(bytes));
    EXPECT_EQ(back.GetFieldCount(), 3u);
    EXPECT_EQ(Str(back[2].GetFieldName()), "Second");
    EXPECT_EQ(Str(back.GetFormName()), "Memo");

    // A failing edit leaves both words; a deletion cut short at the end updates them.
    EXPECT_EQ(action.Insert(3, v), 0xC000001Bu);
    EXPECT_EQ(action.Delete(3, 1), 0xC000001Bu);
    EXPECT_EQ(Written(action), bytes);
    // With three values, deleting ten from position 1 removes the two that exist and returns a
    // warning. The count and the length word have to follow, since a reader uses both to find the
    // form name.
    EXPECT_EQ(action.Delete(1, 10), 0xD0000110u);
    EXPECT_EQ(action.GetFieldCount(), 1u);
    std::string shorter = Written(action);
    EXPECT_EQ(WordAt(shorter, 8), 1u);
    EXPECT_EQ(WordAt(shorter, 2), shorter.size());
    {
        ThrowAllErrors on;
        // One value is left when five are to be deleted. The call gives its warning as a return
        // value even with throw-all-errors on, and the deletion is done, as the count of 0 shows.
        EXPECT_EQ(Thrown([&] { return action.Delete(0, 5); }), 0u) << "a warning is never thrown";
    }
    EXPECT_EQ(action.GetFieldCount(), 0u);
}

TEST_F(ActionsUseTest, AFieldsInFormRecordWhoseFormNameDoesNotFitIsRefused)
{
    const std::string text = Le16(TYPE_TEXT) + "yes";
    // "Memo" has 4 bytes, so 5 overruns the record by one and 200 by far. The body is built
    // directly because its constructor reports the damage by throwing.
    for (int formLength : {5, 200}) {
        std::string record = FieldsInForm({FieldValue(1, "A", text)}, "Memo", formLength);
        EXPECT_EQ(Thrown([&] { QDSimpleFieldsInFormActionBody body(0xFF89, record.data(), (DWORD)record.size()); }),
                  0xC000009Cu)
            << formLength;
    }
    // Field values reaching past the record's end, and a form name then: refused too.
    std::string past = FieldsInForm({FieldValue(1, "A", text)}, "Memo");
    // With 12 fixed bytes, a length of 14 leaves 2 bytes for a field value that needs at least 12
    // of its own. The limit that counts is the record's stated length, not the larger buffer
    // behind it.
    past[2] = char(14);  // the record says it ends inside its first value
    past[3] = 0;
    std::vector<char> exact(past.begin(), past.end());
    EXPECT_EQ(Thrown([&] { QDSimpleFieldsInFormActionBody body(0xFF89, exact.data(), (DWORD)exact.size()); }),
              0xC000009Cu);
}

/* ---- folder and database actions ---- */

TEST_F(ActionsUseTest, FolderActionsOfEachKindWriteTheirSignatureAndNameLength)
{
    const std::pair<QDSIMPLEACTIONTYPE, WORD> kinds[] = {{QDSIMPLEACTIONTYPE_FOLDER_8D, 0xFF8D},
                                                         {QDSIMPLEACTIONTYPE_FOLDER_8C, 0xFF8C},
                                                         {QDSIMPLEACTIONTYPE_FOLDER_8E, 0xFF8E}};
    for (const auto& k : kinds) {
        QDSimpleFolderAction folder(k.first);
        // The kind given at construction decides the signature. A folder action needs this choice,
        // which is why its default constructor gives an empty handle that the setters below do not
        // fill.
        EXPECT_EQ(WordAt(Written(folder), 0), k.second);
        EXPECT_EQ(folder.GetSimpleActionType(), k.first);
    }
    EXPECT_EQ(Thrown([] { QDSimpleFolderAction wrong(QDSIMPLEACTIONTYPE_FIELDS_IN_FORM); }), 0xC0000019u);

    QDSimpleFolderAction folder(QDSIMPLEACTIONTYPE_FOLDER_8C);
    ASSERT_EQ(folder.SetFolderName(QDString("abc")), 0u);
    std::string bytes = Written(folder);
    EXPECT_EQ(bytes.size(), 16u);
    // The length word says 15 while 16 bytes are written. Most setters in these tests count the
    // pad, so code that steps over records has to round this length up itself.
    EXPECT_EQ(WordAt(bytes, 2), 15u) << "the folder name setter stores the length without the pad";
    EXPECT_EQ(WordAt(bytes, 8), 3u);
    EXPECT_EQ(bytes[15], '\0');
    ASSERT_EQ(folder.SetCreateNewFolder(1), 0u);
    ASSERT_EQ(folder.SetPrivateFolder(1), 0u);
    EXPECT_EQ(DwordAt(Written(folder), 4), 3u);
    // Turning one option off must leave the other on; they share the flags word.
    ASSERT_EQ(folder.SetCreateNewFolder(0), 0u);
    EXPECT_EQ(folder.GetPrivateFolder(), 1);
    EXPECT_EQ(folder.GetCreateNewFolder(), 0);

    QDSimpleFolderAction empty;
    EXPECT_EQ(empty.SetFolderName(QDString("x")), 0xC000001Eu);
    EXPECT_EQ(empty.SetPrivateFolder(1), 0xC000001Eu);
    EXPECT_TRUE(empty.IsNull()) << "folder setters make no body";

    // A stored 0xFF8E record is kind 9 and keeps its signature, reserved word and other bits.
    const std::string stored = Folder(0xFF8E, "Archive", 0x40000002, 0x1234);
    QDSimpleAction element = ReadOne(stored);
    EXPECT_EQ(element.GetSimpleActionType(), QDSIMPLEACTIONTYPE_FOLDER_8E);
    EXPECT_EQ(Written(element), stored + '\0');
    // Converting a plain handle to a typed one copies the body, so renaming the converted action
    // does not reach the list element. The signature and the unused bits go into the copy too.
    QDSimpleFolderAction converted(element);
    EXPECT_EQ(converted.GetSimpleActionType(), QDSIMPLEACTIONTYPE_FOLDER_8E);
    EXPECT_NE(converted.GetSimpleFolderActionBody(), element.GetSimpleActionBody()) << "a copy";
    EXPECT_EQ(Written(converted), stored + '\0');
    ASSERT_EQ(converted.SetFolderName(QDString("Other")), 0u);
    EXPECT_EQ(Written(element), stored + '\0') << "the list's element is untouched";

    QDSimpleDatabaseAction db;
    ASSERT_EQ(db.SetServerName(QDString("abc")), 0u);
    EXPECT_EQ(Thrown([&] { QDSimpleFolderAction wrong{QDSimpleAction(db)}; }), 0xC0000021u);
}

TEST_F(ActionsUseTest, DatabaseActionsAreMadeByTheirSettersAndCopiedApart)
{
    QDSimpleDatabaseAction action;
    EXPECT_EQ(Thrown([&] { action.GetServerName(); }), 0xC000001Eu);
    ASSERT_EQ(action.SetServerName(QDString("abc")), 0u);
    std::string bytes = Written(action);
    EXPECT_EQ(WordAt(bytes, 0), 0xFF87u);
    EXPECT_EQ(WordAt(bytes, 2), 16u) << "the database setters count the pad";
    ASSERT_EQ(action.SetDatabasePathname(QDString("mail\\jo.vdx")), 0u);
    ASSERT_EQ(action.SetDeleteFromSource(1), 0u);
    bytes = Written(action);
    // Server and path stand next to each other without a separator. The two lengths in the fixed
    // part are what divide them: 3 bytes for "abc" and 11 for the path, which makes an even record
    // of 26.
    EXPECT_EQ(bytes.substr(12), "abcmail\\jo.vdx");
    EXPECT_EQ(DwordAt(bytes, 4), 1u);

    QDSimpleDatabaseAction copy;
    copy = action;
    ASSERT_EQ(copy.SetServerName(QDString("Other")), 0u);
    EXPECT_EQ(Str(action.GetServerName()), "abc");
    // A database action cannot be made from an empty plain handle, while a modify-field action
    // can. The table of kinds further down records this difference.
    EXPECT_EQ(Thrown([] { QDSimpleDatabaseAction fromEmpty{QDSimpleAction()}; }), 0xC000001Eu);

    // A stored record whose length word counts the pad byte.
    const std::string counted = Database("abc", "", 0x10000001, 16) + '\0';
    QDSimpleDatabaseAction read(ReadOne(counted));
    EXPECT_EQ(Written(read), counted);
    EXPECT_EQ(read.GetDeleteFromSource(), 1);
    ASSERT_EQ(read.SetDatabasePathname(QDString("x")), 0u);
    std::string after = Written(read);
    EXPECT_EQ(WordAt(after, 2), after.size());
    EXPECT_EQ(DwordAt(after, 4), 0x10000001u) << "bits it does not own survive";
}

/* ---- send-reply, run-agent and run-formula actions ---- */

TEST_F(ActionsUseTest, SendReplyActionsStartWithRepliesToAgentsOff)
{
    QDSimpleSendReplyAction reply;
    EXPECT_EQ(Thrown([&] { reply.GetReplyToAll(); }), 0xC000001Eu);
    ASSERT_EQ(reply.SetReplyOnce(0), 0u) << "a setter makes the action";
    EXPECT_EQ(reply.GetReplyToAll(), 0);
    EXPECT_EQ(reply.GetIncludeDocument(), 0);
    EXPECT_EQ(reply.GetSaveMessage(), 0);
    EXPECT_EQ(reply.GetReplyOnce(), 0);
    EXPECT_EQ(reply.GetReplyToAgents(), 0);
    EXPECT_EQ(reply.HasMessageBody(), 0);
    EXPECT_EQ(Str(reply.GetMessageBody()), "");
    // The agent option is stored inverted: bit 0x08 set means replies to agents are off. A new
    // action therefore has flags 0x08, and turning the option on brings them to 0.
    EXPECT_EQ(DwordAt(Written(reply), 4), 0x08u);
    ASSERT_EQ(reply.SetReplyToAgents(1), 0u);
    EXPECT_EQ(DwordAt(Written(reply), 4), 0u);
    ASSERT_EQ(reply.SetReplyToAgents(0), 0u);
    EXPECT_EQ(DwordAt(Written(reply), 4), 0x08u);

    ASSERT_EQ(reply.SetMessageBody(QDString("abc")), 0u);
    // 10 fixed bytes and 3 letters are 13; the length word says 14 because it counts the pad,
    // while the text length at offset 8 stays 3.
    std::string bytes = Written(reply);
    EXPECT_EQ(WordAt(bytes, 8), 3u);
    EXPECT_EQ(WordAt(bytes, 2), Even(10 + 3));
    EXPECT_EQ(bytes, Reply("abc", 0x08, 14) + '\0');

    // Stored: a pad byte counted by the length word, and bytes behind the text, come back.
    for (const std::string& stored : {Reply("abc", 0x80000008, 14) + '\0', Reply("ab", 0x11, -1, "tail")}) {
        QDSimpleSendReplyAction read(ReadOne(stored));
        EXPECT_EQ(Written(read), Padded(stored));
        EXPECT_EQ(read.GetSize(), WordAt(Padded(stored), 2));
    }
    EXPECT_EQ(Thrown([] { QDSimpleSendReplyAction c{QDSimpleAction()}; }), 0xC000001Eu);
    QDSimpleSendMailAction mail;
    ASSERT_EQ(mail.SetSaveMessage(1), 0u);
    // The two mail kinds are separate classes, so a send-mail body is refused by the conversion,
    // although both have a save option and a message body.
    EXPECT_EQ(Thrown([&] { QDSimpleSendReplyAction c{QDSimpleAction(mail)}; }), 0xC0000021u);
}

TEST_F(ActionsUseTest, RunAgentAndRunFormulaActionsKeepWhatTheyDoNotInterpret)
{
    QDSimpleRunAgentAction fromEmpty{QDSimpleAction()};
    EXPECT_EQ(Str(fromEmpty.GetAgentName()), "") << "an empty plain handle gives a new action";
    // The default record is 4 bytes of header and 8 zero bytes: no name and no value in either
    // uninterpreted word.
    EXPECT_EQ(Written(fromEmpty), Le16(0xFF90) + Le16(12) + std::string(8, '\0'));

    const std::string agent = RunAgent("Archive", 0x11223344, 0x5566);
    QDSimpleRunAgentAction read(ReadOne(agent));
    EXPECT_EQ(Str(read.GetAgentName()), "Archive");
    // Replacing the name rebuilds the record, from 19 bytes to 17 with one pad, so the words at
    // offsets 4 and 10 have to be carried over.
    ASSERT_EQ(read.SetAgentName(QDString("Purge")), 0u);
    std::string bytes = Written(read);
    EXPECT_EQ(DwordAt(bytes, 4), 0x11223344u);
    EXPECT_EQ(WordAt(bytes, 10), 0x5566u);
    EXPECT_EQ(WordAt(bytes, 2), Even(12 + 5));
    EXPECT_EQ(bytes.substr(12, 5), "Purge");

    // A run-formula record under 0xFF92 is read as this kind and written back with its signature.
    QDFormula formula(QDString("FIELD Status := \"Done\""));
    const std::string code(formula.GetCode(), formula.GetCodeLength());
    const std::string stored = RunFormula(0xFF92, code, 0x00000103);
    QDSimpleActions list;
    ASSERT_EQ(Parse(list, Head() + Padded(stored)), 0u);
    // The list reports the signature that belongs to the kind, 0xFF84, although the stored record
    // has 0xFF92. Writing the action uses the stored one, as checked below.
    EXPECT_EQ(list.GetFirstActionSignature(), 0xFF84u);
    QDSimpleRunFormulaAction run(list[0]);
    EXPECT_EQ(run.GetSelectDocuments(), 1);
    EXPECT_EQ(run.GetCopyToNewDocument(), 1);
    // The flags go from 0x103 to 0x101: just bit 0x02 is cleared, and bit 0x100, which has no
    // accessor here, stays.
    ASSERT_EQ(run.SetCopyToNewDocument(0), 0u);
    bytes = Written(run);
    EXPECT_EQ(WordAt(bytes, 0), 0xFF92u);
    EXPECT_EQ(DwordAt(bytes, 4), 0x00000101u);
    QDFormula back;
    ASSERT_EQ(run.GetFormula(&back), 0u);
    EXPECT_EQ(std::string(back.GetCode(), back.GetCodeLength()), code);

    // No formula: the getter gives an empty one. The record is written back as it was read (a
    // list holding it can still be stored), and a formula without code is refused.
    const std::string bare = RunFormula(0xFF84, "", 0x4);
    QDSimpleRunFormulaAction none(ReadOne(bare));
    // The handle starts with a formula in it so that the null check below proves the getter
    // replaced it and did not merely leave it alone.
    QDFormula empty(QDString("2"));
    ASSERT_EQ(none.GetFormula(&empty), 0u);
    EXPECT_TRUE(empty.IsNull());
    EXPECT_EQ(Written(none), bare);
    // The refused call must not touch the record, so the same bytes are compared before and after
    // it. Setting a real formula then puts its code right behind the 10 fixed bytes.
    EXPECT_EQ(none.SetFormula(QDFormula()), 0xC000001Eu);
    EXPECT_EQ(Written(none), bare);
    ASSERT_EQ(none.SetFormula(formula), 0u);
    EXPECT_EQ(Written(none).substr(10), Padded(code));
}

/* For each typed kind: what a conversion of an empty plain handle gives, and that assigning an
 * empty handle of the kind is refused with the target left as it was. */
template <class Typed>
void EmptyHandlesOfTheKind(const char* name, bool conversionGivesDefault, std::function<QDRESULT(Typed&)> set)
{
    SCOPED_TRACE(name);
    QDRESULT converted = Thrown([] { Typed made{QDSimpleAction()}; });
    EXPECT_EQ(converted, conversionGivesDefault ? 0u : 0xC000001Eu);
    // The setter passed in creates the target's body, since a typed handle starts empty. The body
    // pointer and the bytes are both kept: the first shows that the body was not replaced, the
    // second that it was not altered.
    Typed target;
    ASSERT_EQ(set(target), 0u);
    const std::string before = Written(target);
    QDSimpleActionBody* body = target.GetSimpleActionBody();
    Typed empty;
    EXPECT_EQ(Thrown([&] { target = empty; }), 0xC000001Eu);
    EXPECT_EQ(target.GetSimpleActionBody(), body);
    EXPECT_EQ(Written(target), before);
    EXPECT_EQ(Thrown([&] { Typed copy(empty); }), 0xC000001Eu);
}

TEST_F(ActionsUseTest, EmptyHandlesConvertAsTheirKindSaysAndAreNotAssigned)
{
    // The flag says whether converting an empty plain handle makes a new default action (true) or
    // throws (false). The generic lambdas work because the kind is named explicitly, which fixes
    // the function type they convert to.
    EmptyHandlesOfTheKind<QDSimpleModifyFieldAction>("modify field", true, [](auto& a) {
        return a.SetFieldName(QDString("F"));
    });
    EmptyHandlesOfTheKind<QDSimpleFieldsInFormAction>("fields in form", true, [](auto& a) {
        return a.SetFormName(QDString("F"));
    });
    EmptyHandlesOfTheKind<QDSimpleDatabaseAction>("database", false, [](auto& a) {
        return a.SetServerName(QDString("S"));
    });
    EmptyHandlesOfTheKind<QDSimpleSendReplyAction>("send reply", false, [](auto& a) {
        return a.SetMessageBody(QDString("M"));
    });
    EmptyHandlesOfTheKind<QDSimpleRunAgentAction>("run agent", true, [](auto& a) {
        return a.SetAgentName(QDString("A"));
    });
    EmptyHandlesOfTheKind<QDSimpleRunFormulaAction>("run formula", true, [](auto& a) {
        return a.SetFormula(QDFormula(QDString("1")));
    });
    EmptyHandlesOfTheKind<QDSimpleSendMailAction>("send mail", false, [](auto& a) {
        return a.SetToString(QDString("jo"));
    });
    EmptyHandlesOfTheKind<QDSimpleSendNewsletterAction>("send newsletter", false, [](auto& a) {
        return a.SetViewName(QDString("V"));
    });
    // A folder action cannot be made without a kind; assignment of an empty one is refused all
    // the same.
    QDSimpleFolderAction folder(QDSIMPLEACTIONTYPE_FOLDER_8D);
    QDSimpleFolderAction empty;
    EXPECT_EQ(Thrown([&] { folder = empty; }), 0xC000001Eu);
    EXPECT_FALSE(folder.IsNull());
}

TEST_F(ActionsUseTest, ATypedActionAppendedToAListIsThatElement)
{
    QDSimpleSendReplyAction reply;
    ASSERT_EQ(reply.SetMessageBody(QDString("Thanks")), 0u);
    QDSimpleActions list;
    // Appending puts the action's own body into the list, so a setter called later on reply
    // changes the stored element. Field values behave differently: a fields-in-form action copies
    // what it is given.
    ASSERT_EQ(list.Append(reply), 0u);
    ASSERT_EQ(reply.SetMessageBody(QDString("Thank you")), 0u);
    QDSimpleSendReplyAction element(list[0]);
    EXPECT_EQ(Str(element.GetMessageBody()), "Thank you") << "the setter reached the element";
    std::string stream = Written(list);
    // The length word is at offset 2 of the first record behind the header. "Thank you" has 9
    // letters, so 10 + 9 = 19 is rounded up to 20.
    EXPECT_EQ(WordAt(stream, Head().size() + 2), Even(10 + 9)) << "its length word too";

    ASSERT_EQ(element.SetMessageBody(QDString("x")), 0u);
    EXPECT_EQ(Str(reply.GetMessageBody()), "Thank you") << "a converted element is a copy";
    EXPECT_EQ(Written(list), stream);

    QDSimpleSendReplyAction other;
    other = reply;
    ASSERT_EQ(other.SetReplyToAll(1), 0u);
    EXPECT_EQ(reply.GetReplyToAll(), 0);
}

/* ---- send-mail and send-newsletter actions ---- */

TEST_F(ActionsUseTest, SendMailFieldsAreTextsOrFormulasAndStayPresentOnceSet)
{
    QDSimpleSendMailAction mail;
    EXPECT_EQ(Thrown([&] { mail.IsToFormula(); }), 0xC000001Eu);
    EXPECT_EQ(Thrown([&] { mail.HasToField(); }), 0xC000001Eu);
    EXPECT_EQ(Thrown([&] { mail.GetToString(); }), 0xC000001Eu);
    QDFormula f;
    EXPECT_EQ(mail.GetToFormula(&f), 0xC000001Eu);

    // Setting even an empty text makes the field present, and it also creates the action. Presence
    // is judged by the field's stored length, which is 2 here and not 0.
    ASSERT_EQ(mail.SetToString(QDString("")), 0u);
    EXPECT_EQ(mail.GetSaveMessage(), 0);
    EXPECT_EQ(mail.GetIncludeDocument(), 0);
    EXPECT_EQ(mail.GetIncludeDoclink(), 0);
    EXPECT_TRUE(mail.HasToField());
    EXPECT_FALSE(mail.HasCCField() || mail.HasBCCField() || mail.HasSubjectField() || mail.HasMessageBody());
    EXPECT_EQ(Str(mail.GetToString()), "");
    EXPECT_EQ(WordAt(Written(mail), 8), 2u) << "an empty text takes two bytes";
    // A field that was not set has an error of its own, 0xC00000F2. Asking a formula field for
    // text gives 0xC00000F4, and asking a text field for a formula gives 0xC00000F3, so a caller
    // can tell the three cases apart.
    EXPECT_EQ(Thrown([&] { mail.GetCCString(); }), 0xC00000F2u);
    EXPECT_EQ(mail.GetCCFormula(&f), 0xC00000F2u);

    QDFormula to(QDString("\"jo@acme\""));
    ASSERT_EQ(mail.SetToFormula(to), 0u);
    EXPECT_TRUE(mail.IsToFormula());
    EXPECT_EQ(Thrown([&] { mail.GetToString(); }), 0xC00000F4u);
    // Setting a text over a formula switches the field's kind back; the two forms replace each
    // other and do not coexist.
    ASSERT_EQ(mail.SetToString(QDString("jo")), 0u);
    EXPECT_FALSE(mail.IsToFormula());
    EXPECT_EQ(mail.GetToFormula(&f), 0xC00000F3u);
    EXPECT_EQ(Str(mail.GetToString()), "jo");

    ASSERT_EQ(mail.SetSaveMessage(1), 0u);
    const DWORD flags = DwordAt(Written(mail), 4);
    ASSERT_EQ(mail.SetMessageBody(QDString("Body text")), 0u);
    EXPECT_EQ(DwordAt(Written(mail), 4), flags) << "the message body leaves the flags";
    EXPECT_EQ(Str(mail.GetMessageBody()), "Body text");
    ASSERT_EQ(mail.SetSubjectFormula(QDFormula(QDString("Subject"))), 0u);

    // Read back and written again: the same bytes.
    std::string bytes = Written(mail);
    EXPECT_EQ(WordAt(bytes, 2), bytes.size());
    QDSimpleSendMailAction read(ReadOne(bytes));
    EXPECT_EQ(Str(read.GetToString()), "jo");
    EXPECT_TRUE(read.IsSubjectFormula());
    EXPECT_EQ(Written(read), bytes);

    // A plain handle shares the body; a typed copy does not.
    QDSimpleAction shared(mail);
    // The typed copy is taken before the CC text is set, and this order is what the test relies
    // on. The plain handle sees the change because it shares the body; the copy made earlier does
    // not.
    QDSimpleSendMailAction copy(shared);
    ASSERT_EQ(mail.SetCCString(QDString("boss")), 0u);
    EXPECT_TRUE(QDSimpleSendMailAction(shared).HasCCField());
    EXPECT_FALSE(copy.HasCCField());
}

TEST_F(ActionsUseTest, SendNewslettersLayOutTheirViewNameAndFields)
{
    QDSimpleSendNewsletterAction letter;
    ASSERT_EQ(letter.SetViewName(QDString("abc")), 0u);
    EXPECT_EQ(letter.GetIncludeSummary(), 1);
    EXPECT_EQ(letter.HasGatherCount(), 0);
    // The gather count has no default: the getter throws until a count is set, so callers have to
    // ask HasGatherCount first. Setting 0 later removes the count again.
    EXPECT_EQ(Thrown([&] { letter.GetGatherCount(); }), 0xC00000F5u);
    EXPECT_FALSE(letter.HasToField() || letter.HasMessageBody());
    ASSERT_EQ(letter.SetToString(QDString("ab")), 0u);

    const DWORD fixed = L(ODS_CDACTIONNEWSLETTER);
    std::string bytes = Written(letter);
    // The view name is stored bare as 3 bytes, while the To text takes 4: its 2 letters and two
    // zero bytes. The 7 bytes are then padded to 8.
    EXPECT_EQ(bytes.substr(fixed), Padded(std::string("abcab\0\0", 7)));
    EXPECT_EQ(WordAt(bytes, 12), 3u);
    EXPECT_EQ(WordAt(bytes, 16), 4u);
    QDSimpleSendNewsletterAction read(ReadOne(bytes));
    EXPECT_EQ(Str(read.GetViewName()), "abc");
    EXPECT_EQ(Str(read.GetToString()), "ab");

    ASSERT_EQ(letter.SetGatherCount(5), 0u);
    EXPECT_EQ(letter.GetGatherCount(), 5u);
    ASSERT_EQ(letter.SetGatherCount(0), 0u);
    EXPECT_EQ(letter.HasGatherCount(), 0);

    QDSimpleAction plain(letter);
    EXPECT_EQ(Thrown([&] { QDSimpleSendMailAction wrong(plain); }), 0xC0000021u);
    QDSimpleSendNewsletterAction copy(plain);
    ASSERT_EQ(copy.SetViewName(QDString("Other")), 0u);
    EXPECT_EQ(Str(letter.GetViewName()), "abc");

    // A stored text field without a zero byte is read as the whole field and no further; bytes
    // past the known parts stay behind the message body.
    std::string stored = Le16(0xFF86) + Le16(0) + Le32(0) + Le16(4) + Le16(0) + Le16(0) + Le16(0) + Le16(2) +
                         "abcd" + std::string("m\0", 2) + "EXTRA!";
    // The fixed part is 18 bytes, followed by 4 for the To text, 2 for the message and 6 extra, 30
    // in total. The low byte alone can hold that length.
    stored[2] = char(stored.size());
    QDSimpleSendMailAction mail(ReadOne(stored));
    EXPECT_EQ(Str(mail.GetToString()), "abcd");
    EXPECT_EQ(Str(mail.GetMessageBody()), "m");
    EXPECT_EQ(Written(mail), stored);
}

TEST_F(ActionsUseTest, SendMailTextsThatWouldPassTheLengthWordsAreNotWrittenWithLyingLengths)
{
    // The longest text a field can hold is 65533 bytes; with the fixed part the record cannot hold
    // it, and whatever the setter does, what the action writes must describe itself.
    QDSimpleSendMailAction mail;
    ASSERT_EQ(mail.SetToString(QDString("jo")), 0u);
    const std::string before = Written(mail);
    // Two bytes go with each text, so 65533 letters fill a 16-bit field length exactly. The fixed
    // part and the "jo" field push the whole record over the limit.
    QDString huge(std::string(65533, 'x').c_str());
    QDRESULT status = mail.SetSubjectString(huge);
    EXPECT_NE(status, 0u) << "a record longer than its length word can say is refused";
    // Written also checks that the size reported and the bytes produced agree, so a setter that
    // failed halfway would show up here even before the comparison.
    std::string after = Written(mail);
    EXPECT_EQ(WordAt(after, 2), after.size());
    EXPECT_EQ(after, before) << "and the refusal changes nothing";
}

/* A typed handle on the very body a plain handle holds (a conversion would copy it). */
template <class Typed, class Body>
Typed On(QDSimpleAction& action)
{
    // The cast is unchecked, so the handle class and the body class must match the action's real
    // kind. Had the setter run on a converted copy, the action under test would not have changed.
    return Typed(static_cast<Body*>(action.GetSimpleActionBody()));
}
// The kind is pasted into both the handle and the body name, which keeps the pair used for the
// unchecked cast from drifting apart.
#define ON(Kind, action) On<QDSimple##Kind##Action, QDSimple##Kind##ActionBody>(action)
/* A new action of the kind made by one text setter. */
template <class Typed>
QDSimpleAction Made(QDRESULT (Typed::*set)(const QDString&), const char* text = "v")
{
    Typed made;
    EXPECT_EQ((made.*set)(QDString(text)), 0u);
    // The plain handle shares the body of made, so the action survives this function.
    return QDSimpleAction(made);
}

/* Each text setter at the edge of the 16-bit length word: a record that still fits is stored with
 * a length word that says its size, one byte more is refused and changes nothing. */
TEST_F(ActionsUseTest, TextSettersStopAtTheLengthWord)
{
    // A case separates making the action from setting the long text, because the record must first
    // exist with known bytes that a refusal can be compared with.
    struct Case {
        const char* name;
        std::function<QDSimpleAction()> make;
        std::function<QDRESULT(QDSimpleAction&, const QDString&)> set;
        DWORD room; /* bytes of text that bring the record to its largest even size */
        bool padCounted; /* the length word counts the pad byte */
    };
    // Folder actions need a kind and their setters make no body, so Made cannot build one.
    auto folder = [] { return QDSimpleAction(QDSimpleFolderAction(QDSIMPLEACTIONTYPE_FOLDER_8D)); };
    // The room is what remains of 0xFFFE, the largest even size a word can state, after the fixed
    // part and the other texts. For modify field that is 65534 - 12 - 1 = 65521, the 1 being the
    // value "v"; the newsletter loses 2 more bytes to its empty message body.
    const Case cases[] = {
        {"modify field name",
         [] { return Made<QDSimpleModifyFieldAction>(&QDSimpleModifyFieldAction::SetValueString); },
         [](QDSimpleAction& a, const QDString& t) { return ON(ModifyField, a).SetFieldName(t); },
         0xFFFE - 12 - 1, true},
        {"folder name", folder,
         [](QDSimpleAction& a, const QDString& t) { return ON(Folder, a).SetFolderName(t); },
         0xFFFE - 12, false},
        {"database path", [] { return Made<QDSimpleDatabaseAction>(&QDSimpleDatabaseAction::SetServerName, "srv"); },
         [](QDSimpleAction& a, const QDString& t) { return ON(Database, a).SetDatabasePathname(t); },
         0xFFFE - 12 - 3, true},
        {"reply message", [] { return Made<QDSimpleSendReplyAction>(&QDSimpleSendReplyAction::SetMessageBody, ""); },
         [](QDSimpleAction& a, const QDString& t) { return ON(SendReply, a).SetMessageBody(t); },
         0xFFFE - 10, true},
        {"agent name", [] { return Made<QDSimpleRunAgentAction>(&QDSimpleRunAgentAction::SetAgentName); },
         [](QDSimpleAction& a, const QDString& t) { return ON(RunAgent, a).SetAgentName(t); },
         0xFFFE - 12, true},
        {"newsletter view name",
         [] { return Made<QDSimpleSendNewsletterAction>(&QDSimpleSendNewsletterAction::SetMessageBody, ""); },
         [](QDSimpleAction& a, const QDString& t) { return ON(SendNewsletter, a).SetViewName(t); },
         (DWORD)(0xFFFE - L(ODS_CDACTIONNEWSLETTER) - 2), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDSimpleAction action = c.make();
        const std::string before = Written(action);
        // The overlong text is tried first, while the action still has its small record. One byte
        // over the room makes 65535, whose padded size of 65536 no longer fits the length word.
        QDRESULT status = c.set(action, QDString(std::string(c.room + 1, 'x').c_str()));
        EXPECT_NE(status, 0u) << "one byte too many";
        EXPECT_EQ(Written(action), before) << "the refusal changes nothing";
        ASSERT_EQ(c.set(action, QDString(std::string(c.room, 'x').c_str())), 0u) << "the largest that fits";
        std::string bytes = Written(action);
        EXPECT_EQ(bytes.size(), 0xFFFEu);
        const DWORD word = WordAt(bytes, 2);
        EXPECT_EQ(c.padCounted ? word : Even(word), bytes.size()) << "the length word says the record's size";
        QDSimpleActions list;
        // Reading the largest record back shows that its length word is usable and not merely
        // equal to the size.
        ASSERT_EQ(Parse(list, Head() + bytes), 0u) << "and the record reads back";
        EXPECT_EQ(Written(list).substr(Head().size()), bytes);
    }
}

#undef ON

TEST_F(ActionsUseTest, StreamsAreReadFromPlatformMemory)
{
    const std::string stream = Head() + std::string{char(0x88), 6} + Le32(5) + Padded(ModifyField("abc", "x"));
    MEMHANDLE memory = 0;
    ASSERT_EQ(PcMemAlloc(0, (DWORD)stream.size() + 8, &memory), 0);
    // The stream is put 8 bytes into the block so that the offset argument matters; a reader
    // starting at the block's beginning would find no header there.
    char* at = static_cast<char*>(PcMemLock(memory));
    std::memcpy(at + 8, stream.data(), stream.size());
    PcMemUnlock(memory);
    QDSimpleActions list;
    EXPECT_EQ(list.ParseSimpleActions((WORD)memory, 8, (DWORD)stream.size()), 0u);
    EXPECT_EQ(Kinds(list), (std::vector<int>{QDSIMPLEACTIONTYPE_GENERIC_88, QDSIMPLEACTIONTYPE_MODIFY_FIELD}));
    // The reader has to balance its own lock, and the test has already released the one it took
    // for the copy.
    EXPECT_EQ(PcMemLockCount(memory), 0u) << "unlocked again";
    EXPECT_EQ(Written(list), stream);
    PcMemFree(memory);
    QDSimpleActions none;
    // A zero handle is refused before a lock is tried, whatever length is given.
    EXPECT_EQ(none.ParseSimpleActions((WORD)0, 0, (DWORD)stream.size()), 0xC0000019u);
}

/* A stream read from platform memory is read within its block, and the block is unlocked however
 * the read ends: a range past the block's end is refused, and a failure thrown to a caller with
 * throw-all-errors on leaves no lock behind. */
TEST_F(ActionsUseTest, StreamsInPlatformMemoryStayWithinTheirBlockAndAreUnlockedOnAThrow)
{
    const std::string stream = Head() + std::string{char(0x88), 6} + Le32(5) + Padded(ModifyField("abc", "x"));
    const DWORD size = (DWORD)stream.size();
    MEMHANDLE memory = 0;
    // The block is exactly as long as the stream, so the ranges below can be placed right at its
    // end.
    ASSERT_EQ(PcMemAlloc(0, size, &memory), 0);
    std::memcpy(PcMemLock(memory), stream.data(), size);
    PcMemUnlock(memory);
    struct Range {
        DWORD offset, length;
    };
    // The four ranges run one byte over, start late with the full length, start past the end with
    // nothing to read, and wrap around. In the last, size + 0xFFFFFFFF is size - 1 in 32 bits, so
    // a check that just added the two would accept it.
    for (Range range : {Range{0, size + 1}, Range{2, size}, Range{size + 1, 0}, Range{size, 0xFFFFFFFFu}}) {
        QDSimpleActions list;
        EXPECT_EQ(list.ParseSimpleActions((WORD)memory, range.offset, range.length), 0xC0000019u)
            << range.offset << "+" << range.length << " lies past the block";
        EXPECT_EQ(PcMemLockCount(memory), 0u);
    }
    QDSimpleActions whole;
    EXPECT_EQ(whole.ParseSimpleActions((WORD)memory, 0, size), 0u) << "the whole block still reads";
    PcMemFree(memory);

    // The count is taken after the first block was freed and before the next is allocated, so that
    // the comparison at the end concerns this part alone.
    const DWORD inUse = PcMemHandlesInUse();
    const std::string cut{char(0x81), 9, 0};  // a header longer than the stream
    ASSERT_EQ(PcMemAlloc(0, (DWORD)cut.size(), &memory), 0);
    std::memcpy(PcMemLock(memory), cut.data(), cut.size());
    PcMemUnlock(memory);
    QDRESULT thrown = 0;
    {
        // The inner block ends the throwing mode before the checks below run. The status is thrown
        // as a plain QDRESULT and is caught as one.
        QDThrowAllErrorsScope all;
        QDSimpleActions list;
        try {
            (void)list.ParseSimpleActions((WORD)memory, 0, (DWORD)cut.size());  // called for what it throws
        } catch (QDRESULT status) {
            thrown = status;
        }
    }
    EXPECT_EQ(thrown, 0xC000009Cu);
    EXPECT_EQ(PcMemLockCount(memory), 0u) << "the failure thrown left the block unlocked";
    EXPECT_EQ(PcMemFree(memory), 0) << "and it can be freed";
    EXPECT_EQ(PcMemHandlesInUse(), inUse) << "no block is left behind";
}

/* ---- the list and its stream ---- */

TEST_F(ActionsUseTest, ListsReadStreamsAsTheirHeadersAndRecordsSay)
{
    QDSimpleActions list(new QDSimpleActionsBody());
    EXPECT_EQ(Written(list), Padded(Head())) << "a new list is its header record alone";

    // A header of odd length is padded when written.
    const std::string oddHead = std::string{char(0x81), 3, 'h'};
    QDSimpleActions odd;
    ASSERT_EQ(Parse(odd, oddHead), 0u);
    EXPECT_EQ(odd.GetCount(), 0u);
    EXPECT_EQ(Written(odd), oddHead + '\0');
    // Bytes 81 03 start a header record, and the list got its header from the first read, so a
    // second one is refused and the list stays as it was.
    EXPECT_EQ(Parse(odd, oddHead), 0xC000009Bu) << "a header into a list that has one";
    EXPECT_EQ(odd.GetCount(), 0u);

    // Records without a header are added behind the actions already there; the last record may
    // lack its pad byte.
    const std::string generic = std::string{char(0x88), 6} + Le32(1);
    // Without a header, the call adds to the list. The modify-field record is 15 bytes and ends
    // the input, so the reader must not insist on the pad byte.
    ASSERT_EQ(Parse(odd, generic + ModifyField("abc", "", 0)), 0u);
    EXPECT_EQ(Kinds(odd), (std::vector<int>{QDSIMPLEACTIONTYPE_GENERIC_88, QDSIMPLEACTIONTYPE_MODIFY_FIELD}));

    QDSimpleActions empty;
    EXPECT_EQ(Parse(empty, generic), 0xC000009Bu) << "an empty handle needs the header first";
    EXPECT_TRUE(empty.IsNull());
    EXPECT_EQ(Parse(empty, (std::string{char(0x81), 9, 0})), 0xC000009Cu) << "header longer than the input";

    // A record that runs past the input stops the reading; what came before stays. Never thrown.
    QDSimpleActions cut;
    {
        ThrowAllErrors on;
        QDRESULT status = 0;
        // The record states 18 bytes and 10 are there. The assignment to status inside the lambda
        // proves that the call returned, since a throw would have left it at 0.
        EXPECT_EQ(Thrown([&] { status = Parse(cut, Head() + generic + ModifyField("abcdef", "", 0).substr(0, 10)); }),
                  0u);
        EXPECT_EQ(status, 0xD000010Fu);
    }
    EXPECT_EQ(cut.GetCount(), 1u);

    // Script and Java records are refused at that record.
    for (WORD signature : {0xFF85, 0xFF93}) {
        QDSimpleActions refused;
        EXPECT_EQ(Parse(refused, Head() + generic + Le16(signature) + Le16(6) + Le16(0)), 0xC000009Bu);
        EXPECT_EQ(refused.GetCount(), 1u);
    }
}

TEST_F(ActionsUseTest, RecordsShorterThanTheirKindAreNotReadPastTheStream)
{
    // Each record says it is shorter than its own fixed part and ends the input; the reader must
    // not look past the stream (the buffer is exactly the stream's size).
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"generic of length 0", std::string{char(0x88), 0}},
        {"generic of length 2", std::string{char(0x91), 2}},
        {"modify field of length 4", Le16(0xFF82) + Le16(4)},
        {"send mail of length 4", Le16(0xFF86) + Le16(4)},
        {"folder of length 4", Le16(0xFF8C) + Le16(4)},
        {"fields in form of length 6", Le16(0xFF89) + Le16(6) + Le16(0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        QDSimpleActions list;
        QDRESULT status = 0;
        // Depending on the kind, the refusal may be thrown or returned, and either is accepted.
        // What counts is that no record shorter than its own fixed part is taken as an action.
        QDRESULT thrown = Thrown([&] { status = Parse(list, Head() + c.second); });
        EXPECT_TRUE(thrown || status) << "refused";
    }
}

TEST_F(ActionsUseTest, ListEditsKeepTheOrderAndCopiesKeepTheirOwnArray)
{
    QDSimpleActions list;
    EXPECT_EQ(list.Delete(0, 1), 0xC000001Eu);
    EXPECT_EQ(Thrown([&] { list.GetCount(); }), 0xC000001Eu);
    EXPECT_EQ(Thrown([&] { QDSimpleActions copy(list); }), 0xC000001Eu);
    const QDSIMPLEACTIONTYPE cycle[] = {QDSIMPLEACTIONTYPE_GENERIC_88, QDSIMPLEACTIONTYPE_GENERIC_8A,
                                        QDSIMPLEACTIONTYPE_GENERIC_8B, QDSIMPLEACTIONTYPE_GENERIC_91};
    std::vector<int> expected;
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(list.Append(QDSimpleAction(cycle[i % 4])), 0u);
        expected.push_back(cycle[i % 4]);
    }
    // Room for actions grows in steps of ten: the tenth still fits, and the eleventh, the folder,
    // raises the capacity to 20.
    EXPECT_EQ(list.GetSimpleActionsBody()->GetCapacity(), 10u);
    QDSimpleFolderAction folder(QDSIMPLEACTIONTYPE_FOLDER_8D);
    ASSERT_EQ(list.Append(folder), 0u);
    expected.push_back(QDSIMPLEACTIONTYPE_FOLDER_8D);
    EXPECT_EQ(list.GetSimpleActionsBody()->GetCapacity(), 20u);
    EXPECT_EQ(Kinds(list), expected);
    // The folder is renamed after it was appended, and the list's stream shows the new name
    // because the element is the same body.
    ASSERT_EQ(folder.SetFolderName(QDString("Kept")), 0u);
    EXPECT_NE(Written(list).find("Kept"), std::string::npos) << "the appended folder is the element";

    // A copy has its own array and the same stream.
    QDSimpleActions copy(list);
    EXPECT_EQ(Written(copy), Written(list));
    // Deleting from the copy must not move the elements of the source, so each list needs an array
    // of its own even while the actions in it are the same.
    ASSERT_EQ(copy.Delete(0, 5), 0u);
    EXPECT_EQ(list.GetCount(), 11u);
    EXPECT_EQ(copy.GetCount(), 6u);

    QDSimpleActions four;
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(four.Append(QDSimpleAction(cycle[i])), 0u);
    QDSimpleActions a(four), b(four), c(four), d(four);
    // Three edges of Delete on four actions: from 2 with too large a count removes two and warns,
    // from 4, the end itself, removes nothing and warns, and from 5 is an error.
    EXPECT_EQ(a.Delete(2, 5), 0xD0000110u);
    EXPECT_EQ(Kinds(a), (std::vector<int>{cycle[0], cycle[1]}));
    EXPECT_EQ(b.Delete(4, 1), 0xD0000110u);
    EXPECT_EQ(b.GetCount(), 4u);
    EXPECT_EQ(c.Delete(5, 1), 0xC000001Bu);
    EXPECT_EQ(c.GetCount(), 4u);
    ASSERT_EQ(d.Delete(3, 1), 0u);
    // A position past the end appends. The fields-in-form action is stricter and refuses an insert
    // at or past its count.
    ASSERT_EQ(d.Insert(100, QDSimpleAction(QDSIMPLEACTIONTYPE_GENERIC_8B)), 0u);
    EXPECT_EQ(Kinds(d), (std::vector<int>{cycle[0], cycle[1], cycle[2], QDSIMPLEACTIONTYPE_GENERIC_8B}));
    ASSERT_EQ(d.Insert(0, QDSimpleAction(QDSIMPLEACTIONTYPE_GENERIC_91)), 0u);
    EXPECT_EQ(Kinds(d)[0], QDSIMPLEACTIONTYPE_GENERIC_91);
    EXPECT_EQ(Thrown([&] { d[5]; }), 0xC000001Bu);
    EXPECT_EQ(Kinds(four).size(), 4u);

    QDSimpleActions fresh(new QDSimpleActionsBody());
    // A list without actions has no first signature and answers with all bits set, which no 16-bit
    // signature can equal.
    EXPECT_EQ(fresh.GetFirstActionSignature(), 0xFFFFFFFFu);
}

/* ---- actions ---- */

/* The records of a bar's stored value behind its type word and bar record. */
std::vector<std::string> ActionRecords(const std::string& value)
{
    std::vector<std::string> records;
    // The walk starts behind the fixed bytes of the value and reads a 32-bit length at offset 2 of
    // each record, so at least 6 bytes must remain.
    size_t at = L(ODS_CDACTIONBAR);
    while (at + 6 <= value.size()) {
        DWORD length = DwordAt(value, at + 2);
        // A zero length would keep the loop on the spot, and too large a one would leave the
        // value. Either ends the walk early, and the final check then fails.
        if (length == 0 || at + length > value.size())
            break;
        records.push_back(value.substr(at, length));
        at += length;
    }
    EXPECT_EQ(at, value.size()) << "the records fill the value exactly";
    return records;
}

class ActionBarUseTest : public ActionsUseTest {
protected:
    QDForm NewForm(const char* name)
    {
        QDForm form;
        EXPECT_EQ(db.CreateForm(QDString(name), &form), 0u);
        // The form is saved at once so that it has a note id by which its stored items can be read
        // and the form reopened.
        EXPECT_EQ(form.Save(), 0u);
        return form;
    }
    QDForm Reopened(QDForm& form)
    {
        // The id is read before Close and is then what finds the form again. Everything checked
        // afterwards comes from the stored note, not from the handle that wrote it.
        NOTEID id = form.GetNoteBody()->GetNoteID();
        EXPECT_EQ(form.Close(), 0u);
        QDForm again;
        EXPECT_EQ(db.GetFormXYZ(id, &again), 0u);
        if (!again.IsOpen()) {
            EXPECT_EQ(again.Open(), 0u);
        }
        return again;
    }
    static NOTEID IdOf(QDForm& form) { return form.GetNoteBody()->GetNoteID(); }
    /* A bar of the form with the default actions removed. */
    QDActions EmptyBar(QDForm& form)
    {
        QDActions bar;
        EXPECT_EQ(form.GetActions(&bar), 0u);
        // A form without a bar of its own answers with the default actions, so they are deleted to
        // give the tests a bar with known positions.
        EXPECT_EQ(bar.Delete(0, bar.GetCount()), 0u);
        return bar;
    }
    static std::vector<std::string> Titles(const QDActions& bar)
    {
        std::vector<std::string> titles;
        for (DWORD i = 0; i < bar.GetCount(); ++i)
            titles.push_back(Str(bar[i].GetTitle()));
        return titles;
    }
};

TEST_F(ActionBarUseTest, ActionsOfEveryKindAreSavedIntoAFormAndReadBack)
{
    const WORD H = L(ODS_CDACTION);
    {
        QDActionBody empty;
        // An action body with nothing in it still has its fixed record, and its flags start at
        // 0x019F. That includes 0x0080, the bit cleared when a hide-if formula is set.
        EXPECT_EQ(empty.GetRecord().Length, H);
        EXPECT_EQ(empty.GetRecord().Flags, 0x019Fu);
        EXPECT_EQ(empty.GetActionType(), QDACTIONTYPE_NONE);
        EXPECT_EQ(empty.GetSize(), Even(H));
    }
    QDFormula formula(QDString("FIELD Saved := 1"));
    const std::string code(formula.GetCode(), formula.GetCodeLength());
    QDFormula hide(QDString("Status = \"Done\""));
    const std::string hideCode(hide.GetCode(), hide.GetCodeLength());
    QDOrvaneScript script(QDString("Sub Click"), "\x01\x02\x03", 3);
    // The two scripts differ in source and in code length, so a mix-up between positions would
    // show when they are read back.
    QDOrvaneScript second(QDString("Sub Exit\n"), "\x09\x08", 2);
    QDSimpleModifyFieldAction modify;
    ASSERT_EQ(modify.SetFieldName(QDString("Status")), 0u);
    QDSimpleActions list;
    ASSERT_EQ(list.Append(QDSimpleAction(QDSIMPLEACTIONTYPE_GENERIC_88)), 0u);
    ASSERT_EQ(list.Append(modify), 0u);

    QDForm form = NewForm("Memo");
    QDActions bar = EmptyBar(form);
    QDAction odd(QDString("Odd"), formula);
    QDAction scripted(QDString("Run it"), script);
    ASSERT_EQ(scripted.SetHideIfFormula(hide), 0u);
    QDAction simple(QDString("Mark done"), list);
    QDAction command(QDString("Pass on"), formula);
    ASSERT_EQ(command.SetCommand(QDACTIONCOMMAND_FORWARD), 0u);
    QDAction late(QDString("Late"), second);
    // The order fixes the positions used below: 0 formula, 1 script with hide-if, 2 simple
    // actions, 3 command, 4 script.
    for (QDAction* a : {&odd, &scripted, &simple, &command, &late})
        ASSERT_EQ(bar.Append(*a), 0u);
    // SetActions puts the bar on the form and Save stores the note, so the items can be read by id
    // after both.
    ASSERT_EQ(form.SetActions(bar), 0u);
    ASSERT_EQ(form.Save(), 0u);

    const NOTEID id = IdOf(form);
    std::vector<std::string> values = StoredValues(id, "$ACTIONS");
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0].size(), bar.GetSize());
    std::vector<std::string> records = ActionRecords(values[0]);
    ASSERT_EQ(records.size(), 5u);
    for (const std::string& r : records) {
        EXPECT_EQ(WordAt(r, 0), 0xFFBEu);
        EXPECT_EQ(r.size() % 2, 0u);
    }
    EXPECT_EQ(records[0].substr(H, 4), std::string("Odd\0", 4)) << "an odd title is followed by a zero byte";
    EXPECT_EQ(records[0].substr(H + 4), Padded(code));
    // The script: title, source, one zero byte, then the hide-if code.
    EXPECT_EQ(records[1].substr(H, 6 + 10), std::string("Run itSub Click\0", 16));
    EXPECT_EQ(records[1].substr(H + 16), Padded(hideCode));
    // "Pass on" has 7 letters and is padded to 8, so the command word stands 8 bytes behind the
    // fixed part.
    EXPECT_EQ(WordAt(records[3], H + 8), QDACTIONCOMMAND_FORWARD);
    // Object code is stored apart from the bar, in an item numbered by the action's position. The
    // scripts are at 1 and 4, so no item 0 exists. Saving has to keep these numbers in step with
    // the order of the bar.
    EXPECT_FALSE(StoredValues(id, "$SCRIPTOBJ_1").empty());
    EXPECT_FALSE(StoredValues(id, "$SCRIPTOBJ_4").empty());
    EXPECT_TRUE(StoredValues(id, "$SCRIPTOBJ_0").empty());

    QDForm again = Reopened(form);
    QDActions read;
    ASSERT_EQ(again.GetActions(&read), 0u);
    ASSERT_EQ(read.GetCount(), 5u);
    EXPECT_EQ(Titles(read), (std::vector<std::string>{"Odd", "Run it", "Mark done", "Pass on", "Late"}));
    QDFormula backFormula;
    ASSERT_EQ(read[0].GetFormula(&backFormula), 0u);
    EXPECT_EQ(std::string(backFormula.GetCode(), backFormula.GetCodeLength()), code);
    QDOrvaneScript backScript;
    ASSERT_EQ(read[1].GetOrvaneScript(&backScript), 0u);
    EXPECT_EQ(Str(backScript.GetSource()), "Sub Click");
    EXPECT_EQ(std::string(backScript.GetObjectCode(), backScript.GetObjectCodeLength()), "\x01\x02\x03");
    QDFormula backHide;
    ASSERT_EQ(read[1].GetHideIfFormula(&backHide), 0u);
    EXPECT_EQ(std::string(backHide.GetCode(), backHide.GetCodeLength()), hideCode);
    EXPECT_EQ(read[0].GetHideIfFormula(&backHide), 0xC0000007u) << "an action without one";
    ASSERT_EQ(read[4].GetOrvaneScript(&backScript), 0u);
    EXPECT_EQ(Str(backScript.GetSource()), "Sub Exit\n") << "each script with the code of its position";
    EXPECT_EQ(std::string(backScript.GetObjectCode(), backScript.GetObjectCodeLength()), "\x09\x08");
    EXPECT_EQ(read[3].GetActionType(), QDACTIONTYPE_COMMAND);
    EXPECT_EQ(read[3].GetCommand(), QDACTIONCOMMAND_FORWARD);

    // The list comes back whether the handle given is empty or already holds a list.
    QDSimpleActions backList;
    ASSERT_EQ(read[2].GetSimpleActions(&backList), 0u);
    EXPECT_EQ(Kinds(backList), (std::vector<int>{QDSIMPLEACTIONTYPE_GENERIC_88, QDSIMPLEACTIONTYPE_MODIFY_FIELD}));
    // Reading into a handle that already has a list gives it the action's list, while sharer, made
    // from it before, keeps its one generic action.
    QDSimpleActions held;
    ASSERT_EQ(held.Append(QDSimpleAction(QDSIMPLEACTIONTYPE_GENERIC_91)), 0u);
    QDSimpleActions sharer = held;
    ASSERT_EQ(read[2].GetSimpleActions(&held), 0u);
    EXPECT_EQ(Kinds(held), Kinds(backList));
    EXPECT_EQ(Kinds(sharer), (std::vector<int>{QDSIMPLEACTIONTYPE_GENERIC_91}));
    QDSimpleActions untouched = sharer;
    // An action without simple actions refuses the request and must leave the caller's list
    // untouched.
    EXPECT_EQ(read[0].GetSimpleActions(&untouched), 0xC0000007u);
    EXPECT_EQ(Kinds(untouched), (std::vector<int>{QDSIMPLEACTIONTYPE_GENERIC_91}));
}

TEST_F(ActionBarUseTest, ActionsAreChangedThroughTheirOwnCopyAndRefuseWhatTheyCannotHold)
{
    QDFormula formula(QDString("1"));
    QDAction action(QDString("Save"), formula);
    const DWORD size = action.GetSize();
    // The command is checked before the action changes: the kind is still formula and the size is
    // the same afterwards.
    EXPECT_EQ(Thrown([&] { return action.SetCommand((QDACTIONCOMMAND)7); }), 0xC0000019u);
    EXPECT_EQ(action.GetActionType(), QDACTIONTYPE_FORMULA);
    EXPECT_EQ(action.GetSize(), size);
    EXPECT_EQ(Thrown([&] { action.GetCommand(); }), 0xC0000007u);
    // The button-bar option is turned off first so that the switch from formula to command can be
    // seen to keep flags and title while dropping the formula.
    ASSERT_EQ(action.SetShowInButtonBar(0), 0u);
    ASSERT_EQ(action.SetCommand(QDACTIONCOMMAND_FORWARD), 0u);
    EXPECT_EQ(action.GetActionType(), QDACTIONTYPE_COMMAND);
    EXPECT_EQ(action.GetCommand(), QDACTIONCOMMAND_FORWARD);
    EXPECT_EQ(Str(action.GetTitle()), "Save");
    EXPECT_EQ(action.GetShowInButtonBar(), 0);
    EXPECT_EQ(action.GetShowInMenu(), 1);
    QDFormula out;
    EXPECT_EQ(action.GetFormula(&out), 0xC0000007u);

    // Despite the name, the handle does not share changes: setters on it leave the first action's
    // title and menu option alone.
    QDAction shared(action);
    ASSERT_EQ(shared.SetShowInMenu(0), 0u);
    ASSERT_EQ(shared.SetTitle(QDString("Other")), 0u);
    EXPECT_EQ(action.GetShowInMenu(), 1);
    EXPECT_EQ(Str(action.GetTitle()), "Save");

    // Of the setters tried on an empty action, SetTitle alone makes a body; the others refuse. The
    // action it makes has a title and no kind yet.
    QDAction empty;
    EXPECT_EQ(Thrown([&] { return empty.SetShowInMenu(1); }), 0xC000001Eu);
    EXPECT_EQ(empty.SetIconIndex(3), 0xC000001Eu);
    EXPECT_EQ(empty.GetFormula(&out), 0xC000001Eu);
    EXPECT_EQ(Thrown([&] { empty.GetTitle(); }), 0xC000001Eu);
    ASSERT_EQ(empty.SetTitle(QDString("Made")), 0u);
    EXPECT_EQ(empty.GetActionType(), QDACTIONTYPE_NONE);
    EXPECT_EQ(Str(empty.GetTitle()), "Made");

    // Hide-if: none until set; set clears the no-formula flag.
    EXPECT_EQ(action.GetHideIfFormula(&out), 0xC0000007u);
    ASSERT_EQ(action.SetHideIfFormula(formula), 0u);
    EXPECT_EQ(action.GetActionBody()->GetFlag(0x0080), 0);
    EXPECT_EQ(action.GetHideIfFormula(&out), 0u);

    // A title too long for the record is refused and leaves the action as it was.
    const std::string longTitle(0xFFF0, 't');
    QDRESULT status = action.SetTitle(QDString(longTitle.c_str()));
    // Either outcome is accepted for a title of 65520 bytes. If it is taken, the action's size
    // must fit 16 bits; if it is refused, the old title must remain.
    if (status == 0) {
        EXPECT_LE(action.GetSize(), 0xFFFFu) << "a title that was taken must fit a bar";
    } else {
        EXPECT_EQ(Str(action.GetTitle()), "Save");
    }
    // A formula, script or list without a body cannot be set.
    QDAction runs(QDString("Runs"), formula);
    EXPECT_NE(runs.SetSimpleActions(QDSimpleActions()), 0u);
    EXPECT_EQ(runs.GetActionType(), QDACTIONTYPE_FORMULA);
    EXPECT_NE(runs.SetFormula(QDFormula()), 0u);
    // The formula can still be read, so neither refused setter had already discarded what the
    // action held.
    EXPECT_EQ(runs.GetFormula(&out), 0u);
}

/* A list or formula changed by the program after it was given to an action must not leave the bar
 * with records whose lengths lie. */
TEST_F(ActionBarUseTest, WhatAnActionWasGivenCanChangeWithoutDamagingTheBar)
{
    QDSimpleActions list;
    ASSERT_EQ(list.Append(QDSimpleAction(QDSIMPLEACTIONTYPE_GENERIC_88)), 0u);
    QDAction simple(QDString("List"), list);
    QDFormula formula(QDString("1"));
    QDAction after(QDString("After"), formula);
    // The list grows after the action was made from it, and modify is lengthened again once the
    // bar holds the action. This order is the point of the test: each change comes after a size
    // could have been remembered.
    ASSERT_EQ(list.Append(QDSimpleAction(QDSIMPLEACTIONTYPE_GENERIC_91)), 0u);
    QDSimpleModifyFieldAction modify;
    ASSERT_EQ(modify.SetFieldName(QDString("Status")), 0u);
    ASSERT_EQ(list.Append(modify), 0u);

    QDForm form = NewForm("Lists");
    QDActions bar = EmptyBar(form);
    ASSERT_EQ(bar.Append(simple), 0u);
    ASSERT_EQ(bar.Append(after), 0u);
    ASSERT_EQ(modify.SetValueString(QDString("a value that makes the record longer")), 0u);
    ASSERT_EQ(form.SetActions(bar), 0u);
    ASSERT_EQ(form.Save(), 0u);
    std::vector<std::string> values = StoredValues(IdOf(form), "$ACTIONS");
    ASSERT_EQ(values.size(), 1u);
    // Called for the check inside it, that the stored lengths lead exactly to the end of the
    // value.
    ActionRecords(values[0]);

    QDForm again = Reopened(form);
    QDActions read;
    ASSERT_EQ(again.GetActions(&read), 0u);
    ASSERT_EQ(read.GetCount(), 2u);
    EXPECT_EQ(Str(read[1].GetTitle()), "After");
    QDSimpleActions back;
    ASSERT_EQ(read[0].GetSimpleActions(&back), 0u);
    // How many of the later additions arrive is left open; what has to hold is that the list reads
    // and that the action behind it is still found.
    EXPECT_GE(back.GetCount(), 1u);
}

TEST_F(ActionBarUseTest, AFormWithoutABarGetsTheDefaultOneAndKeepsItsChanges)
{
    QDForm form = NewForm("Memo");
    QDActions bar;
    EXPECT_EQ(Thrown([&] { bar.GetCount(); }), 0xC000001Eu);
    EXPECT_EQ(bar.Delete(0, 1), 0xC000001Eu);
    ASSERT_EQ(form.GetActions(&bar), 0u);
    ASSERT_EQ(bar.GetCount(), 6u);
    int row = 0;
    // The table ends at an entry whose command is 0. The expected title is the platform's string
    // 2954 + row if there is one, otherwise the title in the table, so the test does not depend on
    // that string being present.
    for (const QDActionsSystemCommand* c = QDActionsSystemCommandTable; c->Command; ++c, ++row) {
        char buf[130] = {0};
        WORD length = PcStringLoad(0, 2954 + row, buf, 129);
        const std::string title = length ? std::string(buf, length) : std::string(c->Title);
        QDAction a = bar[row];
        EXPECT_EQ(Str(a.GetTitle()), title) << row;
        EXPECT_EQ(a.GetCommand(), c->Command);
        EXPECT_EQ(a.GetActionType(), QDACTIONTYPE_COMMAND);
        // The default actions start with 0x019D, which is the 0x019F of a new action without bit
        // 0x0002.
        EXPECT_EQ(a.GetActionBody()->GetRecord().Flags, 0x019Du);
    }
    EXPECT_EQ(row, 6);
    EXPECT_EQ(bar.GetActionBarBackgroundColor(), 15);
    EXPECT_EQ(bar.GetActionBarLineColor(), 0);
    EXPECT_EQ(bar.GetActionBarLineStyle(), 1);
    EXPECT_EQ(bar.GetActionBarLineType(), 1);
    EXPECT_EQ(bar.GetActionBarLineLength(), 0);
    EXPECT_TRUE(bar.GetActionBarUseSystemColor());

    // Line styles are tried at 0 and 5, both refused, while line type 0 is a real value and just 4
    // is refused. A refused value leaves the old one.
    EXPECT_EQ(bar.SetActionBarLineStyle((QDACTIONBARLINESTYLE)5), 0xC0000019u);
    EXPECT_EQ(bar.SetActionBarLineStyle((QDACTIONBARLINESTYLE)0), 0xC0000019u);
    EXPECT_EQ(bar.SetActionBarLineType((QDACTIONBARLINETYPE)4), 0xC0000019u);
    EXPECT_EQ(bar.GetActionBarLineStyle(), 1);
    ASSERT_EQ(bar.SetActionBarLineType(QDACTIONBARLINETYPE_0), 0u);
    EXPECT_EQ(bar.GetActionBarLineType(), 0);
    ASSERT_EQ(bar.SetActionBarUseSystemColor(FALSE), 0u);
    EXPECT_FALSE(bar.GetActionBarUseSystemColor());
    ASSERT_EQ(bar.SetActionBarLineStyle(QDACTIONBARLINESTYLE_4), 0u);
    ASSERT_EQ(bar.SetActionBarBackgroundColor(0x1234), 0u);
    // The length is stored in 16 bits, so 0x10005 is cut to 5 without an error.
    ASSERT_EQ(bar.SetActionBarLineLength(0x10005), 0u);
    EXPECT_EQ(bar.GetActionBarLineLength(), 5) << "the low 16 bits";

    // A second handle on the bar keeps it as it was when the first is changed.
    QDActions before(bar);
    ASSERT_EQ(bar.Delete(5, 1), 0u);
    EXPECT_EQ(before.GetCount(), 6u);
    ASSERT_EQ(before.SetActionBarBackgroundColor(7), 0u);
    EXPECT_EQ(bar.GetActionBarBackgroundColor(), 0x1234);

    ASSERT_EQ(form.SetActions(bar), 0u);
    ASSERT_EQ(form.Save(), 0u);
    std::vector<std::string> values = StoredValues(IdOf(form), "$ACTIONS");
    ASSERT_EQ(values.size(), 1u);
    // This bar has no scripts, and its stored value must have exactly the reported size, with
    // nothing left over behind the last action.
    EXPECT_EQ(values[0].size(), bar.GetSize()) << "the value is exactly the type word and GetSize";
    std::vector<std::string> titles = Titles(bar);

    QDForm again = Reopened(form);
    QDActions read;
    ASSERT_EQ(again.GetActions(&read), 0u);
    EXPECT_EQ(Titles(read), titles);
    EXPECT_EQ(read.GetActionBarLineStyle(), 4);
    EXPECT_EQ(read.GetActionBarLineType(), 0);
    EXPECT_EQ(read.GetActionBarBackgroundColor(), 0x1234);
    EXPECT_FALSE(read.GetActionBarUseSystemColor());
    EXPECT_EQ(read.GetActionBarLineLength(), 5);

    // The bar shares the body of the note's item.
    QDItem item;
    ASSERT_EQ(again.GetItem(QDString("$ACTIONS"), &item), 0u);
    // A bar made from the "$ACTIONS" item uses that item's own body, whereas an item of another
    // kind is refused both by the constructor and by assignment.
    QDActions fromItem(item);
    EXPECT_EQ(fromItem.GetActionsBody(), item.GetItemBody());
    EXPECT_EQ(fromItem.GetCount(), 5u);
    QDItem title;
    ASSERT_EQ(again.GetItem(QDString("$TITLE"), &title), 0u);
    EXPECT_EQ(Thrown([&] { QDActions wrong(title); }), 0xC0000042u);
    QDActions assigned;
    EXPECT_EQ(Thrown([&] { assigned = title; }), 0xC0000042u);

    EXPECT_EQ(read.Load(nullptr), 0xC0000019u);
    EXPECT_EQ(read.Save(nullptr), 0xC0000019u);
    EXPECT_EQ(QDActions().Save(again.GetNoteBody()), 0xC000001Eu);
}

TEST_F(ActionBarUseTest, BarEditsKeepTheOrderAndReportTheirEnds)
{
    QDFormula formula(QDString("1"));
    QDForm form = NewForm("Edits");
    QDActions bar = EmptyBar(form);
    for (const char* t : {"one", "two", "three"})
        ASSERT_EQ(bar.Append(QDAction(QDString(t), formula)), 0u);
    // Three copies allow three independent edits from the same starting bar, and the original is
    // compared at the end to show that none of them reached it.
    QDActions a(bar), b(bar), c(bar);
    ASSERT_EQ(a.Insert(0, QDAction(QDString("first"), formula)), 0u);
    EXPECT_EQ(Titles(a), (std::vector<std::string>{"first", "one", "two", "three"}));
    ASSERT_EQ(a.Insert(99, QDAction(QDString("last"), formula)), 0u);
    EXPECT_EQ(Titles(a).back(), "last");
    // Position 1 with a count of 5 removes "two" and "three" and warns about the rest. Position 4
    // in a bar of 3 lies beyond the end and is an error that removes nothing.
    EXPECT_EQ(b.Delete(1, 5), 0xD0000110u);
    EXPECT_EQ(Titles(b), (std::vector<std::string>{"one"}));
    EXPECT_EQ(c.Delete(4, 1), 0xC000001Bu);
    EXPECT_EQ(c.GetCount(), 3u);
    {
        ThrowAllErrors on;
        // With throw-all-errors on, a warning is still returned and its deletion carried out,
        // while the error on the next line is thrown.
        EXPECT_EQ(Thrown([&] { return c.Delete(2, 9); }), 0u) << "the warning is returned, never thrown";
        EXPECT_EQ(Thrown([&] { return c.Delete(9, 1); }), 0xC000001Bu);
    }
    EXPECT_EQ(c.GetCount(), 2u);
    EXPECT_EQ(Titles(bar), (std::vector<std::string>{"one", "two", "three"})) << "the copies were changed alone";
    EXPECT_EQ(Thrown([&] { bar[3]; }), 0xC000001Bu);
    EXPECT_NE(bar.Append(QDAction()), 0u) << "an empty action is refused";
    EXPECT_EQ(bar.GetCount(), 3u);

    // Deleting the last action and saving: one fewer when read again.
    ASSERT_EQ(bar.Delete(2, 1), 0u);
    ASSERT_EQ(form.SetActions(bar), 0u);
    ASSERT_EQ(form.Save(), 0u);
    QDForm again = Reopened(form);
    QDActions read;
    ASSERT_EQ(again.GetActions(&read), 0u);
    EXPECT_EQ(Titles(read), (std::vector<std::string>{"one", "two"}));
    // The two actions read back and eight more make ten, the first capacity; the eleventh brings
    // it to 20.
    for (int i = 0; i < 8; ++i)
        ASSERT_EQ(read.Append(QDAction(QDString("more"), formula)), 0u);
    EXPECT_EQ(read.GetCount(), 10u);
    EXPECT_EQ(read.GetActionsBody()->GetCapacity(), 10u);
    ASSERT_EQ(read.Append(QDAction(QDString("eleventh"), formula)), 0u);
    EXPECT_EQ(read.GetActionsBody()->GetCapacity(), 20u);
    EXPECT_EQ(Titles(read)[10], "eleventh");

    // Asking for a smaller array succeeds without shrinking it. With 11 actions in the bar, a cut
    // to 10 would lose the last one.
    ASSERT_EQ(read.GetActionsBody()->ReallocateArray(10), 0u);
    EXPECT_EQ(read.GetActionsBody()->GetCapacity(), 20u);
    EXPECT_EQ(read.GetCount(), 11u);

    // An empty bar handle is given the default bar before the append.
    QDActions fresh;
    // Appending to an empty handle first gives it the six default actions, so the new one is the
    // seventh. A caller who wants a bar of its own actions alone has to delete the defaults.
    ASSERT_EQ(fresh.Append(QDAction(QDString("mine"), formula)), 0u);
    EXPECT_EQ(fresh.GetCount(), 7u);
}

TEST_F(ActionBarUseTest, AViewsBarIsWrittenIntoItsDesignAndReadBack)
{
    QDViewFolder view;
    ASSERT_EQ(db.CreateView(QDString("By date"), &view), 0u);
    ASSERT_EQ(view.Save(), 0u);
    QDActions bar;
    ASSERT_EQ(view.GetActions(&bar), 0u);
    EXPECT_EQ(bar.GetCount(), 6u);
    QDFormula formula(QDString("FIELD Seen := 1"));
    QDAction refresh(QDString("Refresh"), formula);
    ASSERT_EQ(refresh.SetHideIfFormula(QDFormula(QDString("Seen = 1"))), 0u);
    ASSERT_EQ(refresh.SetShowWhenEditing(0), 0u);
    // Inserting at 0 moves the defaults up by one, so the first of them, the categorize command,
    // is expected at position 1 after reading.
    ASSERT_EQ(bar.Insert(0, refresh), 0u);
    ASSERT_EQ(view.SetActions(bar), 0u);
    ASSERT_EQ(view.Save(), 0u);
    NOTEID id = view.GetNoteID();
    ASSERT_EQ(view.Close(), 0u);

    // The view is bound again by its id after Close, so its bar comes from the stored design.
    QDViewFolder again(db.GetDatabaseBody(), id);
    ASSERT_EQ(again.Open(), 0u);
    QDActions read;
    ASSERT_EQ(again.GetActions(&read), 0u);
    ASSERT_EQ(read.GetCount(), 7u);
    EXPECT_EQ(Str(read[0].GetTitle()), "Refresh");
    EXPECT_EQ(read[0].GetShowWhenEditing(), 0);
    QDFormula hide;
    EXPECT_EQ(read[0].GetHideIfFormula(&hide), 0u);
    EXPECT_EQ(read[1].GetCommand(), QDACTIONCOMMAND_CATEGORIZE);
}

/* ---- action hotspots ---- */

class HotspotUseTest : public ActionsUseTest {
protected:
    static CDHOTSPOTBEGIN BeginOf(const QDActionHotspot& hotspot)
    {
        CDHOTSPOTBEGIN begin{};
        // Reads the fixed part of the begin record from offset 0; the lengths and flags it gives
        // drive the other checks.
        EXPECT_EQ(hotspot.GetRTObjectBody()->ReadODS(ODS_CDHOTSPOTBEGIN, &begin, 0), 0u);
        return begin;
    }
    static std::string DataOf(const QDActionHotspot& hotspot)
    {
        CDHOTSPOTBEGIN begin = BeginOf(hotspot);
        // The action's data stands directly behind the fixed part, and its size comes from the
        // record itself. A hotspot without data gives an empty string and no read is made.
        std::string data(begin.DataLength, '\0');
        if (begin.DataLength) {
            EXPECT_EQ(hotspot.GetRTObjectBody()->Read(begin.DataLength, data.data(), L(ODS_CDHOTSPOTBEGIN)), 0u);
        }
        return data;
    }
};

std::string HotspotBegin(unsigned type, unsigned flags, const std::string& data, unsigned sig = 0xFFAD)
{
    // The 12 fixed bytes are signature 2, length 2, type 2, flags 4 and data length 2. Both
    // lengths are derived from the data, so the record agrees with itself.
    return Le16(sig) + Le16(12 + (unsigned)data.size()) + Le16(type) + Le32(flags) + Le16((unsigned)data.size()) +
           data;
}
std::string ScriptObjectRecord(const std::string& code)
{
    // The fixed part stays zero except for signature 0xFFB1 and the length, which covers the code
    // as well.
    std::string fixed(L(ODS_CDQSOBJECT), '\0');
    fixed[0] = char(0xB1);
    fixed[1] = char(0xFF);
    std::string length = Le16((unsigned)(fixed.size() + code.size()));
    fixed[2] = length[0];
    fixed[3] = length[1];
    return fixed + code;
}

TEST_F(HotspotUseTest, HotspotsRunTheActionTheyWereLastGiven)
{
    {
        QDActionHotspot bare;
        bare = new QDActionHotspotBody(0xFFAD);
        EXPECT_EQ(bare.GetActionType(), QDACTIONTYPE_NONE);
        CDHOTSPOTBEGIN begin = BeginOf(bare);
        // These are the flags of a hotspot that runs nothing. Each kind adds a bit of its own:
        // 0x10 for a formula, 0x80 for simple actions, 0x100 for a script, so 0x10010005 becomes
        // 0x10010085 once a list is set.
        EXPECT_EQ(begin.Flags, 0x10010005u);
        EXPECT_EQ(begin.DataLength, 0u);
        EXPECT_EQ(begin.Type, 2u);
        QDSimpleActions list;
        QDFormula formula;
        QDOrvaneScript script;
        EXPECT_EQ(bare.GetSimpleActions(&list), 0xC0000023u);
        EXPECT_EQ(bare.GetFormula(&formula), 0xC0000023u);
        EXPECT_EQ(bare.GetOrvaneScript(&script), 0xC0000023u);
        EXPECT_EQ(bare.GetFormula(nullptr), 0xC0000017u);
    }
    QDSimpleActions list;
    ASSERT_EQ(list.Append(QDSimpleAction(QDSIMPLEACTIONTYPE_GENERIC_8A)), 0u);
    const std::string stream = Written(list);
    QDActionHotspot hotspot(list);
    EXPECT_EQ(hotspot.GetActionType(), QDACTIONTYPE_SIMPLE_ACTIONS);
    EXPECT_EQ(BeginOf(hotspot).Flags, 0x10010085u);
    // Simple actions are stored as one leading word and then the same stream the list writes by
    // itself, which is where the extra 2 in the record length comes from.
    EXPECT_EQ(DataOf(hotspot), Le16(0x0010) + stream);
    EXPECT_EQ(BeginOf(hotspot).Length, L(ODS_CDHOTSPOTBEGIN) + 2 + stream.size());
    QDActionHotspot single{QDSimpleAction(QDSIMPLEACTIONTYPE_GENERIC_8A)};
    EXPECT_EQ(DataOf(single), DataOf(hotspot)) << "one action stores as a list of it";
    ASSERT_EQ(list.Append(QDSimpleAction(QDSIMPLEACTIONTYPE_GENERIC_88)), 0u);
    EXPECT_EQ(DataOf(hotspot), Le16(0x0010) + stream) << "the hotspot holds a copy of the list";
    // Read into a handle that shares its list with another: the other keeps its list.
    QDSimpleActions sharer = list;
    // The handle passed in is given the hotspot's list of one action, while sharer, made from it
    // before, keeps its two.
    ASSERT_EQ(hotspot.GetSimpleActions(&list), 0u);
    EXPECT_EQ(Kinds(list), (std::vector<int>{QDSIMPLEACTIONTYPE_GENERIC_8A}));
    EXPECT_EQ(Kinds(sharer), (std::vector<int>{QDSIMPLEACTIONTYPE_GENERIC_8A, QDSIMPLEACTIONTYPE_GENERIC_88}));

    // A script with object code: the script object carries it; the source goes into the data.
    QDOrvaneScript script(QDString("Sub Click"), "\x01\x02\x03\x04\x05", 5);
    ASSERT_EQ(hotspot.SetOrvaneScript(script), 0u);
    EXPECT_EQ(hotspot.GetActionType(), QDACTIONTYPE_SCRIPT);
    EXPECT_EQ(BeginOf(hotspot).Flags, 0x10010105u);
    EXPECT_EQ(DataOf(hotspot), "Sub Click");
    // The script object belongs to the hotspot's body and is dropped when another kind of action
    // is set, so its length is taken now for the size sums below.
    const QDRTObject& object = hotspot.GetActionHotspotBody()->GetQSObject();
    ASSERT_FALSE(object.IsNull());
    DWORD objectLength = 0;
    object.GetRTObjectBody()->GetCDSignatureAndLength(&objectLength);
    EXPECT_EQ(objectLength, L(ODS_CDQSOBJECT) + 5u);
    const DWORD withScript = hotspot.GetSize();

    QDFormula longer(QDString("@Prompt([OK]; \"A rather long title\"; \"and a longer message to show\")"));
    QDFormula shorter(QDString("1"));
    ASSERT_GT(longer.GetCodeLength(), shorter.GetCodeLength());
    ASSERT_EQ(hotspot.SetFormula(longer), 0u);
    EXPECT_EQ(hotspot.GetActionType(), QDACTIONTYPE_FORMULA);
    EXPECT_TRUE(hotspot.GetActionHotspotBody()->GetQSObject().IsNull()) << "the script object goes";
    const DWORD withLonger = hotspot.GetSize();
    // Going from script to formula takes away the begin record with 9 bytes of source and the
    // script object, and adds the begin record with the formula. Each is rounded up to even by
    // itself, and the parts that did not change cancel out. Both sides are unsigned, so a formula
    // larger than the script would wrap them alike.
    EXPECT_EQ(withScript - withLonger, Even(L(ODS_CDHOTSPOTBEGIN) + 9) + Even(objectLength) -
                                           Even(L(ODS_CDHOTSPOTBEGIN) + longer.GetCodeLength()));
    ASSERT_EQ(hotspot.SetFormula(shorter), 0u);
    EXPECT_EQ(BeginOf(hotspot).Length, L(ODS_CDHOTSPOTBEGIN) + shorter.GetCodeLength());
    // A shorter formula must shrink the record; a buffer kept at its old size would show here as a
    // difference of 0.
    EXPECT_EQ(withLonger - hotspot.GetSize(), Even(L(ODS_CDHOTSPOTBEGIN) + longer.GetCodeLength()) -
                                                  Even(L(ODS_CDHOTSPOTBEGIN) + shorter.GetCodeLength()));
    QDFormula back;
    ASSERT_EQ(hotspot.GetFormula(&back), 0u);
    EXPECT_EQ(std::string(back.GetCode(), back.GetCodeLength()),
              std::string(shorter.GetCode(), shorter.GetCodeLength()));

    // Object code only, then source only.
    ASSERT_EQ(hotspot.SetOrvaneScript(QDOrvaneScript("\x07\x07", 2)), 0u);
    EXPECT_EQ(BeginOf(hotspot).DataLength, 0u);
    EXPECT_EQ(BeginOf(hotspot).Flags, 0x10010105u);
    QDOrvaneScript codeOnly;
    ASSERT_EQ(hotspot.GetOrvaneScript(&codeOnly), 0u);
    EXPECT_FALSE(codeOnly.HasSource());
    EXPECT_EQ(std::string(codeOnly.GetObjectCode(), codeOnly.GetObjectCodeLength()), "\x07\x07");
    // With source alone the script object still exists, reduced to its fixed part. HasObjectCode
    // therefore has to go by the code length and not by the object's presence.
    ASSERT_EQ(hotspot.SetOrvaneScript(QDOrvaneScript(QDString("Sub Only"))), 0u);
    hotspot.GetActionHotspotBody()->GetQSObject().GetRTObjectBody()->GetCDSignatureAndLength(&objectLength);
    EXPECT_EQ(objectLength, L(ODS_CDQSOBJECT));
    QDOrvaneScript sourceOnly;
    ASSERT_EQ(hotspot.GetOrvaneScript(&sourceOnly), 0u);
    EXPECT_EQ(Str(sourceOnly.GetSource()), "Sub Only");
    EXPECT_FALSE(sourceOnly.HasObjectCode());
}

TEST_F(HotspotUseTest, HotspotsRefuseWhatTheyCannotRun)
{
    // The braces keep these lines from being read as function declarations. The statuses differ:
    // an empty list, action or formula is a bad parameter, an empty script gives 0xC0000017, and
    // an empty rich-text object reports an empty handle.
    EXPECT_EQ(Thrown([] { QDActionHotspot h{QDSimpleActions()}; }), 0xC0000019u);
    EXPECT_EQ(Thrown([] { QDActionHotspot h{QDSimpleAction()}; }), 0xC0000019u);
    EXPECT_EQ(Thrown([] { QDActionHotspot h{QDFormula()}; }), 0xC0000019u);
    EXPECT_EQ(Thrown([] { QDActionHotspot h{QDOrvaneScript()}; }), 0xC0000017u);
    EXPECT_EQ(Thrown([] { QDActionHotspot h{QDRTObject()}; }), 0xC000001Eu);

    QDActionHotspot empty;
    EXPECT_EQ(Thrown([&] { empty.GetActionType(); }), 0xC000001Eu);
    // An empty hotspot is not filled by its setters, unlike most typed simple actions; it has to
    // be made from an action or a body.
    EXPECT_EQ(empty.SetFormula(QDFormula(QDString("1"))), 0xC000001Eu);
    QDSimpleActions list;
    EXPECT_EQ(empty.GetSimpleActions(&list), 0xC000001Eu);

    QDFormula formula(QDString("1"));
    QDActionHotspot hotspot(formula);
    const CDHOTSPOTBEGIN before = BeginOf(hotspot);
    // On an existing hotspot, an empty list gives 0xC0000017 where the constructor gave
    // 0xC0000019. The formula stays in place after the three refusals.
    EXPECT_EQ(hotspot.SetSimpleActions(QDSimpleActions()), 0xC0000017u);
    EXPECT_EQ(hotspot.SetSimpleAction(QDSimpleAction()), 0xC0000017u);
    EXPECT_EQ(hotspot.SetOrvaneScript(QDOrvaneScript()), 0xC0000017u);
    EXPECT_EQ(hotspot.GetActionType(), QDACTIONTYPE_FORMULA);
    EXPECT_EQ(BeginOf(hotspot).Length, before.Length);
    EXPECT_EQ(hotspot.GetOrvaneScript(nullptr), 0xC0000017u);
    {
        ThrowAllErrors on;
        EXPECT_EQ(Thrown([&] { return hotspot.GetSimpleActions(&list); }), 0xC0000023u);
    }
}

/* The begin record's lengths are 16 bits: an action whose data would pass them is refused, and the
 * hotspot keeps the action it ran. */
TEST_F(HotspotUseTest, ActionsTooLargeForTheBeginRecordAreRefused)
{
    QDSimpleActions big;
    // Each reply has 10 + 40000 bytes and fits its own length word, but two of them come to 80020
    // and cannot be described by the hotspot's 16-bit lengths.
    for (int i = 0; i < 2; ++i) {
        QDSimpleSendReplyAction reply;
        ASSERT_EQ(reply.SetMessageBody(QDString(std::string(40000, 'r').c_str())), 0u);
        ASSERT_EQ(big.Append(reply), 0u);
    }
    ASSERT_GT(big.GetSize(), 0xFFFFu);
    QDFormula formula(QDString("1"));
    QDActionHotspot hotspot(formula);
    const CDHOTSPOTBEGIN before = BeginOf(hotspot);
    const std::string data = DataOf(hotspot);
    EXPECT_NE(hotspot.SetSimpleActions(big), 0u);
    // The source has 65528 bytes, a length a word can hold, but the 12 fixed bytes bring the
    // record to 65540. The check has to cover the whole record, not the data alone.
    EXPECT_NE(hotspot.SetOrvaneScript(QDOrvaneScript(QDString(std::string(0xFFF8, 's').c_str()))), 0u);
    EXPECT_EQ(hotspot.GetActionType(), QDACTIONTYPE_FORMULA);
    EXPECT_EQ(BeginOf(hotspot).Length, before.Length);
    EXPECT_EQ(DataOf(hotspot), data);
    EXPECT_EQ(Thrown([&] { QDActionHotspot made(big); }) != 0, true) << "nor made with one";
}

TEST_F(HotspotUseTest, StoredHotspotsAreReadChangedAndWrittenInADocument)
{
    QDFormula formula(QDString("@Prompt([OK]; \"Saved\"; \"x\")"));
    const std::string code(formula.GetCode(), formula.GetCodeLength());
    // An older begin record runs nothing and is not changed.
    Load(Records().Raw(HotspotBegin(2, 0x10010015, code, 0xFFA9)).Text("old").Raw(std::string{char(0xAA), 2}));
    {
        // The old record, signature 0xFFA9, is found as an action hotspot and its formula bytes
        // can be read, but it reports no action. The setters refuse it, and signature and data
        // stay as stored.
        QDActionHotspot old(First(QDRTTYPE_ACTION_HOTSPOT));
        EXPECT_EQ(old.GetActionType(), QDACTIONTYPE_NONE);
        QDSimpleActions list;
        ASSERT_EQ(list.Append(QDSimpleAction(QDSIMPLEACTIONTYPE_GENERIC_88)), 0u);
        EXPECT_EQ(old.SetSimpleActions(list), 0xC000001Eu);
        EXPECT_EQ(old.SetFormula(formula), 0xC0000021u);
        EXPECT_EQ(old.SetOrvaneScript(QDOrvaneScript(QDString("Sub"))), 0xC0000021u);
        EXPECT_EQ(BeginOf(old).Signature, 0xFFA9u);
        EXPECT_EQ(DataOf(old), code);
    }

    // A formula hotspot the reader gave a script object: a copy leaves that object behind; a
    // script hotspot's copy takes it along.
    Load(Records()
             .Raw(HotspotBegin(2, 0x10010015, code)).Raw(ScriptObjectRecord("XY")).Text("f")
             .Raw(std::string{char(0xAE), 2})
             .Raw(HotspotBegin(2, 0x10010105, "Sub Go")).Raw(ScriptObjectRecord("CODE")).Text("s")
             .Raw(std::string{char(0xAE), 2}));
    QDActionHotspot first(First(QDRTTYPE_ACTION_HOTSPOT));
    EXPECT_EQ(first.GetActionType(), QDACTIONTYPE_FORMULA);
    EXPECT_FALSE(first.GetActionHotspotBody()->GetQSObject().IsNull()) << "attached by the reader";
    QDRTObject next;
    // The search goes on from the first hotspot, so it reaches the script hotspot behind it.
    ASSERT_EQ(Top()->FindNext(first, QDRTTYPE_ACTION_HOTSPOT, next), 0u);
    QDActionHotspot second(next);
    EXPECT_EQ(second.GetActionType(), QDACTIONTYPE_SCRIPT);
    QDRTObject copyOfFirst, copyOfSecond;
    ASSERT_EQ(copyOfFirst.Copy(first), 0u);
    ASSERT_EQ(copyOfSecond.Copy(second), 0u);
    // The copy goes by the kind of action and not by what is attached: the formula hotspot's
    // script object is not part of its action, so it stays behind.
    EXPECT_TRUE(QDActionHotspot(copyOfFirst).GetActionHotspotBody()->GetQSObject().IsNull());
    QDOrvaneScript copied;
    ASSERT_EQ(QDActionHotspot(copyOfSecond).GetOrvaneScript(&copied), 0u);
    EXPECT_EQ(std::string(copied.GetObjectCode(), copied.GetObjectCodeLength()), "CODE");
    EXPECT_EQ(Str(copied.GetSource()), "Sub Go");

    // A hotspot of another kind is not an action hotspot.
    Load(Records().Hotspot(1, std::string("tip\0", 4)).Text("x").HotspotEnd());
    // A hotspot of type 1 is found under the general hotspot type. The class checks the kind in
    // both its constructor and its assignment.
    QDRTObject icon = First(QDRTTYPE_HOTSPOT);
    ASSERT_FALSE(icon.IsNull());
    EXPECT_EQ(Thrown([&] { QDActionHotspot wrong(icon); }), 0xC0000021u);
    QDActionHotspot assigned;
    EXPECT_EQ(Thrown([&] { assigned = icon; }), 0xC0000021u);
}

TEST_F(HotspotUseTest, HotspotsMadeBetweenCursorsAreSavedWithTheirScriptBehindTheBegin)
{
    Load(Records().Raw(RefRecord(1)).Text("press here"));
    QDRTCursor start = At(1, 1);
    QDRTCursor end = At(1, 5, 1);
    QDRichText text(body);
    QDOrvaneScript script(QDString("Sub Click"), "\x01\x02\x03", 3);
    QDActionHotspot made;
    ASSERT_EQ(text.CreateActionHotspot(script, &start, &end, &made), 0u);
    EXPECT_EQ(made.GetActionType(), QDACTIONTYPE_SCRIPT);
    const std::string stored = Rewritten();
    // In order: the begin record with the source, the script object, the contents, the end.
    const size_t begin = stored.find(HotspotBegin(2, 0x10010105, "Sub Click"));
    ASSERT_NE(begin, std::string::npos);
    // The begin record with its 9 bytes of source is 21 bytes, padded to 22, so the script object
    // has to start exactly there for a reader to pair the two.
    const size_t after = begin + Even(L(ODS_CDHOTSPOTBEGIN) + 9);
    EXPECT_EQ(WordAt(stored, after), 0xFFB1u);
    EXPECT_EQ(WordAt(stored, after + 2), L(ODS_CDQSOBJECT) + 3u);
    EXPECT_EQ(stored.substr(after + L(ODS_CDQSOBJECT), 3), "\x01\x02\x03");
    // Each search starts where the previous part was found, which turns the finds into a check of
    // the order.
    const size_t contents = stored.find("press", after);
    ASSERT_NE(contents, std::string::npos);
    EXPECT_NE(stored.find(std::string{char(0xAE), 2}, contents), std::string::npos);

    // Reopening makes the following reads come from the stored text and not from the objects built
    // above.
    Reopen();
    QDActionHotspot read(First(QDRTTYPE_ACTION_HOTSPOT));
    QDOrvaneScript back;
    ASSERT_EQ(read.GetOrvaneScript(&back), 0u);
    EXPECT_EQ(Str(back.GetSource()), "Sub Click");
    EXPECT_EQ(std::string(back.GetObjectCode(), back.GetObjectCodeLength()), "\x01\x02\x03");

    // Changed to simple actions and saved again: the script object is gone from the stored text.
    QDSimpleActions list;
    ASSERT_EQ(list.Append(QDSimpleAction(QDSIMPLEACTIONTYPE_GENERIC_91)), 0u);
    ASSERT_EQ(read.SetSimpleActions(list), 0u);
    const std::string changed = Rewritten();
    // Looking for the signature in the whole stored text shows that the object's record was
    // removed, not merely detached from the hotspot in memory.
    EXPECT_EQ(changed.find(Le16(0xFFB1)), std::string::npos);
    Reopen();
    QDActionHotspot again(First(QDRTTYPE_ACTION_HOTSPOT));
    QDSimpleActions backList;
    ASSERT_EQ(again.GetSimpleActions(&backList), 0u);
    EXPECT_EQ(Kinds(backList), (std::vector<int>{QDSIMPLEACTIONTYPE_GENERIC_91}));

    // A hotspot made with a text label holds that text as its only child.
    QDActionHotspot labelled(QDFormula(QDString("1")), QDString("label"));
    QDRTObject child;
    ASSERT_EQ(labelled.GetRTContainerBody()->GetFirstChild(&child), 0u);
    EXPECT_TRUE(child.IsType(QDRTTYPE_STYLIZED_TEXT));
    EXPECT_EQ(RunText(child.GetRTObjectBody()), "label");
    // Nothing behind it: the hotspot's end record is a member beside its children.
    QDRTObject more;
    // The end record can be reached through the hotspot's body, as the last line does, but it is
    // not a sibling of the label. Code that walks the children would otherwise meet it as content.
    EXPECT_EQ(child.GetNextSibling(&more), 0xD00000FDu);
    EXPECT_EQ(labelled.GetActionHotspotBody()->GetHotspotEnd().GetRTObjectBody()->GetCDSignature(), 0xAEu);
}

}  // namespace
}  // namespace qdtest
