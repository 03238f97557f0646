/*
 * simact_test.cpp: simple actions as stored records: every kind built, changed, written and read
 * again; records whose lengths lie; the list and its stream; and a stream of every kind stored in
 * a note and read back by a second process byte for byte.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "childcase.h"
#include "parentnote.h"
#include "pellum.h"
#include "qdsimact.h"
#include "qdtext.h"
#include "savednote.h"
#include "session.h"
#include "simactstream.h"
#include "thrown.h"

using qdtest::SessionTest;
using qdtest::StreamOf;
using qdtest::Thrown;

namespace {

/* What Update writes, checked against GetSize. */
template <class Action>
std::string Written(const Action& action)
{
    // Sixteen spare bytes give a write past GetSize room to be caught by the check below. The fill
    // is not zero, so a pad byte that was left unwritten shows up in the comparisons.
    alignas(8) std::vector<char> buffer(action.GetSize() + 16, '\x5A');
    void* next = nullptr;
    EXPECT_EQ(action.Update(buffer.data(), &next), 0u);
    size_t used = static_cast<char*>(next) - buffer.data();
    EXPECT_EQ(used, action.GetSize());
    return std::string(buffer.data(), used);
}

// Low byte first. The casts to BYTE keep a char above 0x7F from being extended with its sign:
// 0x8C, 0xFF gives 0xFF8C.
WORD WordAt(const std::string& s, size_t at) { return (WORD)((BYTE)s[at] | (BYTE)s[at + 1] << 8); }

// Overwrites two bytes in place and leaves the size as it is, so a length can be falsified without
// moving what follows it.
void PutWord(std::string& s, size_t at, WORD w)
{
    s[at] = (char)(w & 0xFF);
    s[at + 1] = (char)(w >> 8);
}

std::string Text(const QDString& s) { return std::string(s.GetBuf(), s.GetBufLength()); }

/* The stored record of one action, as the stream parser hands it to its body. */
QDSimpleActionBody* ReadBack(const std::string& record)
{
    // The signature comes from the record, but the byte count comes from the string, so a length
    // field that claims more than there is can be noticed.
    return QDSimpleActionBody::Read(QDGetCDSignatureAndLength(record.data(), nullptr), record.data(),
                                    (DWORD)record.size());
}

class SimpleActionTest : public SessionTest {};

}  // namespace

/* ---- kinds, generic records ---- */

TEST_F(SimpleActionTest, GenericKindsMakeTheirRecordsAndTypedKindsRefuse)
{
    struct Case {
        QDSIMPLEACTIONTYPE kind;
        BYTE signature;
    } cases[] = {{QDSIMPLEACTIONTYPE_GENERIC_88, 0x88},
                 {QDSIMPLEACTIONTYPE_GENERIC_8A, 0x8A},
                 {QDSIMPLEACTIONTYPE_GENERIC_8B, 0x8B},
                 {QDSIMPLEACTIONTYPE_GENERIC_91, 0x91}};
    for (const Case& c : cases) {
        QDSimpleAction action(c.kind);
        std::string bytes = Written(action);
        // The smallest generic record is the signature byte, a length byte that counts the whole
        // record, and four data bytes, zero when new.
        ASSERT_EQ(bytes.size(), 6u);
        EXPECT_EQ((BYTE)bytes[0], c.signature);
        EXPECT_EQ((BYTE)bytes[1], 6u);
        EXPECT_EQ(bytes.substr(2), std::string(4, '\0'));
        EXPECT_EQ(action.GetSimpleActionBody()->GetActionSignature(), c.signature);
    }
    // A typed kind needs its own class, so the general constructor throws for it, as it does for
    // no kind at all.
    EXPECT_EQ(Thrown([] { QDSimpleAction a(QDSIMPLEACTIONTYPE_MODIFY_FIELD); }), 0xC0000019u);
    EXPECT_EQ(Thrown([] { QDSimpleAction a(QDSIMPLEACTIONTYPE_NONE); }), 0xC0000019u);
}

TEST_F(SimpleActionTest, KindsMapToSignaturesAndOnlyTheSettableKindsAreSet)
{
    // Typed kinds have signatures with 0xFF in the high byte. A signature in that range that no
    // kind claims maps to NONE.
    EXPECT_EQ(QDSimpleActionBody::KindOf(0xFF92), QDSIMPLEACTIONTYPE_RUN_FORMULA);
    EXPECT_EQ(QDSimpleActionBody::KindOf(0xFF85), QDSIMPLEACTIONTYPE_NONE);
    EXPECT_EQ(QDSimpleActionBody::KindOf(0xFF93), QDSIMPLEACTIONTYPE_NONE);
    QDSimpleRunFormulaActionBody formula;
    // A new formula body writes 0xFF84, although 0xFF92 above is read as a formula too.
    EXPECT_EQ(formula.GetActionSignature(), 0xFF84u);
    QDSimpleActionBody body(QDSIMPLEACTIONTYPE_GENERIC_88);
    struct Case {
        int kind;
        // The cases sit at the edges of what is accepted: 1, 11, 15 and 17 pass, while 0, 12 to 14
        // and 18 are refused.
        QDRESULT status;
    } cases[] = {{0, 0xC0000006u}, {1, 0}, {11, 0}, {12, 0xC0000006u}, {13, 0xC0000006u},
                 {14, 0xC0000006u}, {15, 0}, {17, 0}, {18, 0xC0000006u}};
    for (const Case& c : cases)
        EXPECT_EQ(body.SetSimpleActionType((QDSIMPLEACTIONTYPE)c.kind), c.status) << c.kind;
}

