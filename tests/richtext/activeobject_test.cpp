/*
 * activeobject_test.cpp: an active object's header, strings, parameters and internal links: the
 * stored layout each is read from and written as, the lists' value semantics and bounds, the
 * units, and the changes the 16-bit lengths of the begin record cannot hold, which are refused
 * before anything is written and leave the object as it was. Another process reads what this one
 * wrote and writes it back byte for byte.
 */
#include <fstream>
#include <functional>

#include "activerecords.h"
#include "childcase.h"
#include "parentfield.h"
#include "pcrtext.h"
#include "qdhotspt.h"
#include "qdrtapplt.h"
#include "qdrtext.h"
#include "qdsession.h"
#include "rtedit.h"

namespace qdtest {
namespace {

// Kept outside the fixture because the handler is a plain function and has no object to store
// into. The test clears it before each case.
std::vector<QDRESULT> handled;
// Returning the same status makes the parse end with it, which is why the test can expect it from
// GetCursor as well.
QDRESULT Heard(const QDRTPARSERERRORDATA& error)
{
    QDRESULT status = error.Error;  // the structure is packed: copied out before it is kept
    handled.push_back(status);
    return status;
}

/* The object's begin record as it stands now. */
std::string RecordOf(const QDActiveObject& object)
{
    const QDRTObjectBody* body = object.GetRTObjectBody();
    DWORD length = 0;
    // The length comes from the record itself and sizes the buffer, so the helper follows the
    // record as setters make it longer or shorter.
    body->GetCDSignatureAndLength(&length);
    std::string bytes(length, '\0');
    // A fatal assertion cannot be used in a function that returns a value, so a failed read is
    // reported and the caller goes on with the bytes it got.
    EXPECT_EQ(body->Read(length, bytes.data(), 0), 0u);
    return bytes;
}

/* A new object whose header and strings are empty, its record written. */
QDActiveObject EmptyObject()
{
    QDActiveObject object(new QDActiveObjectBody(SIG_CDV4HOTSPOTBEGIN));
    // A new body has its header only in memory. Writing the record once gives RecordOf something
    // to read and gives the setters a record to change.
    EXPECT_EQ(object.GetActiveObjectBody()->RewriteHotspotRecord(), 0u);
    return object;
}

// The explicit length keeps zero bytes in the compiled code from cutting it short.
std::string Code(const QDFormula& formula) { return std::string(formula.GetCode(), formula.GetCodeLength()); }
// Joins the names with commas, so count, order and spelling are checked in one comparison. An
// empty name still leaves its comma: the names a and nothing give "a,".
std::string Names(const QDActiveObjectParameters& list)
{
    std::string names;
    for (DWORD i = 0; i < list.GetCount(); ++i)
        names += std::string(i ? "," : "") + list[i].GetParameterName().GetBuf();
    return names;
}
// The same joining for the links, using their strings as names.
std::string Names(const QDActiveObjectInternalLinks& links)
{
    std::string names;
    for (DWORD i = 0; i < links.GetCount(); ++i)
        names += std::string(i ? "," : "") + links[i].GetLinkString().GetBuf();
    return names;
}

class ActiveObjectTest : public RichTextEditTest {};

// The formula's length decides where the next string starts, so a parameter list is followed by a
// link that must still be found. The other cases have a parameter that cannot be read, and the
// parse of the whole field has to stop with its status.
TEST_F(ActiveObjectTest, StoredParametersAreReadWholeAndOnesWithoutANameStopTheParse)
{
    QDFormula formula(QDString("@Now"));
    const std::string code = Code(formula);
    const struct {
        const char* name;
        std::vector<std::string> parameters;
        std::vector<std::string> links;
        QDRESULT status;
    } cases[] = {
        {"a string and a formula", {Parameter("width=200"), Parameter("when", code)}, {"A.class"}, 0},
        {"a formula without a name", {Parameter("", code)}, {"A.class"}, QDERR_RICH_TEXT_OBJECT_INVALID},
        {"an empty one", {Parameter("width=1"), Parameter("")}, {}, QDERR_RICH_TEXT_OBJECT_INVALID},
        {"a damaged formula", {Parameter("f", "\x01\x02\x03")}, {}, 0x0514},
    };
    // While it is set, each parse error passes through Heard. It is taken off again at the end of
    // the test.
    session.SetRTParserErrorHandler(Heard);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        handled.clear();
        Active stored;
        stored.className = "C";
        stored.parameters = c.parameters;
        stored.links = c.links;
        // Text and an end record follow the object, so the accepted case also shows that reading
        // goes on correctly behind it.
        const std::string bytes = Records().Raw(Begin(stored)).Text("after").Raw(End()).bytes;
        NOTEID saved = SavedComposite({{"Body", bytes}});
        QDNote opened = Opened(saved);
        QDRichTextBody* field = Field(opened, "Body");
        QDRTCursor cursor;
        // Asking for the cursor makes the field parse its records, so this is where a bad
        // parameter shows.
        EXPECT_EQ(field->GetCursor(&cursor), c.status);
        if (c.status) {
            // The list has to hold exactly one entry: the error is reported once and the parse
            // does not go on to further ones.
            EXPECT_EQ(handled, std::vector<QDRESULT>{c.status}) << "the handler heard of it";
            continue;
        }
        QDRTObject found;
        ASSERT_EQ(field->GetRTContainer()->GetRTContainerBody()->FindFirst(QDRTTYPE_ACTIVE_OBJECT, found), 0u);
        QDActiveObject object(found);
        QDActiveObjectParameters read;
        ASSERT_EQ(object.GetActiveObjectParameters(&read), 0u);
        ASSERT_EQ(read.GetCount(), 2u);
        // The stored text "width=200" is split at the equals sign; the record holds no separate
        // length for the name.
        EXPECT_STREQ(read[0].GetParameterName().GetBuf(), "width");
        EXPECT_STREQ(read[0].GetValueString().GetBuf(), "200");
        EXPECT_STREQ(read[1].GetParameterName().GetBuf(), "when");
        QDFormula value;
        ASSERT_EQ(read[1].GetValueFormula(&value), 0u);
        // Code read too far would take the bytes of "A.class" with it, and code read too short
        // would shift the link.
        EXPECT_EQ(Code(value), code) << "the formula is read whole, and nothing after it";
        EXPECT_EQ(Names(object.GetActiveObjectBody()->GetInternalLinks()), "A.class")
            << "the link behind the formula is read where it starts";
    }
    session.SetRTParserErrorHandler(nullptr);
}

// A parameter is three words, then its text. For a string the first word counts name, equals sign
// and value together; for a formula it counts the name, and the second word counts the code.
TEST_F(ActiveObjectTest, ParametersAreWrittenAsTheirRecordNameAndValue)
{
    QDFormula formula(QDString("@Now"));
    const std::string code = Code(formula);
    const unsigned n = (unsigned)code.size();
    QDActiveObjectParameter width(QDString("width"));
    ASSERT_EQ(width.SetValueString(QDString("100")), 0u);
    QDActiveObjectParameter f(QDString("f"));
    ASSERT_EQ(f.SetValueFormula(formula), 0u);
    // An empty value is not the same as no value: it is still written as "n=", two bytes, so the
    // name can be split off when read.
    QDActiveObjectParameter empty(QDString("n"));
    ASSERT_EQ(empty.SetValueString(QDString("")), 0u);
    QDActiveObjectParameter named(QDString("a=b"));
    ASSERT_EQ(named.SetValueFormula(formula), 0u) << "a formula's name ends where its record says";
    // In the first row "width=100" is 9 bytes, so the stored form takes 6 + 9 = 15. In the last
    // row the name "a=b" takes 3 bytes and the code follows at once, with no equals sign between
    // them.
    const struct {
        const char* name;
        QDActiveObjectParameter parameter;
        std::string stored;
    } cases[] = {
        {"a string", width, Le16(9) + Le16(0) + Le16(0) + "width=100"},
        {"a formula", f, Le16(1) + Le16(n) + Le16(0) + "f" + code},
        {"an empty value", empty, Le16(2) + Le16(0) + Le16(0) + "n="},
        {"a formula named with =", named, Le16(3) + Le16(n) + Le16(0) + "a=b" + code},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.parameter.GetSize(), c.stored.size());
        // Each case gets a new object without strings or links, so everything behind the fixed
        // part is the one parameter.
        QDActiveObject object = EmptyObject();
        QDActiveObjectParameters list;
        ASSERT_EQ(list.Append(c.parameter), 0u);
        ASSERT_EQ(object.SetActiveObjectParameters(list), 0u);
        const std::string record = RecordOf(object);
        // The 64 bytes are the 12 of the begin record and 52 of the object's header. The record
        // length counts all of them and the data length only the 52, so "width=100" gives 79 and
        // 67.
        ASSERT_EQ(record.size(), 64 + c.stored.size());
        EXPECT_EQ(record.substr(64), c.stored);
        EXPECT_EQ(record.substr(2, 2), Le16(64 + (unsigned)c.stored.size())) << "record length";
        EXPECT_EQ(record.substr(10, 2), Le16(52 + (unsigned)c.stored.size())) << "data length";
        // The count is a word 34 bytes into the object's header. It has to change together with
        // the list, because the reader takes the number of parameters from it.
        EXPECT_EQ(record.substr(12 + 34, 2), Le16(1)) << "parameter count";
    }
}

