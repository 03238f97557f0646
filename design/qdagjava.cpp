/*
 * qdagjava.cpp: the code of Java agents: the Java action record in "$AssistAction" (base class,
 * code path, ordered file list), the code files as attachments of the agent note with their
 * import, re-import, export and removal, and the operations that make an agent a Java agent. It
 * compiles and runs nothing; its rule: the record's file list and the note's attachments name the
 * same files, in the same order.
 */
#include "qdagent.h"

#include <string>

#include "qdattach.h"
#include "qdrtapplt.h"
#include "qdsession.h"
#include "pcactive.h"
#include "pcmem.h"
#include "pcnote.h"

namespace {

/* The oldest platform build that runs Java agents. */
constexpr WORD kFirstJavaBuild = 147;

// A null text and a text without bytes count as the same thing. The null test stands first, so the
// length is asked only of a text that exists.
bool Empty(const QDString& text) { return text.IsNull() || text.GetBufLength() == 0; }

// The copy takes its length from GetBufLength and not from a terminator, so a zero byte inside the
// text does not cut it short. A null text gives an empty string.
std::string Bytes(const QDString& text) { return Empty(text) ? std::string() : std::string(text.GetBuf(), text.GetBufLength()); }

/* The directory of a file operation: the argument, else the code path, with one separator at its
 * end; empty when both are. */
std::string DirectoryOf(const QDString& directory, const QDString& codePath)
{
    std::string path = Bytes(Empty(directory) ? codePath : directory);
    // Either separator counts as an end: "C:\code\" stays as it is, "C:\code" becomes "C:\code/".
    // An empty path gets none, since a lone separator would name the root; PathOf then yields the
    // bare name, which the system resolves against the working directory.
    if (!path.empty() && path.back() != '/' && path.back() != '\\')
        path += '/';
    return path;
}

// Joins without a test of its own. Attach, ImportOne and ExportFile each pass the name through
// PlainName before they come here, and a new caller has to do the same. The directory must already
// end in a separator, as DirectoryOf leaves it.
QDString PathOf(const std::string& directory, const QDString& name)
{
    std::string path = directory + Bytes(name);
    return QDString((QDPLATFORMTEXT)path.c_str(), (DWORD)path.size());
}

/* A stored or given list may name anything: only plain file names reach the file system, so that
 * no path made of one leads outside its directory. */
bool PlainName(const QDString& name) { return QDRTJavaAppletBody::IsPlainFileName(name); }

// A list without a text body counts as empty, and GetCount is not called on it. The loops over
// file names rely on this to run zero times for a list that was never filled.
DWORD EntryCount(const QDText& list) { return list.GetTextBody() ? list.GetCount() : 0; }

}  // namespace

/* ---- Bodies and handles ---- */

QDAgentJavaBody::QDAgentJavaBody() : BaseClassName(""), CodePath("") {}

// Binds the program to an agent through the note handle Agent, leaving Owner alone; only
// BecomeProgramOf sets that. With a null agent the program belongs to no note until it is adopted.
QDAgentJavaBody::QDAgentJavaBody(QDAgentBody* agent) : BaseClassName(""), CodePath("")
{
    if (agent)
        Agent = static_cast<QDNoteBody*>(agent);
}

QDAgentJavaBody::QDAgentJavaBody(const QDString& baseClassName, const QDString& codePath, const QDText& filenames,
                                 QDAgentBody* agent)
    : BaseClassName(baseClassName), CodePath(codePath)
{
    // An empty list skips SetValue and leaves Filenames as it was constructed, a state that
    // EntryCount reads as zero files. A failing SetValue leaves the constructor as an exception.
    if (EntryCount(filenames))
        QDThrowIfError(Filenames.SetValue(filenames));
    if (agent)
        Agent = static_cast<QDNoteBody*>(agent);
}

// Copies the class name, the code path and the file list, but neither Agent nor Owner. The copy
// therefore describes the same program without belonging to a note.
QDAgentJavaBody::QDAgentJavaBody(const QDAgentJavaBody& other)
    : QDBody(), BaseClassName(other.BaseClassName), CodePath(other.CodePath)
{
    if (EntryCount(other.Filenames))
        QDThrowIfError(Filenames.SetValue(other.Filenames));
}