TEST_F(SimpleActionTest, StoredGenericRecordKeepsItsExtraBytesAndAnOddOneIsPadded)
{
    // Nine bytes: two of head, four of data and three extra. Written out it takes ten, the last a
    // zero, while its length byte still says 9.
    std::string record = {(char)0x8A, 9, 1, 2, 3, 4, 'x', 'y', 'z'};
    QDSimpleAction action(ReadBack(record));
    EXPECT_EQ(action.GetSimpleActionBody()->GetExtraLength(), 3u);
    EXPECT_EQ(Written(action), record + std::string(1, '\0'));
    // A length byte past the bytes given is a record that lies.
    record[1] = 12;
    EXPECT_EQ(Thrown([&] { ReadBack(record); }), 0xC000009Cu);
    // An odd destination writes nothing.
    alignas(4) char buffer[16] = {};
    // The pointer starts at the buffer, so finding it unchanged shows that the refused call did
    // not move it.
    void* next = buffer;
    EXPECT_EQ(action.Update(buffer + 1, &next), 0xC0000019u);
    EXPECT_EQ(next, (void*)buffer);
}

/* ---- typed kinds: lengths the setters store ---- */

TEST_F(SimpleActionTest, SettersStoreTheLengthsTheirRecordsUse)
{
    QDSimpleModifyFieldAction modify;
    ASSERT_EQ(modify.SetFieldName(QDString("abc")), 0u);
    std::string bytes = Written(modify);
    EXPECT_EQ(WordAt(bytes, 2), 16u);  // 12 + 3, the pad byte counted
    EXPECT_EQ(bytes.size(), 16u);
    EXPECT_EQ(bytes.substr(12, 4), std::string("abc") + '\0');

    // The same three letters as above, but here the length word says 15 and 16 bytes are written,
    // so whoever walks the records has to step over the pad byte by itself.
    QDSimpleFolderAction folder(QDSIMPLEACTIONTYPE_FOLDER_8C);
    ASSERT_EQ(folder.SetFolderName(QDString("abc")), 0u);
    bytes = Written(folder);
    EXPECT_EQ(WordAt(bytes, 0), 0xFF8Cu);
    EXPECT_EQ(WordAt(bytes, 2), 15u);  // the folder's length leaves the pad byte out
    EXPECT_EQ(bytes.size(), 16u);

    QDSimpleSendReplyAction reply;
    ASSERT_EQ(reply.SetMessageBody(QDString("abc")), 0u);
    bytes = Written(reply);
    EXPECT_EQ(WordAt(bytes, 2), 14u);
    EXPECT_FALSE(reply.GetReplyToAgents());  // new replies skip mail from agents

    QDSimpleSendMailAction mail;
    ASSERT_EQ(mail.SetToString(QDString("ab")), 0u);
    ASSERT_EQ(mail.SetMessageBody(QDString("")), 0u);
    bytes = Written(mail);
    // The words at 8 and 16 are the sizes of the two texts. Their 4 and 2 bytes come on top of a
    // fixed part of 18, which makes the 24 in the length word.
    EXPECT_EQ(WordAt(bytes, 8), 4u);   // "ab", a zero, a pad
    EXPECT_EQ(WordAt(bytes, 16), 2u);  // an empty text takes 2 bytes
    EXPECT_EQ(WordAt(bytes, 2), 24u);
    EXPECT_EQ(Text(mail.GetToString()), "ab");
    // Reading a text that was not set throws instead of giving an empty one; HasCCField is the way
    // to ask first.
    EXPECT_EQ(Thrown([&] { mail.GetCCString(); }), 0xC00000F2u);

    QDSimpleSendNewsletterAction letter(new QDSimpleSendNewsletterActionBody());
    EXPECT_TRUE(letter.GetIncludeSummary());
    // The gather count is absent in a new newsletter, not zero, so reading it throws until it has
    // been set.
    EXPECT_EQ(Thrown([&] { letter.GetGatherCount(); }), 0xC00000F5u);
    ASSERT_EQ(letter.SetGatherCount(7), 0u);
    EXPECT_EQ(letter.GetGatherCount(), 7u);
    EXPECT_TRUE(letter.HasGatherCount());
}

TEST_F(SimpleActionTest, FlagsKeepTheBitsTheyDoNotOwn)
{
    QDSimpleModifyFieldAction modify;
    // Replace is bit 1 and append is bit 2: both set give 3, and clearing replace must leave 2.
    ASSERT_EQ(modify.SetReplaceField(1), 0u);
    ASSERT_EQ(modify.SetAppendToField(1), 0u);
    EXPECT_EQ(modify.GetSimpleModifyFieldActionBody()->GetRecord().Flags, 3u);
    ASSERT_EQ(modify.SetReplaceField(0), 0u);
    EXPECT_EQ(modify.GetSimpleModifyFieldActionBody()->GetRecord().Flags, 2u);

    std::string record = Written(modify);
    // The bit goes straight into the stored bytes and through reading and writing again. A reader
    // that kept just the flags it knows would return a different record.
    record[6] = 0x40;  // a bit of the platform's own
    QDSimpleAction read(ReadBack(record));
    EXPECT_EQ(Written(read), record);
}

/* Every setter that grows a record refuses a size its length word cannot hold, and leaves the
 * record as it was. */
