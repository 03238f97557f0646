/*
 * activeobject_test.cpp: the parameters stored in an active object's begin record: each is read
 * whole, and one without a name stops the parse with a clear status.
 */
#include "pcrtext.h"
#include "qdrtapplt.h"
#include "qdrtext.h"
#include "qdsession.h"
#include "rtedit.h"

namespace qdtest {
namespace {

std::string Parameter(const std::string& text, const std::string& formula = "")
{
    return Le16((unsigned)text.size()) + Le16((unsigned)formula.size()) + Le16(0) + text + formula;
}
/* The begin record of an applet with a class name and the parameters. */
std::string Begin(const std::vector<std::string>& parameters)
{
    std::string data = Le16(0) + Le16(1) + Le32(0) + std::string{0, 0} + Le32(300) + Le32(150) + Le16(0) + Le16(0) +
                       Le16(0) + Le16(0) + Le16(0) + Le16(1) + Le16(0) + Le16(0) +
                       Le16((unsigned)parameters.size()) + std::string(16, '\0') + "C";
    for (const std::string& p : parameters)
        data += p;
    return Le16(0xFFAD) + Le16(12 + (unsigned)data.size()) + Le16(15) + Le32(9) + Le16((unsigned)data.size()) + data;
}
std::string End() { return std::string{char(0xAE), char(2)}; }

std::vector<QDRESULT> handled;
QDRESULT Heard(const QDRTPARSERERRORDATA& error)
{
    QDRESULT status = error.Error;  // the structure is packed: copied out before it is kept
    handled.push_back(status);
    return status;
}

class ActiveObjectTest : public RichTextEditTest {};

TEST_F(ActiveObjectTest, StoredParametersAreReadWholeAndOnesWithoutANameStopTheParse)
{
    QDFormula formula(QDString("@Now"));
    const std::string code(formula.GetCode(), formula.GetCodeLength());
    const struct {
        const char* name;
        std::vector<std::string> parameters;
        QDRESULT status;
    } cases[] = {
        {"a string and a formula", {Parameter("width=200"), Parameter("when", code)}, 0},
        {"a formula without a name", {Parameter("", code)}, QDERR_RICH_TEXT_OBJECT_INVALID},
        {"an empty one", {Parameter("width=1"), Parameter("")}, QDERR_RICH_TEXT_OBJECT_INVALID},
    };
    session.SetRTParserErrorHandler(Heard);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        handled.clear();
        const std::string bytes = Records().Raw(Begin(c.parameters)).Text("after").Raw(End()).bytes;
        NOTEID saved = SavedComposite({{"Body", bytes}});
        QDNote opened = Opened(saved);
        QDRichTextBody* field = Field(opened, "Body");
        QDRTCursor cursor;
        EXPECT_EQ(field->GetCursor(&cursor), c.status);
        if (c.status) {
            EXPECT_EQ(handled, std::vector<QDRESULT>{c.status}) << "the handler heard of it";
            continue;
        }
        QDRTObject found;
        ASSERT_EQ(field->GetRTContainer()->GetRTContainerBody()->FindFirst(QDRTTYPE_ACTIVE_OBJECT, found), 0u);
        QDActiveObjectParameters read;
        ASSERT_EQ(QDActiveObject(found).GetActiveObjectParameters(&read), 0u);
        ASSERT_EQ(read.GetCount(), 2u);
        EXPECT_STREQ(read[0].GetParameterName().GetBuf(), "width");
        EXPECT_STREQ(read[0].GetValueString().GetBuf(), "200");
        EXPECT_STREQ(read[1].GetParameterName().GetBuf(), "when");
        QDFormula value;
        ASSERT_EQ(read[1].GetValueFormula(&value), 0u);
        EXPECT_EQ(std::string(value.GetCode(), value.GetCodeLength()), code)
            << "the formula is read whole, and nothing after it";
    }
    session.SetRTParserErrorHandler(nullptr);
}

}  // namespace
}  // namespace qdtest