// A parameter may lack a name, lack a body, or hold the other kind of value. Each has a status of
// its own, and the checks fix which calls throw it and which return it.
TEST_F(ActiveObjectTest, ParameterValuesAndTheirStatuses)
{
    QDActiveObjectParameter unnamed(QDString(""));
    // For an unnamed parameter the setter throws too, although on other failures it returns a
    // status.
    EXPECT_EQ(Thrown([&] { return unnamed.SetValueString(QDString("v")); }), QDERR_UNINITIALIZED_ARGUMENT);
    EXPECT_EQ(Thrown([&] { unnamed.GetValueString(); }), QDERR_UNINITIALIZED_ARGUMENT);
    EXPECT_EQ(Thrown([&] { QDActiveObjectParameter copy(unnamed); }), QDERR_UNINITIALIZED_ARGUMENT);

    QDActiveObjectParameter p(QDString("p"));
    EXPECT_STREQ(p.GetParameterName().GetBuf(), "p");
    // Setting a value replaces the one there, whichever kind it was: here a formula first, then a
    // string.
    ASSERT_EQ(p.SetValueFormula(QDFormula(QDString("1"))), 0u);
    EXPECT_TRUE(p.IsValueFormula());
    EXPECT_EQ(Thrown([&] { p.GetValueString(); }), QDERR_FIELD_CONTAINS_FORMULA);
    // The null output is checked while a formula is really held, so the status can come only from
    // the pointer.
    EXPECT_EQ(p.GetValueFormula(nullptr), QDERR_NULL_POINTER);
    ASSERT_EQ(p.SetValueString(QDString("v")), 0u);
    EXPECT_TRUE(p.IsValueString());
    QDFormula out;
    EXPECT_EQ(p.GetValueFormula(&out), QDERR_FIELD_CONTAINS_STRING);

    QDActiveObjectParameter none;
    EXPECT_EQ(Thrown([&] { none.GetParameterName(); }), QDERR_NO_BODY);
    // The null handle's getter and copy throw, but its setter returns the status.
    EXPECT_EQ(none.SetValueString(QDString("v")), QDERR_NO_BODY);
    EXPECT_EQ(Thrown([&] { QDActiveObjectParameter copy(none); }), QDERR_NO_BODY);

    // Handles never share a parameter: a copy changes on its own.
    QDActiveObjectParameter copy(p);
    ASSERT_EQ(copy.SetValueString(QDString("w")), 0u);
    EXPECT_STREQ(p.GetValueString().GetBuf(), "v");
}