TEST_F(SimpleActionTest, SettersRefuseARecordTooLongForItsLengthWord)
{
    // 0xFFF8 is 65528, which fits a word by itself. With the 12 fixed bytes of a modify record it
    // comes to 65540, past the 65535 a word can hold.
    std::string big(0xFFF8, 'n');
    QDString huge(QDPlatformText(big.c_str()), (DWORD)big.size());
    QDSimpleModifyFieldAction modify;
    ASSERT_EQ(modify.SetFieldName(QDString("Subject")), 0u);
    std::string before = Written(modify);
    EXPECT_EQ(modify.SetFieldName(huge), 0xC00000F1u);
    EXPECT_EQ(modify.SetValueString(huge), 0xC00000F1u);
    EXPECT_EQ(Written(modify), before);
    EXPECT_EQ(Text(modify.GetFieldName()), "Subject");

    QDSimpleDatabaseAction database;
    EXPECT_EQ(database.SetServerName(huge), 0xC00000F1u);
    // 0x7FFC is 32764, so one such name fits. Two make 65528, and the fixed part takes the sum
    // over the limit: the check must count the text already stored, not just the new one.
    ASSERT_EQ(database.SetServerName(QDString(QDPlatformText(big.c_str()), 0x7FFC)), 0u);
    EXPECT_EQ(database.SetDatabasePathname(QDString(QDPlatformText(big.c_str()), 0x7FFC)), 0xC00000F1u);
    EXPECT_EQ(database.GetDatabasePathname().GetBufLength(), 0u);

    QDSimpleFolderAction folder(QDSIMPLEACTIONTYPE_FOLDER_8D);
    EXPECT_EQ(folder.SetFolderName(huge), 0xC00000F1u);
    QDSimpleRunAgentAction agent;
    EXPECT_EQ(agent.SetAgentName(huge), 0xC00000F1u);
    QDSimpleSendReplyAction reply;
    EXPECT_EQ(reply.SetMessageBody(huge), 0xC00000F1u);
    QDSimpleSendMailAction mail;
    EXPECT_EQ(mail.SetSubjectString(huge), 0xC00000F1u);
    // A refused subject must not leave the mail marked as having one.
    EXPECT_FALSE(mail.HasSubjectField());
    QDSimpleSendNewsletterAction letter;
    EXPECT_EQ(letter.SetViewName(huge), 0xC00000F1u);
    QDSimpleFieldsInFormAction fields;
    EXPECT_EQ(fields.SetFormName(huge), 0xC00000F1u);
    QDSimpleFieldValue value;
    // Twelve bytes stand ahead of the texts in a field value: 65520 makes 65532 and fits, while
    // 65524 makes 65536, one too many. The name set first must still be there afterwards.
    ASSERT_EQ(value.SetFieldName(QDString(QDPlatformText(big.c_str()), 0xFFF0)), 0u);
    EXPECT_EQ(value.SetFieldName(QDString(QDPlatformText(big.c_str()), 0xFFF4)), 0xC00000F1u);
    EXPECT_EQ(value.GetFieldName().GetBufLength(), 0xFFF0u);
}

/* ---- records whose inner lengths lie ---- */

TEST_F(SimpleActionTest, RecordsWhoseLengthsLieAreRefused)
{
    QDSimpleModifyFieldAction modify;
    ASSERT_EQ(modify.SetFieldName(QDString("Status")), 0u);
    ASSERT_EQ(modify.SetValueString(QDString("Done")), 0u);
    // The intact record is 22 bytes: 12 fixed, 6 for "Status" and 4 for "Done". The words at 8 and
    // 10 are the sizes of the name and the value.
    std::string good = Written(modify);
    QDSimpleRunFormulaAction formula;
    ASSERT_EQ(formula.SetFormula(QDFormula(QDString("1+1"))), 0u);
    std::string code = Written(formula);

    // Each case spoils one word of an intact record, so the refusal can be put down to that word.
    // The sizes are far too large, or, in the case of 6, smaller than the 12 fixed bytes.
    struct Case {
        const char* what;
        std::string record;
        size_t at;
        WORD word;
    } cases[] = {
        {"name longer than the record", good, 8, 200},
        {"value longer than the record", good, 10, 200},
        {"record length past the input", good, 2, 400},
        {"record length below the fixed part", good, 2, 6},
        {"code longer than the record", code, 8, 300},
    };
    for (const Case& c : cases) {
        std::string record = c.record;
        PutWord(record, c.at, c.word);
        // The delete runs only when the record is wrongly accepted, so that this failure does not
        // leak the body as well.
        EXPECT_EQ(Thrown([&] { delete ReadBack(record); }), 0xC000009Cu) << c.what;
    }
    // A fixed part cut short by the end of the input.
    EXPECT_EQ(Thrown([&] { delete ReadBack(good.substr(0, 8)); }), 0xC000009Cu);

    // In a stream the lie stops the reading with its status, the actions before it kept.
    QDSimpleActions list;
    // The list supplies the stream's head and one good action, and the spoiled record is put
    // behind them.
    ASSERT_EQ(list.Append(QDSimpleAction(QDSIMPLEACTIONTYPE_GENERIC_88)), 0u);
    std::string stream = StreamOf(list);
    std::string lying = good;
    PutWord(lying, 8, 200);
    stream += lying;
    QDSimpleActions read;
    // Parsing returns its status where ReadBack throws, so the caller can keep what was read up to
    // then.
    EXPECT_EQ(read.ParseSimpleActions(stream.data(), (DWORD)stream.size()), 0xC000009Cu);
    EXPECT_EQ(read.GetCount(), 1u);

    // A generic record whose length byte is 0: its first word reads as a record with a long length
    // behind it, which its own fields do not keep, so it could not be written back as it was read.
    const char zeroLength[] = {'\x81', '\x02', '\x8a', '\x00', '\x07', '\x00', '\x00', '\x00', '\x04'};
    QDSimpleActions odd;
    EXPECT_EQ(odd.ParseSimpleActions(zeroLength, sizeof zeroLength), 0xC000009Cu);
    EXPECT_EQ(odd.GetCount(), 0u);
}