QDAgentJavaBody& QDAgentJavaBody::operator=(const QDAgentJavaBody& other)
{
    // Without this test an assignment to itself would lose the file list, because Filenames is
    // reset before the other list is read.
    if (this != &other) {
        BaseClassName = other.BaseClassName;
        CodePath = other.CodePath;
        // The reset is needed for an empty source: SetValue is skipped then, and the old names
        // would otherwise stay. Agent and Owner are not assigned, so the target keeps the agent it
        // was bound to.
        Filenames = QDText();
        if (EntryCount(other.Filenames))
            QDThrowIfError(Filenames.SetValue(other.Filenames));
    }
    return *this;
}

QDAgentJavaBody::~QDAgentJavaBody() = default;

QDAgentJava::QDAgentJava(QDAgentBody* agent) : QDHandle<QDAgentJavaBody>(new QDAgentJavaBody(agent)) {}

QDAgentJava::QDAgentJava(const QDString& baseClassName, const QDString& codePath, const QDText& filenames,
                         QDAgentBody* agent)
    : QDHandle<QDAgentJavaBody>(new QDAgentJavaBody(baseClassName, codePath, filenames, agent))
{
}

// Makes a new body from the other's, so the binding to an agent is not carried over; a handle
// without a body gives another one without a body.
QDAgentJava::QDAgentJava(const QDAgentJava& other)
    : QDHandle<QDAgentJavaBody>(other.body() ? new QDAgentJavaBody(*other.body()) : nullptr)
{
}

QDAgent QDAgentJava::GetAgent() const { return BodyOrThrow()->GetAgent(); }

QDAgentBody* QDAgentJavaBody::GetAgentBody() const
{
    // Owner comes first because BecomeProgramOf empties Agent when it sets Owner. The downcast is
    // right only because the constructors fill Agent from a QDAgentBody.
    return Owner ? Owner : static_cast<QDAgentBody*>(Agent.GetNoteBody());
}

QDAgent QDAgentJavaBody::GetAgent()
{
    if (!Owner)
        return QDAgent(Agent);
    QDAgent agent;
    agent = Owner;
    return agent;
}

// Called by AdoptJavaCode once the program sits in the agent's own Action. From then on it points
// back at its agent through the plain pointer Owner and gives up the note handle, so it must not
// be used after that agent's body is gone.
void QDAgentJavaBody::BecomeProgramOf(QDAgentBody* agent)
{
    Owner = agent;
    Agent = QDNote();
}

// Builds the result in a separate text, and an empty list comes back as a default text. Callers
// should count it the way EntryCount does and not assume a text body.
QDText QDAgentJavaBody::GetFilenames()
{
    QDText copy;
    if (EntryCount(Filenames))
        QDThrowIfError(copy.SetValue(Filenames));
    return copy;
}

/* ---- The record ---- */