TEST_F(ActiveObjectTest, AStringValueIsRefusedBehindANameThatHoldsAnEqualsSign)
{
    // Written as a=b=c it would read back as the name a: the name and value would change.
    QDActiveObjectParameter p(QDString("a=b"));
    EXPECT_EQ(p.SetValueString(QDString("c")), QDERR_INVALID_PARAMETER);
    QDActiveObjectParameters list;
    // The list's shortcut applies the same rule and must not leave a half-made parameter behind,
    // hence the count of zero.
    EXPECT_EQ(list.CreateStringParameter(QDString("a=b"), QDString("c")), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(list.GetCount(), 0u);
    // A string parameter renamed with "=" afterwards is refused when the object would store it.
    QDActiveObject object = EmptyObject();
    const std::string before = RecordOf(object);
    ASSERT_EQ(list.CreateStringParameter(QDString("a"), QDString("c")), 0u);
    // The subscript gives the list's own element, and renaming it is accepted: the rule on names
    // is not applied at this point but when the object is given the list.
    ASSERT_EQ(list[0].SetParameterName(QDString("a=b")), 0u);
    EXPECT_EQ(object.SetActiveObjectParameters(list), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(RecordOf(object), before);
    // The object's list is asked for again because the record alone would not show a list changed
    // in memory and then refused.
    QDActiveObjectParameters held;
    ASSERT_EQ(object.GetActiveObjectParameters(&held), 0u);
    EXPECT_EQ(held.GetCount(), 0u);
}

// The first table checks the bounds of insert and delete by the names left over. Then come the
// ownership of elements, the growth of the room and the links.
TEST_F(ActiveObjectTest, ListsInsertDeleteAndGrowByTens)
{
    // Every case begins with a, b, c from a new list, so a deletion in one does not shift the
    // indexes of the next.
    auto three = [] {
        QDActiveObjectParameters list;
        for (const char* name : {"a", "b", "c"})
            EXPECT_EQ(list.CreateStringParameter(QDString(name), QDString("v")), 0u);
        return list;
    };
    const QDActiveObjectParameter x(QDString("x"));
    const struct {
        const char* name;
        // Generic lambdas are stored behind one signature, so each row states only its call.
        std::function<QDRESULT(QDActiveObjectParameters&)> change;
        QDRESULT status;
        std::string after;
    } cases[] = {
        {"delete the last", [](auto& l) { return l.Delete(2, 1); }, 0, "a,b"},
        {"delete past the end", [](auto& l) { return l.Delete(3, 1); }, QDERR_SUBSCRIPT_RANGE, "a,b,c"},
        {"delete too many", [](auto& l) { return l.Delete(0, 4); }, QDERR_OUT_OF_RANGE, "a,b,c"},
        {"delete all", [](auto& l) { return l.Delete(0, 3); }, 0, ""},
        {"insert first", [&](auto& l) { return l.Insert(0, x); }, 0, "x,a,b,c"},
        {"insert at the count", [&](auto& l) { return l.Insert(3, x); }, 0, "a,b,c,x"},
        {"insert past the count", [&](auto& l) { return l.Insert(4, x); }, QDERR_SUBSCRIPT_RANGE, "a,b,c"},
    };
    // An index past the end and a count past the end are told apart: Delete(3, 1) has no element
    // 3, while Delete(0, 4) starts well but asks for four of three. Insert also takes the index
    // equal to the count, which appends.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDActiveObjectParameters list = three();
        EXPECT_EQ(c.change(list), c.status);
        EXPECT_EQ(Names(list), c.after);
    }
    QDActiveObjectParameters list = three();
    EXPECT_EQ(Thrown([&] { list[3]; }), QDERR_SUBSCRIPT_RANGE);
    // An empty handle cannot be stored. The append throws and the count below shows that no slot
    // was used up.
    EXPECT_EQ(Thrown([&] { return list.Append(QDActiveObjectParameter()); }), QDERR_NO_BODY);
    EXPECT_EQ(list.GetCount(), 3u);
    // The element a subscript gives is the list's own; a copy of the list is not.
    QDActiveObjectParameters copy(list);
    ASSERT_EQ(list[0].SetParameterName(QDString("z")), 0u);
    EXPECT_EQ(Names(list), "z,b,c");
    EXPECT_EQ(Names(copy), "a,b,c");

    // The body is used directly because the test looks at its room after every single append.
    QDActiveObjectParametersBody grown;
    std::vector<DWORD> rooms;
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(grown.CreateStringParameter(QDString("p"), QDString("v")), 0u);
        rooms.push_back(grown.GetCapacity());
    }
    // The room is enlarged as soon as it is full, not when the next element needs it: after nine
    // elements it is 10, after the tenth 20, after the twentieth 30.
    EXPECT_EQ(rooms[8], 10u);
    EXPECT_EQ(rooms[9], 20u) << "the tenth element grows the room";
    EXPECT_EQ(rooms[19], 30u);

    QDActiveObjectInternalLinks links;
    // All bits set stands for "not found". Zero cannot, because it is the index of the first link.
    EXPECT_EQ(links.FindName(QDString("A")), 0xFFFFFFFFu);
    ASSERT_EQ(links.Append(QDActiveObjectInternalLink(QDString("A"))), 0u);
    ASSERT_EQ(links.Append(QDActiveObjectInternalLink(QDString("B"))), 0u);
    ASSERT_EQ(links.Append(QDActiveObjectInternalLink(QDString("A"))), 0u);
    // The name A is in the list twice and the first one is given.
    EXPECT_EQ(links.FindName(QDString("A")), 0u);
    EXPECT_EQ(links.FindName(QDString("B")), 1u);
    EXPECT_EQ(Thrown([&] { links[-1]; }), QDERR_SUBSCRIPT_RANGE);
    // Index 1 exists, but only two links stand from there on, so asking for three is refused and
    // nothing is deleted.
    EXPECT_EQ(links.Delete(1, 3), QDERR_OUT_OF_RANGE);
    ASSERT_EQ(links.Delete(0, 1), 0u);
    EXPECT_EQ(Names(links), "B,A");
    // Closing a link list empties it without ending its use: a link can be appended afterwards,
    // and the room starts at 10 again.
    ASSERT_EQ(links.Close(), 0u);
    EXPECT_EQ(links.GetCount(), 0u);
    ASSERT_EQ(links.Append(QDActiveObjectInternalLink(QDString("C"))), 0u);
    EXPECT_EQ(Names(links), "C");
    EXPECT_EQ(links.GetCapacity(), 10u);
}