TEST_F(SimpleActionTest, FieldsInFormCountsTheValuesItRead)
{
    QDSimpleFieldsInFormAction fields;
    QDSimpleFieldValue value;
    ASSERT_EQ(value.SetFieldName(QDString("Color")), 0u);
    QDText text;
    text << QDString("red");
    ASSERT_EQ(value.SetValueItem(text), 0u);
    ASSERT_EQ(fields.Append(value), 0u);
    std::string record = Written(fields);
    EXPECT_EQ(WordAt(record, 8), 1u);
    // The count word promises three values; the record holds one.
    PutWord(record, 8, 3);
    QDSimpleFieldsInFormAction read(QDSimpleAction(ReadBack(record)));
    EXPECT_EQ(read.GetFieldCount(), 1u);
    // Writing uses the number of values held, so the false 3 does not go back into the stored
    // record.
    EXPECT_EQ(WordAt(Written(read), 8), 1u);
    // A form name that does not fit in what the values leave.
    ASSERT_EQ(fields.SetFormName(QDString("Memo")), 0u);
    std::string named = Written(fields);
    QDSimpleFieldsInFormAction again(QDSimpleAction(ReadBack(named)));
    EXPECT_EQ(Text(again.GetFormName()), "Memo");
    // The word at 10 is the size of the form name. Forty bytes are more than the "Memo" at the end
    // of the record.
    PutWord(named, 10, 40);
    EXPECT_EQ(Thrown([&] { delete ReadBack(named); }), 0xC000009Cu);
}

/* ---- field values ---- */

TEST_F(SimpleActionTest, FieldValueOperatorsReadAndWriteTheStoredCode)
{
    // One stored word serves both getters. Code 2 reads as action 2 and search 12, while code 5
    // has no action meaning and gives 0 there but search 8. Codes 0 and 13 give 0 for both.
    struct Case {
        WORD code;
        int action;
        int search;
    } cases[] = {{1, 1, 11}, {2, 2, 12}, {3, 3, 10}, {5, 0, 8}, {7, 0, 1}, {12, 0, 2}, {13, 0, 0}, {0, 0, 0}};
    for (const Case& c : cases) {
        // The smallest field value, built by hand: its size at 0, the operator at 2, a value size
        // of 2 at 6 and no name, so that the value's type word follows directly at 12.
        std::string record(14, '\0');
        PutWord(record, 0, 14);
        PutWord(record, 2, c.code);
        PutWord(record, 6, 2);
        PutWord(record, 12, 0x0500);
        // Holds the size of the input going in and must say 14 coming out, the whole record.
        DWORD used = (DWORD)record.size();
        const void* next = nullptr;
        QDSimpleFieldValue value(new QDSimpleFieldValueBody(record.data(), &used, &next));
        EXPECT_EQ((int)value.GetActionOperator(), c.action) << c.code;
        EXPECT_EQ((int)value.GetSearchOperator(), c.search) << c.code;
        EXPECT_EQ(used, 14u);
    }
    QDSimpleFieldValue value;
    // Each number is one past the highest that the cases above read back, 3 for actions and 12 for
    // searches.
    EXPECT_EQ(value.SetActionOperator((QDSIMPLEACTIONOPERATOR)4), 0xC0000019u);
    EXPECT_EQ(value.SetSearchOperator((QDSIMPLESEARCHOPERATOR)13), 0xC0000019u);
    // What is set reaches the stored code, so a reader of the record sees the same operator.
    struct Set {
        bool search;
        int op;
        WORD code;
    } sets[] = {{false, 2, 2}, {true, 12, 2}, {true, 8, 5}, {true, 1, 7}, {false, 3, 3}};
    for (const Set& s : sets) {
        QDRESULT status = s.search ? value.SetSearchOperator((QDSIMPLESEARCHOPERATOR)s.op)
                                   : value.SetActionOperator((QDSIMPLEACTIONOPERATOR)s.op);
        ASSERT_EQ(status, 0u);
        EXPECT_EQ(value.GetSimpleFieldValueBody()->GetRecord().Operator, s.code) << s.op;
    }
}

