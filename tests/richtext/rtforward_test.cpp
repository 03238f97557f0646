/*
 * rtforward_test.cpp: the container handle's buttons of the other actions, applets and form-field
 * operations: through a handle on a real item's top container each reaches the body and does its
 * work; through an empty handle each answers 0xC000001E.
 */
#include <functional>

#include "qdform.h"
#include "qdrtactn.h"
#include "qdrtapplt.h"
#include "qdsimact.h"
#include "rtedit.h"

namespace qdtest {
namespace {

class ContainerForwardTest : public RichTextEditTest {};

TEST_F(ContainerForwardTest, EachOperationReachesTheBodyAndAnEmptyHandleHasNone)
{
    WriteFile("Clock.class", "clock bytes");
    WriteFile("Face.class", "face bytes");
    const QDString directory(temp.dir().path().string().c_str());
    QDSimpleActions two;
    ASSERT_EQ(two.Append(QDSimpleAction(QDSIMPLEACTIONTYPE_GENERIC_88)), 0u);
    ASSERT_EQ(two.Append(QDSimpleAction(QDSIMPLEACTIONTYPE_GENERIC_8A)), 0u);
    const QDSimpleAction one(QDSIMPLEACTIONTYPE_GENERIC_91);
    const QDOrvaneScript script(QDString("Sub Click\nEnd Sub"));
    QDText files;
    files << QDString("Clock.class") << QDString("Face.class");

    struct Case {
        const char* name;
        std::function<QDRESULT(QDRTContainer&, QDRTCursor*)> call;
        QDRESULT status;      // what the body answers for the note of a document
        QDRTTYPE made;        // what the body then holds; 0 for nothing new
        const char* attached; // a file the note then holds; null for none
    };
    const Case cases[] = {
        {"button of one simple action",
         [&](QDRTContainer& c, QDRTCursor* at) { return c.CreateButton(QDString("Go"), one, at, nullptr); }, 0,
         QDRTTYPE_BUTTON, nullptr},
        {"button of simple actions",
         [&](QDRTContainer& c, QDRTCursor* at) { return c.CreateButton(QDString("Go"), two, at, nullptr); }, 0,
         QDRTTYPE_BUTTON, nullptr},
        {"button of a script",
         [&](QDRTContainer& c, QDRTCursor* at) { return c.CreateButton(QDString("Go"), script, at, nullptr); }, 0,
         QDRTTYPE_BUTTON, nullptr},
        {"applet by its class",
         [&](QDRTContainer& c, QDRTCursor* at) { return c.CreateJavaApplet(QDString("Clock.class"), at, nullptr); },
         0, QDRTTYPE_JAVA_APPLET, nullptr},
        {"applet with a list of files",
         [&](QDRTContainer& c, QDRTCursor* at) {
             return c.CreateJavaApplet(QDString("Clock.class"), QDString("A clock"), files, directory, at, nullptr);
         },
         0, QDRTTYPE_JAVA_APPLET, "Face.class"},
        {"applet with one file",
         [&](QDRTContainer& c, QDRTCursor* at) {
             return c.CreateJavaApplet(QDString("Clock.class"), QDString("A clock"), QDString("Clock.class"),
                                       directory, at, nullptr);
         },
         0, QDRTTYPE_JAVA_APPLET, "Clock.class"},
        {"field list of a document",
         [](QDRTContainer& c, QDRTCursor*) { return c.RemoveFieldsFromForm(); },
         QDERR_OPERATION_CAN_ONLY_PERFORMED_3, QDRTTYPE(0), nullptr},
        {"new field in a document",
         [](QDRTContainer& c, QDRTCursor* at) {
             return c.CreateFormField(QDString("Name"), QDRTTYPE_TEXT_FIELD, at, nullptr);
         },
         QDERR_OPERATION_CAN_ONLY_PERFORMED_3, QDRTTYPE(0), nullptr},
        {"field by name",
         [](QDRTContainer& c, QDRTCursor*) { return c.GetFormField(QDString("Name"), nullptr); }, QDWARN_NOT_FOUND,
         QDRTTYPE(0), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Load(Records().Raw(DefRecord(1)).Raw(RefRecord(1)).Text("x"));
        QDRTCursor end;
        ASSERT_EQ(top.GetEndCursor(&end), 0u);
        EXPECT_EQ(c.call(top, &end), c.status);
        if (c.made) {
            QDRTObject found;
            EXPECT_EQ(Top()->FindFirst(c.made, found), 0u) << "the body made it";
            SaveAndReload();
            EXPECT_EQ(Top()->FindFirst(c.made, found), 0u) << "and it was saved";
        }
        if (c.attached) {
            EXPECT_TRUE(note.HasAttachment(QDString(c.attached)));
        }

        QDRTContainer none;
        QDRTCursor nowhere;
        EXPECT_EQ(c.call(none, &nowhere), QDERR_NO_BODY);
        EXPECT_TRUE(none.IsNull()) << "no body is made on the way";
    }
}

}  // namespace
}  // namespace qdtest