QDRESULT QDAgentJavaBody::SaveJavaCodeInfo()
{
    // The record needs both texts, so a program that has only one of them cannot be saved.
    // SetBaseClassName and SetCodePath meet this rule too, as each writes the whole record.
    if (Empty(BaseClassName) || Empty(CodePath))
        return QDReport(QDERR_INVALID_PARAMETER);
    QDAgentBody* agent = GetAgentBody();
    if (!agent || !agent->IsOpen())
        return QDReport(QDERR_NOTE_NOT_OPEN);
    // The names are joined by one zero byte and closed by two. "A.class" and "B.class" give 7 + 1
    // + 7 + 2 = 17 bytes; an empty list gives the two closing bytes alone.
    std::string list;
    for (DWORD i = 0; i < EntryCount(Filenames); ++i) {
        if (i)
            list.push_back('\0');
        list += Bytes(QDString(Filenames[i]));
    }
    list.append(2, '\0');
    // Counts the fixed record and its three texts, but not the action header, which has a length
    // of its own. With a class name of 10 bytes, a path of 7 and the list of 17, this is the fixed
    // part plus 34.
    DWORD total = ODSLength(ODS_CDACTIONJAVAAGENT) + BaseClassName.GetBufLength() + CodePath.GetBufLength() +
                  (DWORD)list.size();
    // The record keeps its length and the text lengths in WORD fields. The test has to come before
    // the casts below, which would cut a larger number without notice.
    if (list.size() > 0xFFFF || total > 0xFFFF)
        return QDReport(QDERR_OUT_OF_RANGE);
    CDACTIONHEADER header{SIG_CDACTIONHEADER, (BYTE)ODSLength(ODS_CDACTIONHEADER)};
    CDACTIONJAVAAGENT record{};
    record.Signature = SIG_ACTION_JAVAAGENT;
    record.Length = (WORD)total;
    record.ClassNameLength = (WORD)BaseClassName.GetBufLength();
    record.CodePathLength = (WORD)CodePath.GetBufLength();
    record.FileListLength = (WORD)list.size();
    // Room is made for the two fixed structures only. PcOdsWrite moves the write pointer from the
    // first to the second; the texts are appended afterwards, which may move the buffer, so that
    // pointer must not be used again.
    std::string value(ODSLength(ODS_CDACTIONHEADER) + ODSLength(ODS_CDACTIONJAVAAGENT), '\0');
    void* at = value.data();
    PcOdsWrite(&at, ODS_CDACTIONHEADER, &header, 1);
    PcOdsWrite(&at, ODS_CDACTIONJAVAAGENT, &record, 1);
    // The order class name, code path, file list is the one LoadJavaCodeInfo computes its offsets
    // from. The texts carry no separators between them; only the lengths in the record tell them
    // apart.
    value += Bytes(BaseClassName) + Bytes(CodePath) + list;
    if (QDRESULT status = agent->CreateItem(QDString("$AssistAction"), TYPE_ACTION, value.data(), (DWORD)value.size(),
                                            ITEM_SIGN, QDITEMOPTION_REPLACE, nullptr))
        return status;
    // Replaces the item with an empty value, so that no earlier content of it stands beside the
    // new record. It is reached only when "$AssistAction" has been written.
    return agent->CreateItem(QDString("$AssistAction_Ex"), TYPE_OBJECT_CODE, "", 0, ITEM_SIGN, QDITEMOPTION_REPLACE,
                             nullptr);
}

// Fills the program from the note in two ways of failing: a state that does not fit is returned as
// a status, while a failing item access is thrown. Callers need to be ready for both.
QDRESULT QDAgentJavaBody::LoadJavaCodeInfo()
{
    QDAgentBody* agent = GetAgentBody();
    if (!agent || !agent->IsOpen())
        return QDReport(QDERR_NOTE_NOT_OPEN);
    if (agent->Action.ActionType != QDACTIONTYPE_JAVA)
        return QDReport(QDERR_AGENT_TYPE_INAPPROPRIATE);
    // An agent without the item is no error: the members keep what they had, which for a newly
    // made program is empty texts.
    if (!agent->HasItem(QDString("$AssistAction")))
        return 0;
    QDItem item;
    QDThrowIfError(agent->GetItem(QDString("$AssistAction"), &item));
    // The stored value begins with its type word, which SaveJavaCodeInfo does not put into the
    // bytes it hands over. Reading therefore skips that word and the action header.
    const DWORD at = ODSLength(ODS_WORD) + ODSLength(ODS_CDACTIONHEADER);
    WORD signature = 0;
    // The signature is the record's first field, so it is read alone before the rest. An action
    // record of another kind is refused here, before its bytes could be taken for lengths of Java
    // texts.
    QDThrowIfError(item.ReadODS(at, ODS_WORD, &signature));
    if (signature != SIG_ACTION_JAVAAGENT)
        return QDReport(QDERR_AGENT_TYPE_INAPPROPRIATE);
    CDACTIONJAVAAGENT record{};
    QDThrowIfError(item.ReadODS(at, ODS_CDACTIONJAVAAGENT, &record));
    DWORD texts = at + ODSLength(ODS_CDACTIONJAVAAGENT);
    std::string base(record.ClassNameLength, '\0'), path(record.CodePathLength, '\0'),
        list(record.FileListLength, '\0');
    if (!base.empty())
        QDThrowIfError(item.Read(texts, (DWORD)base.size(), base.data()));
    if (!path.empty())
        QDThrowIfError(item.Read(texts + (DWORD)base.size(), (DWORD)path.size(), path.data()));
    if (!list.empty())
        QDThrowIfError(item.Read(texts + (DWORD)(base.size() + path.size()), (DWORD)list.size(), list.data()));
    // The zero bytes become line breaks so that Parse can split at them. "A.class", "B.class" and
    // the closing zeros turn into two names and empty rests, which the loop below drops.
    for (char& c : list)
        if (c == '\0')
            c = '\n';
    QDText names;
    QDRESULT parsed = QDString((QDPLATFORMTEXT)list.data(), (DWORD)list.size()).Parse(QDString("\n"), &names,
                                                                                     QDPARSE_TRIM);
    if (parsed != 0 && parsed != QDWARN_NOT_FOUND)
        return QDReport(parsed);
    QDText kept;
    for (DWORD i = 0; i < EntryCount(names); ++i)
        if (QDString(names[i]).GetBufLength())
            kept << QDString(names[i]);
    if (EntryCount(kept) == 0)
        (void)kept.SetValue(QDString(""));  // an empty text
    // The members change only after every read and the parse have succeeded, so a damaged item
    // leaves the program as it was.
    BaseClassName = QDString((QDPLATFORMTEXT)base.data(), (DWORD)base.size());
    Filenames = kept;
    CodePath = QDString((QDPLATFORMTEXT)path.data(), (DWORD)path.size());
    return 0;
}