TEST_F(SimpleActionTest, FieldValueArrayEditsCopiesAndReportsItsEnds)
{
    QDSimpleFieldsInFormAction fields;
    QDSimpleFieldValue value;
    ASSERT_EQ(value.SetFieldName(QDString("A")), 0u);
    // An empty array has no position to insert at, not even 0, so the first value has to be
    // appended.
    EXPECT_EQ(fields.Insert(0, value), 0xC000001Bu);
    for (const char* name : {"A", "B", "C"}) {
        ASSERT_EQ(value.SetFieldName(QDString(name)), 0u);
        ASSERT_EQ(fields.Append(value), 0u);
    }
    // Append took a copy, so one handle can fill several slots and be changed afterwards. The list
    // of actions tested further down shares its bodies instead.
    ASSERT_EQ(value.SetFieldName(QDString("changed after")), 0u);
    EXPECT_EQ(Text(fields[2].GetFieldName()), "C");
    QDSimpleFieldValue copy = fields[0];
    ASSERT_EQ(copy.SetFieldName(QDString("Z")), 0u);
    EXPECT_EQ(Text(fields[0].GetFieldName()), "A");
    // Three values end at index 2, so 3 is out of range and nothing goes. A start of 1 with a
    // count of 10 removes B and C and returns a warning instead of an error.
    EXPECT_EQ(fields.Delete(3, 1), 0xC000001Bu);
    EXPECT_EQ(fields.GetFieldCount(), 3u);
    EXPECT_EQ(fields.Delete(1, 10), 0xD0000110u);
    EXPECT_EQ(fields.GetFieldCount(), 1u);
    std::string record = Written(fields);
    EXPECT_EQ(WordAt(record, 8), 1u);
    EXPECT_EQ(WordAt(record, 2), record.size());
    // A value that was not given any content is refused by Append.
    EXPECT_EQ(fields.Append(QDSimpleFieldValue()), 0xC0000019u);

    // Growing past ten slots keeps the order.
    QDSimpleFieldValueArray array;
    for (int i = 0; i < 12; ++i) {
        ASSERT_EQ(value.SetFieldName(QDString(std::to_string(i).c_str())), 0u);
        // The first value is appended because inserting into an empty array fails. The others go
        // in at the front, which leaves them reversed, 11 down to 0, and the eleventh makes the
        // room grow from 10 to 20 slots.
        ASSERT_EQ(i < 1 ? array.Append(value) : array.Insert(0, value), 0u);
    }
    EXPECT_EQ(array.GetCount(), 12u);
    EXPECT_EQ(array.GetCapacity(), 20u);
    EXPECT_EQ(Text(array[0].GetFieldName()), "11");
    EXPECT_EQ(Text(array[11].GetFieldName()), "0");
}

/* ---- formulas ---- */

TEST_F(SimpleActionTest, FormulaSettersThatFailChangeNothingAndUnreadableCodeIsKept)
{
    QDSimpleRunFormulaAction formula;
    ASSERT_EQ(formula.SetFormula(QDFormula(QDString("Total := 1"))), 0u);
    std::string before = Written(formula);
    // An empty formula is refused, and comparing the written bytes shows that the earlier formula
    // is still whole.
    EXPECT_EQ(formula.SetFormula(QDFormula()), 0xC000001Eu);
    EXPECT_EQ(Written(formula), before);
    QDFormula kept;
    EXPECT_EQ(formula.GetFormula(&kept), 0u);

    QDSimpleSendMailAction mail;
    ASSERT_EQ(mail.SetToFormula(QDFormula(QDString("\"a\" : \"b\""))), 0u);
    std::string mailBefore = Written(mail);
    // The refused formula must neither disturb the "to" formula already stored nor mark the mail
    // as having a CC.
    EXPECT_EQ(mail.SetCCFormula(QDFormula()), 0xC000001Eu);
    EXPECT_EQ(Written(mail), mailBefore);
    EXPECT_FALSE(mail.HasCCField());

    // Code the platform cannot turn back into a formula is written back as it was read.
    std::string record = before.substr(0, 10) + std::string("\x01\x02\x03\x04", 4);
    PutWord(record, 2, 14);
    PutWord(record, 8, 4);
    QDSimpleRunFormulaAction odd(QDSimpleAction(ReadBack(record)));
    EXPECT_EQ(Written(odd), record);
    QDSimpleActions list;
    ASSERT_EQ(list.Append(odd), 0u);
    // Copying a list copies its actions, and the copy has to carry the unreadable bytes along
    // unchanged.
    QDSimpleActions copy(list);
    EXPECT_EQ(Written(copy[0]), record);
}

/* ---- handles ---- */

TEST_F(SimpleActionTest, TypedHandlesCopyAndConvertOnlyTheirOwnKind)
{
    QDSimpleModifyFieldAction source;
    ASSERT_EQ(source.SetFieldName(QDString("One")), 0u);
    QDSimpleModifyFieldAction target;
    // Assigning a typed action copies its body, unlike the searches, where assignment shares it.
    // Changing the target leaves the source's name alone.
    target = source;
    ASSERT_EQ(target.SetFieldName(QDString("Two")), 0u);
    EXPECT_EQ(Text(source.GetFieldName()), "One");

    QDSimpleAction folder(new QDSimpleFolderActionBody(QDSIMPLEACTIONTYPE_FOLDER_8E));
    // A folder record is no formula, so the conversion throws instead of reading one record as the
    // other.
    EXPECT_EQ(Thrown([&] { QDSimpleRunFormulaAction f(folder); }), 0xC0000021u);
    // An empty action is refused by the reply, but the modify action below takes it as a request
    // for a new record of 12 bytes. The braces keep these lines from being parsed as function
    // declarations.
    EXPECT_EQ(Thrown([] { QDSimpleSendReplyAction r{QDSimpleAction()}; }), 0xC000001Eu);
    QDSimpleModifyFieldAction fresh{QDSimpleAction()};
    EXPECT_EQ(fresh.GetSize(), 12u);
    // The folder class stands for three kinds, so its kind has to be given, and one that is not a
    // folder kind throws.
    EXPECT_EQ(Thrown([] { QDSimpleFolderAction f(QDSIMPLEACTIONTYPE_FIELDS_IN_FORM); }), 0xC0000019u);
    // Built without a kind, a folder action has no record. Its setter refuses and leaves it null,
    // where the first setter of a modify action makes the record.
    QDSimpleFolderAction empty;
    EXPECT_EQ(empty.SetFolderName(QDString("x")), 0xC000001Eu);
    EXPECT_TRUE(empty.IsNull());
}

