/*
 * The natives of PellumDocument: a document made, sent and filed, and its items read and written
 * as text, numbers, names, rich text and date-times. It owns no record list; its rule: every
 * native finds its document through the handle getCppObj gives, and fails on one it cannot find.
 */
#include "bridge.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "qddts.h"
#include "qdnum.h"
#include "qdrtext.h"
#include "qdview.h"

using namespace qdsync;

namespace {

/* ---- Documents seen by PellumDocument -------------------------------------------------------- */

/* The document a PellumDocument stands for: its getCppObj handle looked up in the table. */
QDDocument* FindDocument(JNIEnv* env, jobject self)
{
    Bridge& bridge = State();
    if (!env || !self || !bridge.sessionStarted)
        return nullptr;
    jclass cls = env->GetObjectClass(self);
    jmethodID method = cls ? env->GetMethodID(cls, "getCppObj", "()I") : nullptr;
    if (cls)
        env->DeleteLocalRef(cls);
    if (!method || JavaFailed(env))
        return nullptr;
    jint handle = env->CallIntMethod(self, method);
    if (JavaFailed(env) || handle == 0)
        return nullptr;
    if (void* document = bridge.handles.Find(handle, Kind::Document)) {
        auto* shared = static_cast<QDDocument*>(document);
        return shared->IsNull() ? nullptr : shared;
    }
    auto* record = static_cast<PdaDoc*>(bridge.handles.Find(handle, Kind::RecordDocument));
    if (!record)
        return nullptr;
    /* A document that cannot be opened again stays closed: the native then fails on it. */
    Guarded<int>(nullptr, 0, [&] {
        Unpark(*record);
        return 0;
    });
    return &record->userDoc;
}

QDString JoinedText(QDText& text)
{
    QDString result = QDString(text[0]);
    for (DWORD i = 1; i < text.GetCount(); ++i) {
        result += QDString("\n");
        result += QDString(text[i]);
    }
    return result;
}

}  // namespace

/* ==== PellumDocument: documents and their actions =============================================== */

QDSYNC_EXPORT jint JNICALL PD(createDocument)(JNIEnv* env, jobject)
{
    NativeCall call(env);
    Bridge& bridge = State();
    if (!env || !bridge.sessionStarted)
        return 0;
    return Guarded<jint>("CreateDocument", 0, [&]() -> jint {
        if (bridge.pellumDb.IsNull())
            QDThrow(0xC000001E);
        /* One document object for every call, under one handle for the life of the bridge: each
         * PellumDocument made from any result reaches the document made last. */
        if (!bridge.newDocumentHandle)
            bridge.newDocumentHandle = bridge.handles.Add(Kind::Document, &bridge.newDocument);
        if (!bridge.newDocumentHandle)
            QDThrow(QDERR_NO_MEMORY);
        RaiseUnlessZero(bridge.pellumDb.CreateDocument(&bridge.newDocument));
        return bridge.newDocumentHandle;
    });
}

QDSYNC_EXPORT jboolean JNICALL PD(send)(JNIEnv* env, jobject self, jboolean alsoSave)
{
    NativeCall call(env);
    QDDocument* doc = FindDocument(env, self);
    if (!doc)
        return JNI_FALSE;
    return Guarded("Send", (jboolean)JNI_FALSE, [&]() -> jboolean {
        RaiseUnlessZero(doc->Send(0));
        if (alsoSave)
            RaiseUnlessZero(doc->Save(0));
        RaiseUnlessZero(doc->Close());
        return JNI_TRUE;
    });
}

QDSYNC_EXPORT jboolean JNICALL PD(putInFolder)(JNIEnv* env, jobject self, jstring folder)
{
    NativeCall call(env);
    if (!env)
        return JNI_FALSE;
    std::string name = CopyJavaText(env, folder);
    QDDocument* doc = FindDocument(env, self);
    if (!doc)
        return JNI_FALSE;
    return Guarded("PutInFolder", (jboolean)JNI_FALSE, [&]() -> jboolean {
        QDViewFolder target;
        RaiseUnlessZero(State().pellumDb.GetViewFolder(QDString(name.c_str()), &target));
        RaiseUnlessZero(target.Open(0));
        RaiseUnlessZero(target.FolderAddDocument(*doc));
        RaiseUnlessZero(target.Close());
        return JNI_TRUE;
    });
}