// The new name stays in the member even when the save fails. For a program whose code path is
// still empty the save returns QDERR_INVALID_PARAMETER.
QDRESULT QDAgentJavaBody::SetBaseClassName(const QDString& name)
{
    if (Empty(name))
        return QDReport(QDERR_NULL_STRING);
    BaseClassName = name;
    return SaveJavaCodeInfo();
}

QDRESULT QDAgentJavaBody::SetCodePath(const QDString& path)
{
    if (Empty(path))
        return QDReport(QDERR_NULL_STRING);
    CodePath = path;
    return SaveJavaCodeInfo();
}

/* ---- Files ---- */

/* The named file from the directory in place of the attachment of the name. */
QDRESULT QDAgentJavaBody::Attach(const QDString& name, const QDString& directory)
{
    QDAgentBody* agent = GetAgentBody();
    if (!agent || !agent->IsOpen())
        return QDReport(QDERR_NOTE_NOT_OPEN);
    // ReimportFile and ReimportAllFiles take names from the stored list, which may hold anything,
    // so the test stands here and not in them.
    if (!PlainName(name))
        return QDReport(QDERR_INVALID_PARAMETER);
    // An attachment of the same name goes first, so that the new one replaces it. Neither this
    // step nor the next touches Filenames or the record.
    if (agent->HasAttachment(name))
        if (QDRESULT status = agent->DeleteAttachment(name, 1))
            return status;
    return agent->CreateAttachment(PathOf(DirectoryOf(directory, CodePath), name), 0, name, 1, nullptr);
}

QDRESULT QDAgentJavaBody::ImportOne(const QDString& name, const QDString& directory)
{
    if (Empty(name))
        return QDReport(QDERR_NULL_STRING);
    if (!PlainName(name))
        return QDReport(QDERR_INVALID_PARAMETER);
    DWORD index = 0;
    // FindEntry answers 0 for a name in the list and QDWARN_NOT_FOUND for a missing one. Here the
    // warning is the good case, and 0 means a duplicate; anything else is a real failure and is
    // passed on.
    QDRESULT found = Filenames.FindEntry(name, &index);
    if (found == 0)
        return QDReport(QDERR_ALREADY_IN_LIST);
    if (found != QDWARN_NOT_FOUND)
        return found;
    QDAgentBody* agent = GetAgentBody();
    if (!agent || !agent->IsOpen())
        return QDReport(QDERR_NOTE_NOT_OPEN);
    // An attachment may carry the name without being in the file list. It is replaced by the
    // imported file.
    if (agent->HasAttachment(name))
        if (QDRESULT status = agent->DeleteAttachment(name, 1))
            return status;
    Filenames << name;
    if (QDRESULT status =
            agent->CreateAttachment(PathOf(DirectoryOf(directory, CodePath), name), 0, name, 1, nullptr))
        return status;
    return SaveJavaCodeInfo();
}

QDRESULT QDAgentJavaBody::ImportFile(const QDString& name, const QDString& directory)
{
    return ImportOne(name, directory);
}