/* ---- the list ---- */

TEST_F(SimpleActionTest, ListEditsAndRefusesEmptyActions)
{
    QDSimpleActions list;
    EXPECT_EQ(list.Append(QDSimpleAction()), 0xC0000019u);
    EXPECT_EQ(list.GetCount(), 0u);
    EXPECT_EQ(list.GetFirstActionSignature(), 0xFFFFFFFFu);
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(list.Append(QDSimpleAction(QDSIMPLEACTIONTYPE_GENERIC_88)), 0u);
    EXPECT_EQ(list.Insert(1, QDSimpleAction()), 0xC0000019u);
    EXPECT_EQ(list.GetCount(), 4u);
    // With four actions, 5 is out of range. Starting at 4, right at the end, removes nothing and
    // gives just the warning, where the array of field values calls the same position an error.
    // Starting at 2 takes the last two.
    EXPECT_EQ(list.Delete(5, 1), 0xC000001Bu);
    EXPECT_EQ(list.Delete(4, 1), 0xD0000110u);
    EXPECT_EQ(list.Delete(2, 5), 0xD0000110u);
    EXPECT_EQ(list.GetCount(), 2u);
    QDSimpleRunAgentAction agent;
    ASSERT_EQ(agent.SetAgentName(QDString("Nightly")), 0u);
    // A position past the end appends, so two actions become three.
    ASSERT_EQ(list.Insert(100, agent), 0u);
    EXPECT_EQ(list.GetCount(), 3u);
    // The element shares the appended body: a later change shows in the stream.
    ASSERT_EQ(agent.SetAgentName(QDString("Weekly")), 0u);
    EXPECT_NE(StreamOf(list).find("Weekly"), std::string::npos);
    // A copy of the list holds copies of its actions.
    QDSimpleActions copy(list);
    ASSERT_EQ(agent.SetAgentName(QDString("Never")), 0u);
    EXPECT_NE(StreamOf(copy).find("Weekly"), std::string::npos);
    // A list that was not given a body cannot be copied; the constructor throws, having no status
    // to return.
    QDSimpleActions none;
    EXPECT_EQ(Thrown([&] { QDSimpleActions a(none); }), 0xC000001Eu);
    // Three actions and nine more make twelve, which takes a second block of ten slots.
    for (int i = 0; i < 9; ++i)
        ASSERT_EQ(list.Append(QDSimpleAction(QDSIMPLEACTIONTYPE_GENERIC_91)), 0u);
    EXPECT_EQ(list.GetSimpleActionsBody()->GetCapacity(), 20u);
}

TEST_F(SimpleActionTest, StreamsReadAsTheirHeadersAndRecordsSay)
{
    QDSimpleActions list;
    ASSERT_EQ(list.Append(QDSimpleAction(QDSIMPLEACTIONTYPE_GENERIC_8B)), 0u);
    std::string stream = StreamOf(list);
    QDSimpleActions headerOnly;
    // The stream's head is its first two bytes. Read alone it gives the list a body with no
    // actions in it.
    ASSERT_EQ(headerOnly.ParseSimpleActions(stream.data(), 2), 0u);
    EXPECT_EQ(headerOnly.GetCount(), 0u);
    // A list that already has its head refuses a second one.
    EXPECT_EQ(headerOnly.ParseSimpleActions(stream.data(), 2), 0xC000009Bu);
    // Records without a header go behind the actions already there.
    ASSERT_EQ(headerOnly.ParseSimpleActions(stream.data() + 2, (DWORD)stream.size() - 2), 0u);
    EXPECT_EQ(headerOnly.GetCount(), 1u);

    // A record with signature 0xFF85, which maps to no kind, and a length of 4. Parsing stops
    // there with an error and keeps the action in front of it.
    std::string script = stream + std::string("\x85\xFF\x04\x00", 4);
    QDSimpleActions refused;
    EXPECT_EQ(refused.ParseSimpleActions(script.data(), (DWORD)script.size()), 0xC000009Bu);
    EXPECT_EQ(refused.GetCount(), 1u);
    // The last record claims 0x20, that is 32, bytes and just two are there. This end of the data
    // gives a warning status, and the complete action before it stays.
    std::string past = stream + std::string("\x88\x20", 2);
    QDSimpleActions cut;
    EXPECT_EQ(cut.ParseSimpleActions(past.data(), (DWORD)past.size()), 0xD000010Fu);
    EXPECT_EQ(cut.GetCount(), 1u);
    // A head of three bytes is followed by a pad byte, so the first record starts at 4. Writing
    // the list must give back the longer head and its pad, not the usual two bytes.
    std::string oddHeader = std::string("\x81\x03\x00", 3) + std::string(1, '\0') + stream.substr(2);
    QDSimpleActions odd;
    ASSERT_EQ(odd.ParseSimpleActions(oddHeader.data(), (DWORD)oddHeader.size()), 0u);
    EXPECT_EQ(StreamOf(odd), oddHeader);
    // A head record that says it is shorter than its own two bytes is damage: written back, it
    // would read as a record of another kind.
    QDSimpleActions shortHead;
    EXPECT_EQ(shortHead.ParseSimpleActions("\x81\x01", 2), 0xC000009Cu);
    EXPECT_TRUE(shortHead.IsNull());
}

/* ---- every kind through a second process ---- */