QDSYNC_EXPORT jboolean JNICALL PD(processRepeat)(JNIEnv* env, jobject self)
{
    NativeCall call(env);
    return FindDocument(env, self) ? JNI_TRUE : JNI_FALSE;
}

QDSYNC_EXPORT jboolean JNICALL PD(hasAttachments)(JNIEnv* env, jobject self)
{
    NativeCall call(env);
    QDDocument* doc = FindDocument(env, self);
    if (!doc)
        return JNI_FALSE;
    return Guarded<jboolean>(nullptr, JNI_FALSE, [&] { return doc->HasAttachments() ? JNI_TRUE : JNI_FALSE; });
}

/* The shape of every native on one item of a document: the item's name copied from Java, the
 * document found from its handle, and the work guarded; `failure` when any of that fails. */
template <typename Result, typename Work>
Result OnItem(JNIEnv* env, jobject self, jstring item, Result failure, Work work)
{
    NativeCall call(env);
    if (!env)
        return failure;
    std::string name = CopyJavaText(env, item);
    QDDocument* doc = FindDocument(env, self);
    if (!doc)
        return failure;
    return Guarded<Result>(nullptr, failure, [&]() -> Result { return work(*doc, QDString(name.c_str())); });
}

template <typename Work>
jboolean Setter(JNIEnv* env, jobject self, jstring item, Work work)
{
    return OnItem<jboolean>(env, self, item, JNI_FALSE, [&](QDDocument& doc, const QDString& name) -> jboolean {
        work(doc, name);
        return JNI_TRUE;
    });
}

QDSYNC_EXPORT jboolean JNICALL PD(hasItem)(JNIEnv* env, jobject self, jstring item)
{
    return OnItem<jboolean>(env, self, item, JNI_FALSE, [](QDDocument& doc, const QDString& name) -> jboolean {
        return doc.HasItem(name) ? JNI_TRUE : JNI_FALSE;
    });
}

QDSYNC_EXPORT jboolean JNICALL PD(removeItem)(JNIEnv* env, jobject self, jstring item)
{
    return Setter(env, self, item,
                  [](QDDocument& doc, const QDString& name) { RaiseUnlessZero(doc.DeleteItem(name)); });
}

/* ==== PellumDocument: item values ================================================================ */

namespace {

/* The frame of the text getters: name copied, document found, "" for every failure. */
template <typename Work>
jstring TextGetter(JNIEnv* env, jobject self, jstring item, Work work)
{
    NativeCall call(env);
    if (!env)
        return nullptr;
    std::string name = CopyJavaText(env, item);
    QDDocument* doc = FindDocument(env, self);
    jstring result = nullptr;
    if (doc)
        result = Guarded<jstring>(nullptr, nullptr, [&] { return TextResult(env, work(*doc, QDString(name.c_str()))); });
    return result ? result : EmptyString(env);
}

QDString RichTextOf(QDDocument& doc, const QDString& name, DWORD limit)
{
    QDItem item;
    RaiseUnlessZero(doc.GetItem(name, &item));
    if (item.IsType(1)) {
        QDRichText rich;
        RaiseUnlessZero(doc.GetItem(name, &rich));
        QDString text = rich.GetText();
        if (text.GetLength() > limit) {
            QDString cut("");
            if (limit > 0) /* a substring of no characters is refused: the marker stands alone */
                RaiseUnlessZero(text.GetSubString(0, limit, &cut));
            cut += QDString("\n\n### Truncated ###");
            return cut;
        }
        return text;
    }
    if (item.IsType(0x501)) {
        QDText text;
        RaiseUnlessZero(doc.GetItem(name, &text));
        return JoinedText(text);
    }
    return QDString("");
}

QDString NamesOf(QDDocument& doc, const QDString& name, bool all)
{
    QDText text;
    RaiseUnlessZero(doc.GetItem(name, &text));
    QDString result;
    RaiseUnlessZero(State().conduitSession.AbbreviateName(QDString(text[0]), &result));
    for (DWORD i = 1; all && i < text.GetCount(); ++i) {
        QDString next;
        RaiseUnlessZero(State().conduitSession.AbbreviateName(QDString(text[i]), &next));
        result += QDString(", ");
        result += next;
    }
    return result;
}

double NumberOf(QDDocument& doc, const QDString& name)
{
    QDNumbers numbers;
    RaiseUnlessZero(doc.GetItem(name, &numbers));
    return double(numbers[0]);
}

/* Every item is written in the summary (flag 4), but rich text, which the engine keeps out of the
 * summary, and every older item of the name goes first. */
void WriteItem(QDDocument& doc, const QDString& name, const QDItem& value, WORD flags = 4)
{
    RaiseUnlessZero(doc.CreateItem(name, value, flags, QDITEMOPTION_REPLACE, nullptr));
}

}  // namespace