QDRESULT QDAgentJavaBody::ImportFiles(const QDText& names, const QDString& directory)
{
    if (EntryCount(names) == 0)
        return QDReport(QDERR_NULL_STRING);
    // The import stops at the first failure. Files before it stay imported, since ImportOne saves
    // the record after each of them.
    for (DWORD i = 0; i < names.GetCount(); ++i)
        if (QDRESULT status = ImportOne(QDString(names[i]), directory))
            return status;
    return 0;
}

QDRESULT QDAgentJavaBody::ReimportFile(const QDString& name, const QDString& directory)
{
    if (Empty(name))
        return QDReport(QDERR_NULL_STRING);
    DWORD index = 0;
    QDRESULT found = Filenames.FindEntry(name, &index);
    if (found == QDWARN_NOT_FOUND)
        return QDReport(QDERR_SPECIFIED_JAVA_FILE_NOT);
    if (found != 0)
        return found;
    // The record is not written again: the name and its place in the list are unchanged, only the
    // attached bytes are new.
    return Attach(name, directory);
}

QDRESULT QDAgentJavaBody::ReimportAllFiles(const QDString& directory)
{
    // The warning is not zero, so a caller that tests for any status treats an empty list as a
    // reason to stop.
    if (EntryCount(Filenames) == 0)
        return QDWARN_LIST_JAVA_CODE_FILES;
    for (DWORD i = 0; i < Filenames.GetCount(); ++i)
        if (QDRESULT status = Attach(QDString(Filenames[i]), directory))
            return status;
    return SaveJavaCodeInfo();
}

QDRESULT QDAgentJavaBody::ExportFile(const QDString& name, const QDString& directory)
{
    if (Empty(name))
        return QDReport(QDERR_NULL_STRING);
    if (!PlainName(name))
        return QDReport(QDERR_INVALID_PARAMETER);
    QDAgentBody* agent = GetAgentBody();
    if (!agent || !agent->IsOpen())
        return QDReport(QDERR_NOTE_NOT_OPEN);
    // Only the attachment counts here, not the file list: an attachment of the note that the list
    // does not name can be exported too.
    if (!agent->HasAttachment(name))
        return QDReport(QDERR_JAVA_CODE_MISSING);
    return agent->Detach(name, PathOf(DirectoryOf(directory, CodePath), name));
}

QDRESULT QDAgentJavaBody::ExportAllFiles(const QDString& directory)
{
    // An empty list succeeds without writing anything. When one export fails, the files written
    // before it stay in the directory.
    for (DWORD i = 0; i < EntryCount(Filenames); ++i) {
        QDString name(Filenames[i]);
        if (Empty(name))
            continue;
        if (QDRESULT status = ExportFile(name, directory))
            return status;
    }
    return 0;
}

QDRESULT QDAgentJavaBody::RemoveFile(const QDString& name)
{
    if (Empty(name))
        return QDReport(QDERR_NULL_STRING);
    DWORD index = 0;
    QDRESULT found = Filenames.FindEntry(name, &index);
    if (found == QDWARN_NOT_FOUND)
        return QDReport(QDERR_SPECIFIED_JAVA_FILE_NOT);
    if (found != 0)
        return found;
    if (QDRESULT status = Filenames.Delete(index, 1))
        return status;
    // The record is written before the attachment is deleted. If the save fails, the attachment is
    // still in the note that names it.
    if (QDRESULT status = SaveJavaCodeInfo())
        return status;
    QDAgentBody* agent = GetAgentBody();
    if (agent && agent->IsOpen() && agent->HasAttachment(name))
        return agent->DeleteAttachment(name, 1);
    return 0;
}

QDRESULT QDAgentJavaBody::RemoveAllFiles()
{
    QDAgentBody* agent = GetAgentBody();
    if (!agent || !agent->IsOpen())
        return QDReport(QDERR_NOTE_NOT_OPEN);
    for (DWORD i = 0; i < EntryCount(Filenames); ++i) {
        QDString name(Filenames[i]);
        if (!Empty(name) && agent->HasAttachment(name))
            if (QDRESULT status = agent->DeleteAttachment(name, 1))
                return status;
    }
    if (Filenames.GetTextBody())
        if (QDRESULT status = Filenames.DeleteAll())
            return status;
    return SaveJavaCodeInfo();
}