namespace {

constexpr WORD kActionType = 16;  // the data type of a stored simple-action stream
const char kItem[] = "Actions";

// The order matters, since the child process reads the list by index: 4 is the modify action, 6 to
// 8 the folders and 14 the newsletter. EXPECT is used throughout because ASSERT cannot stand in a
// function that returns a value.
QDSimpleActions EveryKind()
{
    QDSimpleActions list;
    for (QDSIMPLEACTIONTYPE kind : {QDSIMPLEACTIONTYPE_GENERIC_88, QDSIMPLEACTIONTYPE_GENERIC_8A,
                                    QDSIMPLEACTIONTYPE_GENERIC_8B, QDSIMPLEACTIONTYPE_GENERIC_91})
        EXPECT_EQ(list.Append(QDSimpleAction(kind)), 0u);
    QDSimpleModifyFieldAction modify;
    EXPECT_EQ(modify.SetFieldName(QDString("Status")), 0u);
    EXPECT_EQ(modify.SetValueString(QDString("Done")), 0u);
    EXPECT_EQ(modify.SetAppendToField(1), 0u);
    EXPECT_EQ(list.Append(modify), 0u);
    QDSimpleFieldsInFormAction fields;
    EXPECT_EQ(fields.SetFormName(QDString("Order")), 0u);
    QDSimpleFieldValue value;
    EXPECT_EQ(value.SetFieldName(QDString("Qty")), 0u);
    EXPECT_EQ(value.SetSearchOperator(QDSIMPLESEARCHOPERATOR_GREATER), 0u);
    QDText text;
    // Three letters and the two-byte type word make a value of 5 bytes, so the record also has an
    // odd size to deal with.
    text << QDString("odd");
    EXPECT_EQ(value.SetValueItem(text), 0u);
    EXPECT_EQ(fields.Append(value), 0u);
    // The same handle goes in twice. Append copied the first value, so renaming it here leaves
    // "Qty" as it was, and the second value repeats its operator and text.
    EXPECT_EQ(value.SetFieldName(QDString("Name")), 0u);
    EXPECT_EQ(fields.Append(value), 0u);
    EXPECT_EQ(list.Append(fields), 0u);
    for (QDSIMPLEACTIONTYPE kind : {QDSIMPLEACTIONTYPE_FOLDER_8C, QDSIMPLEACTIONTYPE_FOLDER_8D, QDSIMPLEACTIONTYPE_FOLDER_8E}) {
        QDSimpleFolderAction folder(kind);
        EXPECT_EQ(folder.SetFolderName(QDString("Archive")), 0u);
        EXPECT_EQ(folder.SetPrivateFolder(1), 0u);
        EXPECT_EQ(list.Append(folder), 0u);
    }
    QDSimpleDatabaseAction database;
    EXPECT_EQ(database.SetServerName(QDString("Hub")), 0u);
    EXPECT_EQ(database.SetDatabasePathname(QDString("mail/a.vdx")), 0u);
    EXPECT_EQ(list.Append(database), 0u);
    QDSimpleSendReplyAction reply;
    EXPECT_EQ(reply.SetMessageBody(QDString("Thanks")), 0u);
    EXPECT_EQ(reply.SetReplyOnce(1), 0u);
    EXPECT_EQ(list.Append(reply), 0u);
    QDSimpleRunAgentAction agent;
    EXPECT_EQ(agent.SetAgentName(QDString("Cleanup")), 0u);
    EXPECT_EQ(list.Append(agent), 0u);
    QDSimpleRunFormulaAction formula;
    EXPECT_EQ(formula.SetFormula(QDFormula(QDString("FIELD Seen := 1"))), 0u);
    EXPECT_EQ(formula.SetSelectDocuments(1), 0u);
    EXPECT_EQ(list.Append(formula), 0u);
    QDSimpleSendMailAction mail;
    EXPECT_EQ(mail.SetToString(QDString("Ann")), 0u);
    EXPECT_EQ(mail.SetSubjectFormula(QDFormula(QDString("\"Re: \" + Subject"))), 0u);
    EXPECT_EQ(mail.SetMessageBody(QDString("Hello")), 0u);
    EXPECT_EQ(mail.SetIncludeDoclink(1), 0u);
    EXPECT_EQ(list.Append(mail), 0u);
    QDSimpleSendNewsletterAction letter;
    EXPECT_EQ(letter.SetViewName(QDString("By Date")), 0u);
    EXPECT_EQ(letter.SetGatherCount(5), 0u);
    EXPECT_EQ(letter.SetBCCString(QDString("Bo")), 0u);
    EXPECT_EQ(list.Append(letter), 0u);
    return list;
}

}  // namespace