QDSYNC_EXPORT jstring JNICALL PD(getItemString)(JNIEnv* env, jobject self, jstring item)
{
    return TextGetter(env, self, item, [](QDDocument& doc, const QDString& name) {
        QDText text;
        RaiseUnlessZero(doc.GetItem(name, &text));
        return JoinedText(text);
    });
}

QDSYNC_EXPORT jboolean JNICALL PD(setItemString)(JNIEnv* env, jobject self, jstring item, jstring value)
{
    std::string text = env ? CopyJavaValue(env, value) : std::string();
    return Setter(env, self, item, [&](QDDocument& doc, const QDString& name) {
        QDText entries;
        RaiseUnlessZero(entries.SetValue(QDString(text.c_str())));
        WriteItem(doc, name, entries);
    });
}

QDSYNC_EXPORT jint JNICALL PD(getItemNumber)(JNIEnv* env, jobject self, jstring item)
{
    return OnItem<jint>(env, self, item, -1, [](QDDocument& doc, const QDString& name) -> jint {
        double value = std::trunc(NumberOf(doc, name));
        if (!(value >= -2147483648.0 && value <= 2147483647.0))
            return INT32_MIN;
        return (jint)value;
    });
}

QDSYNC_EXPORT jboolean JNICALL PD(setItemNumber)(JNIEnv* env, jobject self, jstring item, jint value)
{
    return Setter(env, self, item, [&](QDDocument& doc, const QDString& name) {
        QDNumbers numbers;
        RaiseUnlessZero(numbers.SetValue((double)value));
        WriteItem(doc, name, numbers);
    });
}

QDSYNC_EXPORT jfloat JNICALL PD(getItemNumberFloat)(JNIEnv* env, jobject self, jstring item)
{
    return OnItem<jfloat>(env, self, item, -1.0f,
                          [](QDDocument& doc, const QDString& name) { return (jfloat)NumberOf(doc, name); });
}

QDSYNC_EXPORT jboolean JNICALL PD(setItemNumberFloat)(JNIEnv* env, jobject self, jstring item, jfloat value)
{
    return Setter(env, self, item, [&](QDDocument& doc, const QDString& name) {
        QDNumbers numbers;
        RaiseUnlessZero(numbers.SetValue((double)value));
        WriteItem(doc, name, numbers);
    });
}

QDSYNC_EXPORT jstring JNICALL PD(getItemNames)(JNIEnv* env, jobject self, jstring item)
{
    return TextGetter(env, self, item,
                      [](QDDocument& doc, const QDString& name) { return NamesOf(doc, name, true); });
}

QDSYNC_EXPORT jstring JNICALL PD(getItemName)(JNIEnv* env, jobject self, jstring item)
{
    return TextGetter(env, self, item,
                      [](QDDocument& doc, const QDString& name) { return NamesOf(doc, name, false); });
}