// The getter fills a list of the caller's own. Appending to it must not reach the object until it
// is set back, and after that the change has to survive a save.
TEST_F(ActiveObjectTest, TheObjectsListIsChangedOnlyBySettingItBack)
{
    Active stored;
    stored.objectType = 2;
    stored.parameters = {Parameter("a=1"), Parameter("b=2")};
    Load(Records().Raw(Begin(stored)).Raw(End()));
    QDActiveObject object(First(QDRTTYPE_ACTIVE_OBJECT));
    QDActiveObjectParameters list;
    ASSERT_EQ(object.GetActiveObjectParameters(&list), 0u);
    ASSERT_EQ(list.CreateStringParameter(QDString("c"), QDString("3")), 0u);
    QDActiveObjectParameters held;
    ASSERT_EQ(object.GetActiveObjectParameters(&held), 0u);
    // Still two names, although the caller's list already has three.
    EXPECT_EQ(Names(held), "a,b");
    // Only this call rewrites the record, with the new parameter count and the longer data.
    ASSERT_EQ(object.SetActiveObjectParameters(list), 0u);
    SaveAndReload();
    QDActiveObject read(First(QDRTTYPE_ACTIVE_OBJECT));
    ASSERT_EQ(read.GetActiveObjectParameters(&held), 0u);
    EXPECT_EQ(Names(held), "a,b,c");
    EXPECT_STREQ(held[2].GetValueString().GetBuf(), "3");
}

