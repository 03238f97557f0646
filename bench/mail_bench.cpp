/*
 * mail_bench.cpp: ten thousand memos, each to three of a hundred users of an address book, left in
 * mail.box and delivered by one router run; beside it the same copies written straight into the
 * already open mail databases with the engine's note copy and taken out of mail.box, with no name
 * lookup and no delivery bookkeeping. Reports router_ms, direct_ms and their ratio; one iteration.
 * QDBENCH_MEMOS in the environment sets a smaller memo count for a quick look.
 */
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "benchdb.h"
#include "pellum.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kUsers = 100;
constexpr int kPerMemo = 3;

int MemoCount()
{
    const char* env = std::getenv("QDBENCH_MEMOS");
    int n = env ? std::atoi(env) : 0;
    return n > 0 ? n : 10000;
}

using qdbench::PutList;

std::string User(int i) { return "CN=User " + std::to_string(i) + "/O=Bench"; }
std::string MailFile(int i) { return "mail/user" + std::to_string(i) + ".vdx"; }

/* A data directory with the book, the users' mail databases and the memos waiting in mail.box;
 * the recipients of each memo, by user index. */
struct Post : qdbench::DataDirectory {
    explicit Post(int memos) : DataDirectory("MailRouter=0\n")
    {
        qdbench::SetUp(PcInitWithSettings(Settings().c_str()), "platform");
        qdbench::SetUp(PcDbCreate("names.vdx", 0, TRUE, 0, 0, 0), "names.vdx");
        DBHANDLE book;
        qdbench::SetUp(PcDbOpen("names.vdx", &book), "names.vdx");
        for (int i = 0; i < kUsers; ++i) {
            NOTEHANDLE p;
            qdbench::SetUp(PcNoteCreate(book, &p), "person");
            PutList(p, "Form", {"Person"});
            PutList(p, "Type", {"Person"});
            PutList(p, "FullName", {User(i), "User " + std::to_string(i) + "/Bench"});
            qdbench::SetUp(PcItemSetText(p, "MailFile", MailFile(i).c_str(), 0xFFFF), "person");
            qdbench::SetUp(PcNoteUpdate(p, UPDATE_NOCOMMIT), "person");
            PcNoteClose(p);
            qdbench::SetUp(PcDbCreate(MailFile(i).c_str(), 0, TRUE, 0, 0, 0), "mail file");
        }
        PcDbClose(book);
        qdbench::SetUp(PcDbCreate("mail.box", 0, TRUE, 0, 0, 0), "mail.box");
        DBHANDLE box;
        qdbench::SetUp(PcDbOpen("mail.box", &box), "mail.box");
        std::mt19937 random(7);
        std::string body(400, 'b');
        for (int m = 0; m < memos; ++m) {
            std::vector<int> to;
            while ((int)to.size() < kPerMemo) {
                int u = (int)(random() % kUsers);
                if (std::find(to.begin(), to.end(), u) == to.end())
                    to.push_back(u);
            }
            std::vector<std::string> names;
            for (int u : to)
                names.push_back("User " + std::to_string(u) + "/Bench");
            NOTEHANDLE note;
            qdbench::SetUp(PcNoteCreate(box, &note), "memo");
            PutList(note, "Form", {"Memo"});
            PutList(note, "From", {User(0)});
            PutList(note, "Subject", {"memo " + std::to_string(m)});
            PutList(note, "SendTo", {names[0]});
            PutList(note, "CopyTo", {names[1]});
            PutList(note, "BlindCopyTo", {names[2]});
            PutList(note, "Recipients", names);
            qdbench::SetUp(PcItemSetText(note, "Body", body.c_str(), (WORD)body.size()), "memo");
            qdbench::SetUp(PcNoteUpdate(note, m + 1 == memos ? 0 : UPDATE_NOCOMMIT), "memo");
            PcNoteClose(note);
            recipients.push_back(to);
        }
        PcDbClose(box);
    }
    ~Post() { PcTerm(); }
    std::vector<std::vector<int>> recipients;
};

/* The same copies without the router: every mail database open from the start, each message
 * copied with its identity to its three databases and deleted from mail.box. The time taken, or
 * -1 when a step failed. */
double Direct(const Post& post)
{
    std::vector<DBHANDLE> dbs(kUsers);
    for (int i = 0; i < kUsers; ++i)
        qdbench::SetUp(PcDbOpen(MailFile(i).c_str(), &dbs[i]), "mail file");
    DBHANDLE box;
    qdbench::SetUp(PcDbOpen("mail.box", &box), "mail.box");
    auto start = Clock::now();
    NOTEID id = 0;
    std::vector<NOTEID> ids;
    auto collect = [](void* ctx, const SEARCH_MATCH* m, const void*) -> STATUS {
        static_cast<std::vector<NOTEID>*>(ctx)->push_back(m->NoteID);
        return NOERROR;
    };
    bool failed =
        PcDbSearch(box, NULLHANDLE, nullptr, 0, NOTE_CLASS_DOCUMENT, nullptr, collect, &ids, nullptr) != NOERROR;
    for (size_t m = 0; !failed && m < ids.size(); ++m) {
        id = ids[m];
        for (int u : post.recipients[m])
            failed |= PcNoteCopyToDb(box, nullptr, nullptr, id, dbs[u], nullptr, nullptr, 0, nullptr) != NOERROR;
        failed |= PcNoteDelete(box, id, 0) != NOERROR;
    }
    double ms = failed ? -1 : std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    PcDbClose(box);
    for (DBHANDLE db : dbs)
        PcDbClose(db);
    return ms;
}

void BM_MailDelivery(benchmark::State& state)
{
    int memos = MemoCount();
    for (auto _ : state) {
        double router = 0, direct = 0;
        DWORD routed = 0;
        {
            Post post(memos);
            auto start = Clock::now();
            if (qdbench::Failed(state, PcMailRouterRun(nullptr, &routed), "router"))
                break;
            router = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        }
        {
            Post post(memos);
            direct = Direct(post);
        }
        if ((int)routed != memos)
            state.SkipWithError("the router did not deliver every memo");
        else if (direct < 0)
            state.SkipWithError("a direct copy failed");
        state.SetIterationTime((router + direct) / 1000.0);
        state.counters["router_ms"] = router;
        state.counters["direct_ms"] = direct;
        state.counters["ratio"] = direct > 0 ? router / direct : 0;
    }
    state.SetItemsProcessed(state.iterations() * memos);
}
BENCHMARK(BM_MailDelivery)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