// The position is the final index, counted after the name has been taken out. In A, B, C moving A
// to 2 first leaves B, C and then inserts at 2, giving B, C, A; the last valid position thus
// appends.
QDRESULT QDAgentJavaBody::ReorderFilename(const QDString& name, DWORD position)
{
    if (Empty(name))
        return QDReport(QDERR_NULL_STRING);
    DWORD count = EntryCount(Filenames);
    if (count == 0)
        return QDReport(QDERR_SPECIFIED_JAVA_FILE_NOT);
    if (position >= count)
        return QDReport(QDERR_OUT_OF_RANGE);
    DWORD index = 0;
    QDRESULT found = Filenames.FindEntry(name, &index);
    if (found == QDWARN_NOT_FOUND)
        return QDReport(QDERR_SPECIFIED_JAVA_FILE_NOT);
    if (found != 0)
        return found;
    if (index == position)
        return 0;
    // The text is taken out of the list before its entry is deleted, as the index no longer leads
    // to it afterwards. Only the list in memory changes; CreateJavaCode, given the agent's own
    // program, writes the new order to the note.
    QDString moved(Filenames[index]);
    if (QDRESULT status = Filenames.Delete(index, 1))
        return status;
    return Filenames.Insert(position, moved);
}

/* ---- The agent's operations ---- */

QDRESULT QDAgentBody::CheckJavaBuild()
{
    WORD build = 0;
    // Bodies keep their session as const; asking it for the build is the session's own work.
    auto* session = const_cast<QDPellumSession*>(GetSession());
    if (!session)
        return QDReport(QDERR_NOT_INITIALIZED);
    if (QDRESULT status = session->GetPellumVersion(&build, QDString("")))
        return status;
    if (build < kFirstJavaBuild)
        return QDReport(QDERR_FUNCTION_NOT_SUPPORTED_PELLUM);
    return 0;
}

QDRESULT QDAgentBody::GetJavaCode(QDAgentJava* out, int reload)
{
    if (QDRESULT status = CheckJavaBuild())
        return status;
    if (!out)
        return QDReport(QDERR_INVALID_PARAMETER);
    if (Action.ActionType != QDACTIONTYPE_JAVA)
        return QDReport(QDERR_AGENT_TYPE_INAPPROPRIATE);
    // Without reload the caller gets the program held in Action, which may be a null handle;
    // ClearJavaAttachments tests for that.
    if (!reload) {
        *out = Action.JavaCode;
        return 0;
    }
    // A reload reads into a new program bound to this agent, so the one in Action keeps its state
    // whatever the note holds.
    QDAgentJava program(this);
    if (QDRESULT status = program.LoadJavaCodeInfo())
        return status;
    *out = program;
    return 0;
}

QDRESULT QDAgentBody::CreateJavaCode(const QDAgentJava& source, QDAgentJava* out)
{
    if (QDRESULT status = CheckJavaBuild())
        return status;
    StateFlags |= QDAGENTSTATE_MODIFIED;
    QDAgentJavaBody* from = source.GetAgentJavaBody();
    if (!from)
        return QDReport(QDERR_NO_BODY);
    // A program that already belongs to this agent must not go through the copy below:
    // ClearJavaAttachments would delete the very attachments that are to be copied.
    if (from->GetAgentBody() == this) {
        // The agent's own program: its record is written again, so that a new order of its
        // files reaches the note with the save.
        if (Action.ActionType == QDACTIONTYPE_JAVA && from == Action.JavaCode.GetAgentJavaBody())
            return from->SaveJavaCodeInfo();
        return 0;
    }
    // The new program takes the values of the source but is bound to this agent, so that its save
    // writes to this note and not to that of the source.
    QDAgentJava program(from->GetBaseClassName(), from->GetCodePath(), from->GetFilenames(), this);
    if (QDRESULT status = ClearJavaAttachments())
        return status;
    if (QDRESULT status = SetActionType(QDACTIONTYPE_JAVA, nullptr))
        return status;
    if (QDRESULT status = program.SaveJavaCodeInfo())
        return status;
    QDAgentBody* other = from->GetAgentBody();
    QDText names = from->GetFilenames();
    for (DWORD i = 0; i < EntryCount(names); ++i) {
        QDString name(names[i]);
        if (Empty(name))
            continue;
        if (!other || !other->IsOpen() || !other->HasAttachment(name))
            return QDReport(QDERR_JAVA_CODE_MISSING);
        QDAttachment attachment;
        if (QDRESULT status = other->GetAttachment(name, &attachment))
            return status;
        if (HasAttachment(name))
            if (QDRESULT status = DeleteAttachment(name, 1))
                return status;
        // The files come from the attachments of the other note and not from the code path, so the
        // source's directory need not exist on this machine. The base class's overload is named
        // because it takes an attachment.
        if (QDRESULT status = QDNoteBody::CreateAttachment(attachment, nullptr, nullptr))
            return status;
    }
    if (QDRESULT status = ClearAgentAction())
        return status;
    AdoptJavaCode(program);
    if (out)
        *out = program;
    return 0;
}