TEST_F(ActiveObjectTest, StringsAndSizesAreWrittenInPlace)
{
    QDActiveObject object = EmptyObject();
    std::string record = RecordOf(object);
    // With no strings and empty lists the record is just its fixed part, 12 + 52 bytes.
    EXPECT_EQ(record.size(), 64u);
    EXPECT_EQ(record.substr(10, 2), Le16(52));
    ASSERT_EQ(object.SetURL(QDString("abc")), 0u);
    ASSERT_EQ(object.SetCodeBase(QDString("d")), 0u);
    ASSERT_EQ(object.SetWidth(640), 0u);
    ASSERT_EQ(object.SetHeight(480), 0u);
    record = RecordOf(object);
    // The URL adds 3 bytes and the code base 1, so 64 becomes 68 and the data length goes from 52
    // to 56.
    EXPECT_EQ(record.size(), 68u);
    EXPECT_EQ(record.substr(10, 2), Le16(56));
    // The two lengths are neighbouring words in the header. They are what separates the strings,
    // which are stored without anything between them.
    EXPECT_EQ(record.substr(12 + 24, 4), Le16(3) + Le16(1)) << "the URL and code-base lengths";
    // Width and height are neighbouring dwords, compared together as 8 bytes.
    EXPECT_EQ(record.substr(12 + 10, 8), Le32(640) + Le32(480));
    // The URL comes first and the code base directly after it, so the result depends on the order
    // in the record and not on the order of the calls.
    EXPECT_EQ(record.substr(64), "abcd");
    EXPECT_EQ(object.GetWidth(), 640u);
    EXPECT_EQ(object.GetHeight(), 480u);
}