TEST(SimpleActionProcess, ReadsEveryKindTheParentStored)
{
    std::string dir;
    DWORD id = 0;
    const char* expected = std::getenv("QD_SIMACT_STREAM_SIZE");
    // All three settings have to be there, or the case was not started by its parent and skips.
    if (!qdtest::ChildSettings("QD_SIMACT_DIR", "QD_SIMACT_ID", &dir, &id) || !expected)
        GTEST_SKIP() << "run by another test";
    QDPellumSession session;
    QDDatabase db;
    ASSERT_NO_FATAL_FAILURE(qdtest::OpenParentDatabase(session, dir, "actions.vdx", db));
    NOTEHANDLE note = 0;
    ASSERT_EQ(PcNoteOpen(db.GetDatabaseBody()->GetDbHandle(), id, 0, &note), 0);
    BLOCKID value{};
    DWORD length = 0;
    ASSERT_EQ(PcItemInfo(note, kItem, (WORD)std::strlen(kItem), nullptr, nullptr, &value, &length), 0);
    // The item's length includes its two-byte type word, so 2 comes off here and the stream starts
    // 2 bytes into the value. Comparing with the parent's size catches bytes added or lost in
    // storage.
    ASSERT_EQ(length - 2, std::strtoul(expected, nullptr, 10));
    QDSimpleActions list;
    ASSERT_EQ(list.ParseSimpleActions(value.pool, value.offset + 2, length - 2), 0u);
    // The bytes are copied into a string while the memory is locked, because the pointer is not to
    // be used after the unlock.
    std::string stored(static_cast<const char*>(PcMemLock(value.pool)) + value.offset + 2, length - 2);
    PcMemUnlock(value.pool);
    // Compared as a plain condition, so that a failure does not print the two binary streams.
    EXPECT_TRUE(StreamOf(list) == stored);
    // Fifteen actions from EveryKind and the two records the parent put behind them.
    ASSERT_EQ(list.GetCount(), 17u);

    EXPECT_EQ(Text(QDSimpleModifyFieldAction(list[4]).GetValueString()), "Done");
    QDSimpleFieldsInFormAction fields(list[5]);
    ASSERT_EQ(fields.GetFieldCount(), 2u);
    EXPECT_EQ(Text(fields[1].GetFieldName()), "Name");
    EXPECT_EQ(fields[0].GetSearchOperator(), QDSIMPLESEARCHOPERATOR_GREATER);
    QDItem item;
    ASSERT_EQ(fields[0].GetValueItem(&item), 0u);
    EXPECT_EQ(item.GetValueSize(), 5u);  // the type word and "odd"
    EXPECT_EQ(list[8].GetSimpleActionType(), QDSIMPLEACTIONTYPE_FOLDER_8E);
    EXPECT_TRUE(QDSimpleFolderAction(list[8]).GetPrivateFolder());
    EXPECT_EQ(Text(QDSimpleDatabaseAction(list[9]).GetDatabasePathname()), "mail/a.vdx");
    EXPECT_TRUE(QDSimpleSendReplyAction(list[10]).GetReplyOnce());
    EXPECT_EQ(Text(QDSimpleRunAgentAction(list[11]).GetAgentName()), "Cleanup");
    QDFormula formula;
    ASSERT_EQ(QDSimpleRunFormulaAction(list[12]).GetFormula(&formula), 0u);
    QDSimpleSendMailAction mail(list[13]);
    EXPECT_EQ(Text(mail.GetToString()), "Ann");
    EXPECT_TRUE(mail.IsSubjectFormula());
    EXPECT_EQ(Text(mail.GetMessageBody()), "Hello");
    QDSimpleSendNewsletterAction letter(list[14]);
    EXPECT_EQ(letter.GetGatherCount(), 5u);
    EXPECT_EQ(Text(letter.GetViewName()), "By Date");
    EXPECT_EQ(Text(letter.GetBCCString()), "Bo");
    EXPECT_EQ(list.GetFirstActionSignature(), 0x88u);
    // The note belongs to the open database, so it is closed first.
    PcNoteClose(note);
    db.Close();
}

TEST_F(SimpleActionTest, AnotherProcessReadsEveryKindByteForByte)
{
    QDSimpleActions list = EveryKind();
    ASSERT_EQ(list.GetCount(), 15u);
    // Two stored records made by hand: one whose length counts its pad byte, one with bytes past
    // the parts this library knows.
    QDSimpleRunAgentAction agent;
    ASSERT_EQ(agent.SetAgentName(QDString("abc")), 0u);
    std::string padded = Written(agent);
    QDSimpleFolderAction folder(QDSIMPLEACTIONTYPE_FOLDER_8D);
    ASSERT_EQ(folder.SetFolderName(QDString("Old")), 0u);
    // The record proper is 15 bytes, 12 fixed and 3 for "Old"; the cut drops its pad byte. With
    // "KEPT" it has 19, which goes into the length word, and the zero added below brings it to an
    // even 20.
    std::string extra = Written(folder).substr(0, 15) + "KEPT";
    PutWord(extra, 2, (WORD)extra.size());
    std::string records = padded + extra + std::string(1, '\0');
    // The two records carry no stream head, so they are added behind the fifteen actions already
    // in the list.
    ASSERT_EQ(list.GetSimpleActionsBody()->ParseSimpleActions(records.data(), (DWORD)records.size()), 0u);
    std::string stream = StreamOf(list);

    ASSERT_EQ(0, PcDbCreate("actions.vdx", 0, FALSE, 0, 0, 0));
    DBHANDLE db = 0;
    ASSERT_EQ(0, PcDbOpen("actions.vdx", &db));
    NOTEHANDLE note = 0;
    ASSERT_EQ(0, PcNoteCreate(db, &note));
    ASSERT_EQ(0, PcItemAppend(note, 0, kItem, (WORD)std::strlen(kItem), kActionType, stream.data(), stream.size()));
    // The note is saved and the database closed before the child starts, so that it finds
    // everything in the file. The id is how it finds the note.
    NOTEID id = qdtest::SaveAndClose(note);
    PcDbClose(db);
    // The child gets the directory, the note id and the stream size through its environment; with
    // one of them missing it would skip instead of checking anything.
    qdtest::RunChildCase("SimpleActionProcess.ReadsEveryKindTheParentStored",
                         {"QD_SIMACT_DIR=" + temp.dir().path().string(), "QD_SIMACT_ID=" + std::to_string(id),
                          "QD_SIMACT_STREAM_SIZE=" + std::to_string(stream.size())});
}