QDRESULT QDAgentBody::CreateJavaCode(const QDString& baseClassName, const QDString& codePath,
                                     const QDText& filenames, QDAgentJava* out)
{
    if (QDRESULT status = CheckJavaBuild())
        return status;
    StateFlags |= QDAGENTSTATE_MODIFIED;
    if (Empty(baseClassName) || Empty(codePath) || filenames.IsNull())
        return QDReport(QDERR_NULL_STRING);
    // The names are tested before ClearJavaAttachments changes the note, so one unfit name leaves
    // the present attachments in place.
    for (DWORD i = 0; i < EntryCount(filenames); ++i)
        if (!PlainName(QDString(filenames[i])))
            return QDReport(QDERR_INVALID_PARAMETER);
    QDAgentJava program(baseClassName, codePath, filenames, this);
    if (QDRESULT status = ClearJavaAttachments())
        return status;
    if (QDRESULT status = program.SaveJavaCodeInfo())
        return status;
    // The empty directory makes DirectoryOf fall back to the program's code path, from which each
    // listed file is attached.
    if (QDRESULT status = program.ReimportAllFiles(QDString("")))
        return status;
    if (QDRESULT status = SetActionType(QDACTIONTYPE_JAVA, nullptr))
        return status;
    if (QDRESULT status = ClearAgentAction())
        return status;
    AdoptJavaCode(program);
    if (out)
        *out = program;
    return 0;
}

// The type is set together with the program, because GetJavaCode and ClearJavaAttachments look at
// the type before they touch JavaCode.
void QDAgentBody::AdoptJavaCode(const QDAgentJava& program)
{
    Action.JavaCode = program;
    Action.ActionType = QDACTIONTYPE_JAVA;
    if (QDAgentJavaBody* own = Action.JavaCode.GetAgentJavaBody())
        own->BecomeProgramOf(this);
}

// Only notes down the names and leaves the note itself alone. ClearJavaAttachments deletes the
// attachments later; names from several dropped programs add up until then.
void QDAgentBody::DropJavaProgram()
{
    if (Action.ActionType != QDACTIONTYPE_JAVA || Action.JavaCode.IsNull())
        return;
    QDText names = Action.JavaCode.GetFilenames();
    for (DWORD i = 0; i < EntryCount(names); ++i)
        DroppedJavaFiles << QDString(names[i]);
}

QDRESULT QDAgentBody::ClearJavaAttachments()
{
    // A Java program replaced through the members loses its code files with the next write of the
    // action, which is the first moment the note may change.
    for (DWORD i = 0; i < EntryCount(DroppedJavaFiles); ++i) {
        QDString name(DroppedJavaFiles[i]);
        if (!Empty(name) && HasAttachment(name))
            if (QDRESULT status = DeleteAttachment(name, 1))
                return status;
    }
    // Emptied only after every deletion succeeded. After a failure the names stay, and the next
    // call tries again, passing over those already gone through HasAttachment.
    DroppedJavaFiles = QDText();
    if (Action.ActionType != QDACTIONTYPE_JAVA)
        return 0;
    QDAgentJava program;
    if (QDRESULT status = GetJavaCode(&program, 0))
        return status;
    if (program.IsNull())
        return 0;
    QDText names = program.GetFilenames();
    for (DWORD i = 0; i < EntryCount(names); ++i) {
        QDString name(names[i]);
        if (!Empty(name) && HasAttachment(name))
            if (QDRESULT status = DeleteAttachment(name, 1))
                return status;
    }
    return 0;
}