TEST_F(ActiveObjectTest, TheWidthUnitIsStoredAsZeroOrThreeAndTheHeightHasOne)
{
    Active stored;
    stored.objectType = 2;
    // A value other than zero is stored in the byte next to the unit, so that a setter writing a
    // whole word there would be noticed.
    stored.besideUnit = 7;
    Load(Records().Raw(Begin(stored)).Raw(End()));
    QDActiveObject object(First(QDRTTYPE_ACTIVE_OBJECT));
    EXPECT_EQ(object.GetWidthUnits(), QDACTIVEOBJECTUNITTYPE_PRIMARY);
    ASSERT_EQ(object.SetWidthUnits(QDACTIVEOBJECTUNITTYPE_SECONDARY), 0u);
    std::string record = RecordOf(object);
    // The unit is one byte, 8 bytes into the object's header, and the secondary unit is stored as
    // 3.
    EXPECT_EQ(record[12 + 8], 3);
    EXPECT_EQ(record[12 + 9], 7) << "the byte beside the unit is kept";
    EXPECT_EQ(object.GetWidthUnits(), QDACTIVEOBJECTUNITTYPE_SECONDARY);
    // A number forced into the enumeration is refused; it must not reach the record as it stands.
    EXPECT_EQ(object.SetWidthUnits((QDACTIVEOBJECTUNITTYPE)2), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(object.SetHeightUnits(QDACTIVEOBJECTUNITTYPE_PRIMARY), 0u);
    EXPECT_EQ(object.SetHeightUnits(QDACTIVEOBJECTUNITTYPE_SECONDARY), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(object.GetHeightUnits(), QDACTIVEOBJECTUNITTYPE_PRIMARY);
    // The record has not changed since the width unit was set: the height has no stored unit of
    // its own, so its setter just accepts the primary one and writes nothing.
    EXPECT_EQ(RecordOf(object), record);

    // A stored unit of 5 does not stop the parse. It is noticed only when the unit is asked for,
    // and then the getter throws.
    stored.widthUnit = 5;
    Load(Records().Raw(Begin(stored)).Raw(End()));
    QDActiveObject odd(First(QDRTTYPE_ACTIVE_OBJECT));
    EXPECT_EQ(Thrown([&] { odd.GetWidthUnits(); }), QDERR_RICH_TEXT_OBJECT_INVALID);
    QDActiveObject none;
    EXPECT_EQ(Thrown([&] { none.GetWidth(); }), QDERR_NO_BODY);
    EXPECT_EQ(none.SetWidth(1), QDERR_NO_BODY);
    EXPECT_EQ(Thrown([&] { QDActiveObject copy(none); }), QDERR_NO_BODY);
}

/* A change the record's 16-bit lengths cannot hold is refused before anything is written, and
 * the object still says what it said: later changes and the save go on from there. */
TEST_F(ActiveObjectTest, AChangePastTheRecordsLengthsIsRefusedAndChangesNothing)
{
    Active stored;
    stored.objectType = 2;
    stored.url = "u";
    stored.parameters = {Parameter("k=v")};
    stored.links = {"A.class"};
    Load(Records().Raw(Begin(stored)).Raw(End()));
    QDActiveObject object(First(QDRTTYPE_ACTIVE_OBJECT));
    const std::string before = RecordOf(object);
    // A text holds at most 0xFFFE bytes: the lengths that pass a field are sums.
    const std::string half(40000, 'x');
    // This is 65471 bytes. On an empty object it would make a record of exactly 65535, but the
    // URL, parameter and link already stored push it over.
    const std::string nearly(0xFFFF - 64, 'y');  // fits alone, not beside what is there
    QDActiveObjectParameters wide;
    // The text would be 40000 + 1 + 40000 = 80001 bytes, which a 16-bit word would keep as 14465.
    // The list itself accepts the parameter, so the check must happen when the object takes it.
    ASSERT_EQ(wide.CreateStringParameter(QDString(half.data(), (DWORD)half.size()),
                                         QDString(half.data(), (DWORD)half.size())),
              0u);
    QDActiveObjectParameters many;
    // Each parameter needs 6 + 1 + 1 + 40000 = 40008 bytes and would fit by itself. The two make
    // 80016, so only a check on the sum refuses them.
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(many.CreateStringParameter(QDString("q"), QDString(half.data(), (DWORD)half.size())), 0u);
    const struct {
        const char* name;
        std::function<QDRESULT()> change;
    } cases[] = {
        {"a code base that passes the record",
         [&] { return object.SetCodeBase(QDString(nearly.data(), (DWORD)nearly.size())); }},
        {"a string parameter whose text wraps its word", [&] { return object.SetActiveObjectParameters(wide); }},
        {"parameters that together pass the record", [&] { return object.SetActiveObjectParameters(many); }},
    };
    // After each refusal the record and the values in memory are both checked. If a string had
    // been changed and not put back, the next successful change would write it out.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.change(), QDERR_OUT_OF_RANGE);
        EXPECT_EQ(RecordOf(object), before);
        EXPECT_STREQ(object.GetURL().GetBuf(), "u");
        EXPECT_STREQ(object.GetCodeBase().GetBuf(), "");
        QDActiveObjectParameters held;
        ASSERT_EQ(object.GetActiveObjectParameters(&held), 0u);
        EXPECT_EQ(Names(held), "k");
    }
    // Changing the width rewrites the record from what is in memory, so the save that follows
    // would bring any leftover of a refused change to light.
    ASSERT_EQ(object.SetWidth(77), 0u) << "the object goes on from what it held";
    SaveAndReload();
    QDActiveObject read(First(QDRTTYPE_ACTIVE_OBJECT));
    EXPECT_STREQ(read.GetURL().GetBuf(), "u");
    EXPECT_EQ(read.GetWidth(), 77u);
    EXPECT_EQ(Names(read.GetActiveObjectBody()->GetInternalLinks()), "A.class");
}

/* A kind built on the object that changes its link list without its count. */
class LinkingObjectBody : public QDActiveObjectBody {
public:
    using QDActiveObjectBody::QDActiveObjectBody;
    // Goes around the setters on purpose, so that the list has one link while the header still
    // counts none. The assertion can be fatal here because the method returns nothing.
    void AddLinkOnly() { ASSERT_EQ(Links.Append(QDActiveObjectInternalLink(QDString("L"))), 0u); }
};

// A record written with a count that does not match its list could not be read back, so even
// changes that have nothing to do with the links are refused.
TEST_F(ActiveObjectTest, CountsThatDifferFromTheListsAreRefusedOnEveryChange)
{
    auto* body = new LinkingObjectBody(SIG_CDV4HOTSPOTBEGIN);
    QDActiveObject object(body);
    ASSERT_EQ(body->RewriteHotspotRecord(), 0u);
    const std::string before = RecordOf(object);
    body->AddLinkOnly();
    EXPECT_EQ(object.SetWidth(5), QDERR_RICH_TEXT_OBJECT_INVALID);
    // A setter for a string is tried as well as one for a number, since the check belongs to every
    // rewrite of the record.
    EXPECT_EQ(object.SetURL(QDString("u")), QDERR_RICH_TEXT_OBJECT_INVALID);
    EXPECT_EQ(RecordOf(object), before);
}

// An applet is an active object of a more special type, and a plain active object may copy it.
// Other hotspots, the object itself and a null pointer are refused, as is a target that has been
// closed.
TEST_F(ActiveObjectTest, ACopyTakesAnActiveObjectOfEitherKindAndNothingElse)
{
    Active stored;
    stored.url = "u";
    stored.className = "Main.class";
    stored.parameters = {Parameter("k=v")};
    stored.links = {"Main.class"};
    Load(Records().Raw(Begin(stored)).Raw(Alternate("alt")).Raw(End()));
    QDActiveObject applet(First(QDRTTYPE_JAVA_APPLET));
    QDActiveObject copy(new QDActiveObjectBody(SIG_CDV4HOTSPOTBEGIN));
    QDActiveObjectBody* target = copy.GetActiveObjectBody();
    ASSERT_EQ(target->CopyRTObject(applet.GetRTObjectBody(), QDRTCOPYOPTIONS_DEEP), 0u);
    // The record is the same byte for byte, and the getters below show that the strings and lists
    // in memory came along with it.
    EXPECT_EQ(RecordOf(copy), RecordOf(applet));
    EXPECT_STREQ(copy.GetURL().GetBuf(), "u");
    // The alternate text is a record beside the begin record, so equal begin records do not prove
    // that it was copied.
    EXPECT_STREQ(copy.GetAlternateText().GetBuf(), "alt");
    QDActiveObjectParameters list;
    ASSERT_EQ(copy.GetActiveObjectParameters(&list), 0u);
    EXPECT_EQ(Names(list), "k");
    EXPECT_EQ(Names(target->GetInternalLinks()), "Main.class");

    QDButton button(QDString("b"), QDFormula(QDString("1")));
    EXPECT_EQ(target->CopyRTObject(button.GetRTObjectBody(), QDRTCOPYOPTIONS_DEEP), QDERR_INAPPROPRIATE_FUNCTION);
    EXPECT_EQ(target->CopyRTObject(target, QDRTCOPYOPTIONS_DEEP), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(target->CopyRTObject(nullptr, QDRTCOPYOPTIONS_DEEP), QDERR_INVALID_PARAMETER);
    ASSERT_EQ(target->Close(), 0u);
    // A second close does no harm and is answered with a warning. Any copy into the body after
    // that is an error.
    EXPECT_EQ(target->Close(), QDWARN_NOT_OPEN);
    EXPECT_EQ(target->CopyRTObject(applet.GetRTObjectBody(), QDRTCOPYOPTIONS_DEEP), QDERR_ALREADY_CLOSED);
    EXPECT_EQ(Thrown([&] { QDActiveObject not_one{QDRTObject(button)}; }), QDERR_CONVERSION);
}

/* A copy into an object that already holds parameters, links and strings leaves it exactly its
 * source: nothing of the target's survives to disagree with the copied record, so later changes
 * are written. */
TEST_F(ActiveObjectTest, ACopyIntoAnExistingObjectReplacesEverythingItHeld)
{
    struct Case {
        const char* name;
        Active source;
    };
    // The bare source has nothing to replace the target's strings and lists with, so everything
    // old has to be removed and not merely overwritten.
    Active bare;
    bare.objectType = 2;
    Active withOwn = bare;
    withOwn.url = "src";
    withOwn.parameters = {Parameter("a=b")};
    const Case cases[] = {{"a source without lists or strings", bare}, {"a source with lists of its own", withOwn}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Active held;
        held.objectType = 2;
        held.url = "old";
        held.className = "Old.class";
        held.parameters = {Parameter("k=v"), Parameter("x=y")};
        held.links = {"Old.class", "More.class"};
        // Target and source are loaded side by side in one field, in this order. The search below
        // relies on it: the first object found is the one written over.
        Load(Records().Raw(Begin(held)).Raw(Alternate("held")).Raw(End()).Raw(Begin(c.source)).Raw(End()));
        QDRTObject first;
        ASSERT_EQ(Top()->FindFirst(QDRTTYPE_ACTIVE_OBJECT, first), 0u);
        QDRTObject second;
        ASSERT_EQ(Top()->FindNext(first, QDRTTYPE_ACTIVE_OBJECT, second), 0u);
        QDActiveObject target(first), source(second);
        ASSERT_EQ(target.GetActiveObjectBody()->CopyRTObject(source.GetRTObjectBody(), QDRTCOPYOPTIONS_DEEP), 0u);
        EXPECT_EQ(RecordOf(target), RecordOf(source));
        QDActiveObjectParameters list;
        ASSERT_EQ(target.GetActiveObjectParameters(&list), 0u);
        QDActiveObjectParameters expected;
        ASSERT_EQ(source.GetActiveObjectParameters(&expected), 0u);
        EXPECT_EQ(Names(list), Names(expected));
        // Neither source has links, so the two of the target must be gone.
        EXPECT_EQ(Names(target.GetActiveObjectBody()->GetInternalLinks()), "");
        EXPECT_STREQ(target.GetURL().GetBuf(), source.GetURL().GetBuf());
        // The setters refuse an object whose counts differ from its lists, so a successful change
        // shows that no old parameter or link is left in memory.
        EXPECT_EQ(target.SetWidth(5), 0u) << "the copied record's counts match the lists";
        EXPECT_EQ(target.SetURL(QDString("new")), 0u);
        EXPECT_STREQ(target.GetURL().GetBuf(), "new");
    }
}

/* The child: the parent's active objects read with their parameters and links, then the whole
 * field written again. */
TEST(ActiveParameterProcess, ReadsTheParentsObjectsAndWritesThemBack)
{
    // The two names are environment variables that the parent sets for the child: the directory
    // and the note's id. They have to be spelled the same in both tests.
    InParentField("QD_ACTIVEPARAM_CHILD_DIR", "QD_ACTIVEPARAM_CHILD_ID", [](QDNote& note, QDRichText& text) {
        QDRTCursor cursor;
        // The records are parsed by this call, and the container looked at next depends on it.
        ASSERT_EQ(text.GetCursor(&cursor), 0u);
        QDRTContainerBody* top = text.GetRichTextBody()->GetRTContainer()->GetRTContainerBody();
        QDRTObject found;
        ASSERT_EQ(top->FindFirst(QDRTTYPE_ACTIVE_OBJECT, found), 0u);
        QDActiveObject stored(found);
        QDActiveObjectParameters list;
        ASSERT_EQ(stored.GetActiveObjectParameters(&list), 0u);
        // The second name is empty, so the joined names end with a comma.
        EXPECT_EQ(Names(list), "a,");
        EXPECT_STREQ(list[1].GetValueString().GetBuf(), "b") << "a text that begins with = has no name";
        EXPECT_EQ(Names(stored.GetActiveObjectBody()->GetInternalLinks()), "one,two");
        ASSERT_EQ(top->FindFirst(QDRTTYPE_JAVA_APPLET, found), 0u);
        QDRTJavaApplet applet(found);
        ASSERT_EQ(applet.GetActiveObjectParameters(&list), 0u);
        ASSERT_EQ(Names(list), "speed,when,blank");
        EXPECT_STREQ(list[0].GetValueString().GetBuf(), "fast");
        QDFormula formula;
        ASSERT_EQ(list[1].GetValueFormula(&formula), 0u);
        // The formula is compiled again here and compared by its code, so the child does not rely
        // on any value handed over by the parent.
        EXPECT_EQ(Code(formula), Code(QDFormula(QDString("@Now"))));
        EXPECT_STREQ(list[2].GetValueString().GetBuf(), "");
        EXPECT_EQ(Names(applet.GetActiveObjectBody()->GetInternalLinks()), "Clock.class");
        EXPECT_EQ(applet.GetWidthUnits(), QDACTIVEOBJECTUNITTYPE_SECONDARY);
        // The field is written into the note first and the note saved after it; without the second
        // call the parent would find its own old bytes and the comparison would prove nothing.
        ASSERT_EQ(text.Save("Body"), 0u);
        ASSERT_EQ(note.Save(), 0u);
    });
}

TEST_F(ActiveObjectTest, AnotherProcessReadsParametersAndLinksAndWritesThemBackByteForByte)
{
    Active stored;
    stored.objectType = 2;
    // The text "=b" begins with the equals sign, so it is read as an empty name with the value b.
    // A stored parameter like this is accepted, although one with no text at all is refused.
    stored.parameters = {Parameter("a=1"), Parameter("=b")};
    stored.links = {"one", "two"};
    Load(Records().Raw(RefRecord(1)).Text("before").Raw(Begin(stored)).Raw(Alternate("alt")).Raw(End()));
    const std::string dir = temp.dir().path().string();
    // The stream is a temporary that is destroyed at the end of this statement, so the file is
    // complete and closed before the applet is created from it.
    std::ofstream(dir + "/Clock.class", std::ios::binary) << "classbytes";
    QDRichText text(body);
    QDRTJavaApplet applet;
    ASSERT_EQ(text.CreateJavaApplet(QDString("Clock.class"), QDString("a clock"), QDString("Clock.class"),
                                    QDString(dir.c_str()), nullptr, &applet),
              0u);
    QDActiveObjectParameters list;
    ASSERT_EQ(list.CreateStringParameter(QDString("speed"), QDString("fast")), 0u);
    // A string, a formula and an empty value are placed in one list, so each has to be read to its
    // exact end for the next to be found.
    ASSERT_EQ(list.CreateFormulaParameter(QDString("when"), QDFormula(QDString("@Now"))), 0u);
    ASSERT_EQ(list.CreateStringParameter(QDString("blank"), QDString("")), 0u);
    ASSERT_EQ(applet.SetActiveObjectParameters(list), 0u);
    ASSERT_EQ(applet.SetWidthUnits(QDACTIVEOBJECTUNITTYPE_SECONDARY), 0u);
    ASSERT_EQ(text.Save("Body"), 0u);
    ASSERT_EQ(note.Save(), 0u);
    // The stored bytes are taken before the child runs, as the child overwrites them in the same
    // note.
    const std::vector<std::string> saved = StoredValues(id, "Body");
    ASSERT_FALSE(saved.empty());
    // The first argument names the child's test as suite and test; renaming either one there means
    // changing it here too.
    RunChildCase("ActiveParameterProcess.ReadsTheParentsObjectsAndWritesThemBack",
                 {"QD_ACTIVEPARAM_CHILD_DIR=" + dir, "QD_ACTIVEPARAM_CHILD_ID=" + std::to_string(id)});
    // The values are read again from the note after the child has saved it, so a single byte
    // written differently by the other process is seen.
    EXPECT_EQ(StoredValues(id, "Body"), saved);
}

}  // namespace
}  // namespace qdtest