QDSYNC_EXPORT jstring JNICALL PD(getItemRT)(JNIEnv* env, jobject self, jstring item)
{
    return TextGetter(env, self, item,
                      [](QDDocument& doc, const QDString& name) { return RichTextOf(doc, name, 4096); });
}

QDSYNC_EXPORT jstring JNICALL PD(getItemRTtrunc)(JNIEnv* env, jobject self, jstring item, jint maxLength)
{
    return TextGetter(env, self, item, [&](QDDocument& doc, const QDString& name) {
        return RichTextOf(doc, name, (DWORD)maxLength);
    });
}

QDSYNC_EXPORT jboolean JNICALL PD(setItemRT)(JNIEnv* env, jobject self, jstring item, jstring value)
{
    std::string text = env ? CopyJavaValue(env, value) : std::string();
    return Setter(env, self, item, [&](QDDocument& doc, const QDString& name) {
        /* An empty rich-text handle takes its first text through Append, which makes the body
         * for this note; the flag 0 keeps line breaks inside one paragraph. */
        QDRichText rich;
        RaiseUnlessZero(rich.Append(QDString(text.c_str()), 0, doc.GetNoteBody()));
        WriteItem(doc, name, rich, 0);
    });
}

/* ==== PellumDocument: date-time values =========================================================== */

QDSYNC_EXPORT jobject JNICALL PD(getItemDateTime)(JNIEnv* env, jobject self, jstring item)
{
    return OnItem<jobject>(env, self, item, (jobject) nullptr, [&](QDDocument& doc, const QDString& name) -> jobject {
        QDDatetimes dates;
        RaiseUnlessZero(doc.GetItem(name, &dates));
        QDDatetime value = dates[0];
        return NewCalendar(env, value);
    });
}

QDSYNC_EXPORT jobject JNICALL PD(getCreatedDateTime)(JNIEnv* env, jobject self)
{
    NativeCall call(env);
    if (!env)
        return nullptr;
    QDDocument* doc = FindDocument(env, self);
    if (!doc)
        return nullptr;
    return Guarded<jobject>(nullptr, nullptr, [&] { return NewCalendar(env, doc->GetCreated()); });
}

namespace {

jboolean WriteDatetimes(JNIEnv* env, jobject self, jstring item, jobject first, jobject second, int form)
{
    NativeCall call(env);
    if (!env)
        return JNI_FALSE;
    std::string name = CopyJavaText(env, item);
    QDDocument* doc = FindDocument(env, self);
    if (!doc)
        return JNI_FALSE;
    bool withTime = form != 1;
    int begin[6] = {}, end[6] = {};
    if (!ReadCalendar(env, first, withTime, begin))
        return JNI_FALSE;
    if (form == 2 && !ReadCalendar(env, second, true, end))
        return JNI_FALSE;
    return Guarded<jboolean>(nullptr, JNI_FALSE, [&]() -> jboolean {
        QDDatetimes dates;
        if (form == 2) {
            QDDatetimeRange range;
            RaiseUnlessZero(range.SetBegin(MakeDatetime(begin, true)));
            RaiseUnlessZero(range.SetEnd(MakeDatetime(end, true)));
            RaiseUnlessZero(dates.SetValue(range));
        } else {
            RaiseUnlessZero(dates.SetValue(MakeDatetime(begin, withTime)));
        }
        WriteItem(*doc, QDString(name.c_str()), dates);
        return JNI_TRUE;
    });
}

}  // namespace

QDSYNC_EXPORT jboolean JNICALL PD(setItemDateTime)(JNIEnv* env, jobject self, jstring item, jobject value)
{
    return WriteDatetimes(env, self, item, value, nullptr, 0);
}

QDSYNC_EXPORT jboolean JNICALL PD(setItemDate)(JNIEnv* env, jobject self, jstring item, jobject value)
{
    return WriteDatetimes(env, self, item, value, nullptr, 1);
}

QDSYNC_EXPORT jboolean JNICALL PD(setItemDateTimeRange)(JNIEnv* env, jobject self, jstring item, jobject begin,
                                                         jobject end)
{
    return WriteDatetimes(env, self, item, begin, end, 2);
}
